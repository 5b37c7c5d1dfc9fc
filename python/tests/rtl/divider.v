// Guarded dividers and remainders, signed and unsigned, of 8 and 12 bits,
// with mixed dividend and divisor widths: the guard (`b == 0 ? 1 : b`)
// may settle after the divider has seen the 0.
module divider (
    input         clk,
    input  [15:0] a,
    input  [11:0] b,
    output [7:0]  q8,
    output [7:0]  r8,
    output [7:0]  qs8,
    output [7:0]  rs8,
    output [11:0] q12,
    output [11:0] rs12,
    output [15:0] qmix,
    output [7:0]  rmix,
    output [11:0] qsmix
);
    wire [7:0] b8 = b[7:0] == 0 ? 8'd1 : b[7:0];
    wire signed [7:0] sb8 = b[7:0] == 0 ? 8'sd1 : $signed(b[7:0]);
    wire [11:0] b12 = b == 0 ? 12'd1 : b;
    wire signed [11:0] sb12 = b == 0 ? 12'sd1 : $signed(b);
    wire signed [4:0] sb5 = b[4:0] == 0 ? -5'sd1 : $signed(b[4:0]);
    assign q8    = a[7:0] / b8;
    assign r8    = a[7:0] % b8;
    assign qs8   = $signed(a[7:0]) / sb8;
    assign rs8   = $signed(a[7:0]) % sb8;
    assign q12   = a[11:0] / b12;
    assign rs12  = $signed(a[11:0]) % sb12;
    assign qmix  = a / b8;
    assign rmix  = $signed(a[13:0]) % sb5;
    assign qsmix = $signed(a[11:0]) / sb5;
endmodule
