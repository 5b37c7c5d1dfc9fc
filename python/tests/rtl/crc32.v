// CRC-32 (reflected, as Ethernet and zip use it) over a byte stream, one
// byte per cycle, and CRC-16/CCITT over the same bytes, MSB first.
module crc32 (
    input             clk,
    input             rst,
    input             valid,
    input      [7:0]  data,
    output     [31:0] crc,
    output reg [31:0] state,
    output reg [15:0] crc16,
    output     [31:0] next
);
    function [31:0] step32;
        input [31:0] c;
        input [7:0]  d;
        integer i;
        reg [31:0] x;
        begin
            x = c;
            for (i = 0; i < 8; i = i + 1)
                x = (x >> 1) ^ ((x[0] ^ d[i]) ? 32'hEDB88320 : 32'h0);
            step32 = x;
        end
    endfunction
    function [15:0] step16;
        input [15:0] c;
        input [7:0]  d;
        integer i;
        reg [15:0] x;
        begin
            x = c;
            for (i = 7; i >= 0; i = i - 1)
                x = {x[14:0], 1'b0} ^ ((x[15] ^ d[i]) ? 16'h1021 : 16'h0);
            step16 = x;
        end
    endfunction
    always @(posedge clk)
        if (rst) begin
            state <= 32'hFFFFFFFF;
            crc16 <= 16'hFFFF;
        end else if (valid) begin
            state <= step32(state, data);
            crc16 <= step16(crc16, data);
        end
    assign crc  = ~state;
    assign next = ~step32(state, data);
endmodule
