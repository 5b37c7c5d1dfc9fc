// Shifts of every kind, signed and unsigned, by amounts up to and beyond
// the width, and the xnor and parity operators.
module shifts (
    input                clk,
    input  signed [15:0] a,
    input         [15:0] u,
    input         [4:0]  n,
    output signed [15:0] ashr,
    output        [15:0] lshr,
    output signed [15:0] ashl,
    output signed [19:0] wide_ashr,
    output        [15:0] signed_lshr,
    output        [15:0] xn,
    output               parity,
    output               parity_n,
    output               par_mixed
);
    assign ashr        = a >>> n;
    assign lshr        = u >> n;
    assign ashl        = a <<< n[3:0];
    assign wide_ashr   = a >>> n;
    assign signed_lshr = a >> n;
    assign xn          = a ~^ u;
    assign parity      = ^u;
    assign parity_n    = ~^a;
    assign par_mixed   = ^{a[10:0], u[2:0]} ^~ n[0];
endmodule
