// Guarded dividers and remainders of 64 and 96 bits, signed and unsigned,
// with mixed dividend and divisor widths.
module divider_wide (
    input         clk,
    input  [95:0] a,
    input  [95:0] b,
    output [7:0]  q8,
    output [7:0]  r8,
    output [7:0]  qs8,
    output [7:0]  rs8,
    output [32:0] q33,
    output [32:0] rs33,
    output [63:0] q64,
    output [63:0] qs64,
    output [63:0] rs64,
    output [95:0] q96,
    output [95:0] r96,
    output [95:0] qs96,
    output [95:0] rs96,
    output [95:0] qmix,
    output [47:0] rmix
);
    wire [7:0] b8 = b[7:0] == 0 ? 8'd1 : b[7:0];
    wire signed [7:0] sb8 = b[7:0] == 0 ? 8'sd1 : $signed(b[7:0]);
    wire [32:0] b33 = b[32:0] == 0 ? 33'd1 : b[32:0];
    wire signed [32:0] sb33 = b[32:0] == 0 ? 33'sd1 : $signed(b[32:0]);
    wire [63:0] b64 = b[63:0] == 0 ? 64'd1 : b[63:0];
    wire signed [63:0] sb64 = b[63:0] == 0 ? 64'sd1 : $signed(b[63:0]);
    wire [95:0] b96 = b == 0 ? 96'd1 : b;
    wire signed [95:0] sb96 = b == 0 ? 96'sd1 : $signed(b);
    wire [15:0] b16 = b[15:0] == 0 ? 16'd1 : b[15:0];
    wire signed [15:0] sb16 = b[15:0] == 0 ? 16'sd1 : $signed(b[15:0]);
    assign q8   = a[7:0] / b8;
    assign r8   = a[7:0] % b8;
    assign qs8  = $signed(a[7:0]) / sb8;
    assign rs8  = $signed(a[7:0]) % sb8;
    assign q33  = a[32:0] / b33;
    assign rs33 = $signed(a[32:0]) % sb33;
    assign q64  = a[63:0] / b64;
    assign qs64 = $signed(a[63:0]) / sb64;
    assign rs64 = $signed(a[63:0]) % sb64;
    assign q96  = a / b96;
    assign r96  = a % b96;
    assign qs96 = $signed(a) / sb96;
    assign rs96 = $signed(a) % sb96;
    assign qmix = a / b16;
    assign rmix = $signed(a[47:0]) % sb16;
endmodule
