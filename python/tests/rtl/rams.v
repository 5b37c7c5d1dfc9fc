// Memories as users write them: a dual-port RAM with byte enables, read
// ports before and after a write to the same address, and a ROM that a
// case statement fills.
module rams (
    input             clk,
    input             rst,
    input             we,
    input      [3:0]  be,
    input      [4:0]  wa,
    input      [31:0] wd,
    input      [4:0]  ra,
    output reg [31:0] rd_old,
    output     [31:0] rd_async,
    output reg [31:0] rd_new,
    output reg [7:0]  rom_q,
    output     [31:0] checksum
);
    reg [31:0] mem [0:31];
    reg [31:0] seen;
    integer b;
    always @(posedge clk) begin
        for (b = 0; b < 4; b = b + 1)
            if (we && be[b]) mem[wa][b*8 +: 8] <= wd[b*8 +: 8];
        rd_old <= mem[ra];
    end
    always @(posedge clk)
        if (rst) rd_new <= 32'd0;
        else rd_new <= (we && wa == ra) ? wd : mem[ra];
    assign rd_async = mem[ra ^ 5'd1];
    always @(posedge clk) begin
        case (ra[3:0])
            4'h0: rom_q <= 8'h3c; 4'h1: rom_q <= 8'h91; 4'h2: rom_q <= 8'h07; 4'h3: rom_q <= 8'hee;
            4'h4: rom_q <= 8'h5d; 4'h5: rom_q <= 8'h20; 4'h6: rom_q <= 8'hb8; 4'h7: rom_q <= 8'h41;
            4'h8: rom_q <= 8'hf6; 4'h9: rom_q <= 8'h1a; 4'ha: rom_q <= 8'hc3; 4'hb: rom_q <= 8'h68;
            4'hc: rom_q <= 8'h0f; 4'hd: rom_q <= 8'h9b; 4'he: rom_q <= 8'h72; default: rom_q <= 8'hd4;
        endcase
    end
    always @(posedge clk)
        if (rst) seen <= 32'd0;
        else seen <= {seen[23:0], seen[31:24] ^ rom_q};
    assign checksum = seen;
endmodule
