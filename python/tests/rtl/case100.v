// A 100-arm case, as an S-box or a decoder has: one select bit per arm
// (more than 64), and a default for the 28 values no arm names.
module case100 (
    input            clk,
    input      [6:0] x,
    input      [7:0] k,
    output reg [7:0] y,
    output     [7:0] z
);
    always @* begin
        case (x)
            7'd0: y = 8'h4a;
            7'd1: y = 8'heb;
            7'd2: y = 8'he8;
            7'd3: y = 8'h59;
            7'd4: y = 8'hc9;
            7'd5: y = 8'hb3;
            7'd6: y = 8'hdd;
            7'd7: y = 8'h38;
            7'd8: y = 8'h3e;
            7'd9: y = 8'h29;
            7'd10: y = 8'he9;
            7'd11: y = 8'h86;
            7'd12: y = 8'h18;
            7'd13: y = 8'h68;
            7'd14: y = 8'hab;
            7'd15: y = 8'h75;
            7'd16: y = 8'h9e;
            7'd17: y = 8'h68;
            7'd18: y = 8'h5b;
            7'd19: y = 8'h48;
            7'd20: y = 8'h60;
            7'd21: y = 8'hb1;
            7'd22: y = 8'hbd;
            7'd23: y = 8'hd1;
            7'd24: y = 8'h6b;
            7'd25: y = 8'hce;
            7'd26: y = 8'hec;
            7'd27: y = 8'h8d;
            7'd28: y = 8'hc0;
            7'd29: y = 8'h52;
            7'd30: y = 8'h3f;
            7'd31: y = 8'h5c;
            7'd32: y = 8'h02;
            7'd33: y = 8'hca;
            7'd34: y = 8'h4b;
            7'd35: y = 8'h53;
            7'd36: y = 8'h62;
            7'd37: y = 8'h55;
            7'd38: y = 8'h0d;
            7'd39: y = 8'h79;
            7'd40: y = 8'he5;
            7'd41: y = 8'hc6;
            7'd42: y = 8'h40;
            7'd43: y = 8'h1a;
            7'd44: y = 8'h7e;
            7'd45: y = 8'h94;
            7'd46: y = 8'had;
            7'd47: y = 8'haf;
            7'd48: y = 8'hb9;
            7'd49: y = 8'hf7;
            7'd50: y = 8'hcd;
            7'd51: y = 8'h1f;
            7'd52: y = 8'h33;
            7'd53: y = 8'h99;
            7'd54: y = 8'hde;
            7'd55: y = 8'h81;
            7'd56: y = 8'h7a;
            7'd57: y = 8'hdf;
            7'd58: y = 8'hfc;
            7'd59: y = 8'h82;
            7'd60: y = 8'h4b;
            7'd61: y = 8'h1d;
            7'd62: y = 8'ha7;
            7'd63: y = 8'h54;
            7'd64: y = 8'h1b;
            7'd65: y = 8'h8c;
            7'd66: y = 8'h3d;
            7'd67: y = 8'h19;
            7'd68: y = 8'h70;
            7'd69: y = 8'h9e;
            7'd70: y = 8'h6e;
            7'd71: y = 8'hb6;
            7'd72: y = 8'haa;
            7'd73: y = 8'he9;
            7'd74: y = 8'h06;
            7'd75: y = 8'h3a;
            7'd76: y = 8'hf3;
            7'd77: y = 8'h62;
            7'd78: y = 8'h3c;
            7'd79: y = 8'h6b;
            7'd80: y = 8'h16;
            7'd81: y = 8'hc7;
            7'd82: y = 8'h35;
            7'd83: y = 8'hcd;
            7'd84: y = 8'h4d;
            7'd85: y = 8'hf4;
            7'd86: y = 8'h13;
            7'd87: y = 8'he3;
            7'd88: y = 8'h52;
            7'd89: y = 8'h19;
            7'd90: y = 8'hf2;
            7'd91: y = 8'h18;
            7'd92: y = 8'h65;
            7'd93: y = 8'h7f;
            7'd94: y = 8'h50;
            7'd95: y = 8'h30;
            7'd96: y = 8'h13;
            7'd97: y = 8'h47;
            7'd98: y = 8'h6c;
            7'd99: y = 8'h2e;
            default: y = k;
        endcase
    end
    assign z = y ^ k;
endmodule
