// A 150-arm case on an 8-bit value (an S-box with a default), its
// registered form, and a casez priority decoder over 24 requests.
module sbox150 (
    input            clk,
    input            rst,
    input      [7:0] x,
    input      [23:0] req,
    output reg [7:0] y,
    output reg [7:0] yq,
    output reg [4:0] grant,
    output reg       any,
    output reg [2:0] kind
);
    always @* begin
        case (x)
            8'd0: y = 8'haa;
            8'd3: y = 8'hb5;
            8'd4: y = 8'h03;
            8'd6: y = 8'hc0;
            8'd7: y = 8'h46;
            8'd8: y = 8'hb3;
            8'd11: y = 8'he2;
            8'd12: y = 8'h99;
            8'd13: y = 8'h07;
            8'd14: y = 8'h7a;
            8'd16: y = 8'h8d;
            8'd17: y = 8'h1c;
            8'd18: y = 8'h77;
            8'd19: y = 8'h03;
            8'd20: y = 8'h3c;
            8'd21: y = 8'hcf;
            8'd22: y = 8'hdd;
            8'd23: y = 8'hb2;
            8'd24: y = 8'h29;
            8'd25: y = 8'h63;
            8'd27: y = 8'h1d;
            8'd30: y = 8'hb7;
            8'd31: y = 8'h2e;
            8'd32: y = 8'h80;
            8'd33: y = 8'ha5;
            8'd34: y = 8'h90;
            8'd35: y = 8'h45;
            8'd36: y = 8'h2d;
            8'd37: y = 8'h4a;
            8'd38: y = 8'hc3;
            8'd41: y = 8'he3;
            8'd43: y = 8'h21;
            8'd44: y = 8'hb2;
            8'd45: y = 8'h78;
            8'd46: y = 8'hd3;
            8'd48: y = 8'h4c;
            8'd50: y = 8'h28;
            8'd52: y = 8'ha3;
            8'd53: y = 8'h19;
            8'd57: y = 8'hea;
            8'd58: y = 8'h12;
            8'd63: y = 8'h28;
            8'd68: y = 8'h73;
            8'd69: y = 8'h75;
            8'd72: y = 8'h55;
            8'd73: y = 8'h03;
            8'd74: y = 8'h7c;
            8'd75: y = 8'hb3;
            8'd76: y = 8'h75;
            8'd77: y = 8'h16;
            8'd78: y = 8'hb1;
            8'd79: y = 8'h14;
            8'd82: y = 8'h60;
            8'd85: y = 8'hab;
            8'd86: y = 8'h41;
            8'd88: y = 8'h98;
            8'd90: y = 8'h14;
            8'd93: y = 8'h6a;
            8'd95: y = 8'hd2;
            8'd96: y = 8'hc6;
            8'd97: y = 8'he5;
            8'd101: y = 8'h80;
            8'd102: y = 8'h51;
            8'd103: y = 8'h12;
            8'd104: y = 8'h17;
            8'd107: y = 8'hb4;
            8'd108: y = 8'h6d;
            8'd111: y = 8'h52;
            8'd113: y = 8'h6c;
            8'd114: y = 8'ha1;
            8'd116: y = 8'ha2;
            8'd117: y = 8'h65;
            8'd118: y = 8'h1d;
            8'd120: y = 8'ha4;
            8'd122: y = 8'h33;
            8'd123: y = 8'hdf;
            8'd125: y = 8'h37;
            8'd126: y = 8'h7a;
            8'd128: y = 8'h8e;
            8'd133: y = 8'h53;
            8'd135: y = 8'h32;
            8'd136: y = 8'h01;
            8'd137: y = 8'h70;
            8'd140: y = 8'h34;
            8'd141: y = 8'h9f;
            8'd142: y = 8'hff;
            8'd143: y = 8'hff;
            8'd144: y = 8'h60;
            8'd145: y = 8'h22;
            8'd147: y = 8'h0e;
            8'd148: y = 8'h27;
            8'd151: y = 8'h7b;
            8'd158: y = 8'hd6;
            8'd159: y = 8'hfe;
            8'd161: y = 8'h75;
            8'd163: y = 8'hd2;
            8'd164: y = 8'h8c;
            8'd165: y = 8'hce;
            8'd166: y = 8'h8d;
            8'd167: y = 8'hc2;
            8'd168: y = 8'h33;
            8'd169: y = 8'h3d;
            8'd170: y = 8'h1d;
            8'd173: y = 8'h5f;
            8'd174: y = 8'h46;
            8'd177: y = 8'h0a;
            8'd179: y = 8'hee;
            8'd182: y = 8'h0e;
            8'd183: y = 8'h42;
            8'd184: y = 8'hd9;
            8'd185: y = 8'h34;
            8'd186: y = 8'hbe;
            8'd189: y = 8'h30;
            8'd190: y = 8'h1e;
            8'd192: y = 8'h2d;
            8'd193: y = 8'h6c;
            8'd194: y = 8'he7;
            8'd195: y = 8'h51;
            8'd196: y = 8'hd3;
            8'd197: y = 8'h76;
            8'd198: y = 8'hb8;
            8'd199: y = 8'h9b;
            8'd200: y = 8'h36;
            8'd203: y = 8'h73;
            8'd205: y = 8'h33;
            8'd207: y = 8'h4c;
            8'd208: y = 8'h67;
            8'd209: y = 8'h73;
            8'd210: y = 8'h07;
            8'd211: y = 8'h3d;
            8'd212: y = 8'h8b;
            8'd215: y = 8'h36;
            8'd216: y = 8'h8d;
            8'd220: y = 8'h18;
            8'd221: y = 8'h4e;
            8'd222: y = 8'hff;
            8'd223: y = 8'h49;
            8'd226: y = 8'h8b;
            8'd229: y = 8'h75;
            8'd230: y = 8'h89;
            8'd231: y = 8'hb7;
            8'd233: y = 8'h47;
            8'd236: y = 8'h6f;
            8'd237: y = 8'h74;
            8'd238: y = 8'hd3;
            8'd241: y = 8'h81;
            8'd242: y = 8'hc6;
            8'd248: y = 8'h65;
            8'd250: y = 8'h56;
            8'd255: y = 8'h03;
            default: y = x ^ 8'h5a;
        endcase
    end
    always @(posedge clk)
        if (rst) yq <= 8'd0;
        else yq <= y ^ yq;
    always @* begin
        any = 1'b1;
        casez (req)
            24'b???????????????????????1: grant = 5'd0;
            24'b??????????????????????10: grant = 5'd1;
            24'b?????????????????????100: grant = 5'd2;
            24'b????????????????????1000: grant = 5'd3;
            24'b???????????????????10000: grant = 5'd4;
            24'b??????????????????100000: grant = 5'd5;
            24'b?????????????????1000000: grant = 5'd6;
            24'b????????????????10000000: grant = 5'd7;
            24'b???????????????100000000: grant = 5'd8;
            24'b??????????????1000000000: grant = 5'd9;
            24'b?????????????10000000000: grant = 5'd10;
            24'b????????????100000000000: grant = 5'd11;
            24'b???????????1000000000000: grant = 5'd12;
            24'b??????????10000000000000: grant = 5'd13;
            24'b?????????100000000000000: grant = 5'd14;
            24'b????????1000000000000000: grant = 5'd15;
            24'b???????10000000000000000: grant = 5'd16;
            24'b??????100000000000000000: grant = 5'd17;
            24'b?????1000000000000000000: grant = 5'd18;
            24'b????10000000000000000000: grant = 5'd19;
            24'b???100000000000000000000: grant = 5'd20;
            24'b??1000000000000000000000: grant = 5'd21;
            24'b?10000000000000000000000: grant = 5'd22;
            24'b100000000000000000000000: grant = 5'd23;
            default: begin grant = 5'd31; any = 1'b0; end
        endcase
    end
    // Overlapping patterns: the first arm that matches wins.
    always @* begin
        casez (req[7:0])
            8'b1??????1: kind = 3'd1;
            8'b?1????1?: kind = 3'd2;
            8'b1???????: kind = 3'd3;
            8'b??11????: kind = 3'd4;
            8'b0000000?: kind = 3'd5;
            default: kind = 3'd0;
        endcase
    end
endmodule
