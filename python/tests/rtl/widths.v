// One datapath at the widths around the machine words (63, 64, 65, 127,
// 129 bits): sums with carry out, differences, compares, shifts by amounts
// at and beyond the width, arithmetic shifts and a register.
module path #(parameter W = 64) (
    input              clk,
    input              rst,
    input      [W-1:0] a,
    input      [W-1:0] b,
    input      [7:0]   n,
    output     [W:0]   sum,
    output     [W-1:0] diff,
    output     [3:0]   cmp,
    output     [W-1:0] shl,
    output     [W-1:0] sra,
    output reg [W-1:0] acc
);
    assign sum  = a + b;
    assign diff = a - b;
    assign cmp  = {a < b, $signed(a) < $signed(b), a == b, ~|(a ^ ~b)};
    assign shl  = a << n;
    assign sra  = $signed(a) >>> n;
    always @(posedge clk)
        if (rst) acc <= {W{1'b0}};
        else acc <= acc ^ (sum[W:1] + diff);
endmodule

module widths (
    input          clk,
    input          rst,
    input  [128:0] a,
    input  [128:0] b,
    input  [7:0]   n,
    output [63:0]  s63, s64, s65,
    output [127:0] s127,
    output [129:0] s129,
    output [128:0] d129,
    output [19:0]  cmps,
    output [128:0] shl129,
    output [128:0] sra129,
    output [64:0]  sra65,
    output [62:0]  sra63,
    output [127:0] acc127,
    output [63:0]  acc64
);
    wire [63:0] s63w;
    wire [64:0] s64w;
    wire [65:0] s65w;
    wire [127:0] s127w;
    path #(63) p63 (.clk(clk), .rst(rst), .a(a[62:0]), .b(b[62:0]), .n(n), .sum(s63w), .diff(), .cmp(cmps[3:0]),
                    .shl(), .sra(sra63), .acc());
    path #(64) p64 (.clk(clk), .rst(rst), .a(a[63:0]), .b(b[128:65]), .n(n), .sum(s64w), .diff(), .cmp(cmps[7:4]),
                    .shl(), .sra(), .acc(acc64));
    path #(65) p65 (.clk(clk), .rst(rst), .a(a[64:0]), .b(b[64:0]), .n(n), .sum(s65w), .diff(), .cmp(cmps[11:8]),
                    .shl(), .sra(sra65), .acc());
    path #(127) p127 (.clk(clk), .rst(rst), .a(a[126:0]), .b(b[127:1]), .n(n), .sum(s127w), .diff(), .cmp(cmps[15:12]),
                      .shl(), .sra(), .acc(acc127[126:0]));
    path #(129) p129 (.clk(clk), .rst(rst), .a(a), .b(b), .n(n), .sum(s129), .diff(d129), .cmp(cmps[19:16]),
                      .shl(shl129), .sra(sra129), .acc());
    assign s63 = s63w;
    assign s64 = s64w[64:1];
    assign s65 = s65w[65:2];
    assign s127 = s127w[127:0];
    assign acc127[127] = 1'b0;
endmodule
