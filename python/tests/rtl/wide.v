// Words wider than 64 bits: bitwise logic, arithmetic, comparisons, shifts
// and a register.
module wide (
    input             clk,
    input             rst,
    input      [127:0] a,
    input      [127:0] b,
    input      [6:0]   n,
    output     [127:0] x,
    output     [95:0]  sum,
    output             eq,
    output             lt,
    output     [99:0]  shl,
    output     [99:0]  shr,
    output reg [127:0] acc
);
    assign x   = a ^ ~b;
    assign sum = a[95:0] + b[95:0];
    assign eq  = a[99:0] == b[99:0];
    assign lt  = a[99:0] < b[99:0];
    assign shl = a[99:0] << n;
    assign shr = a[99:0] >> n;
    always @(posedge clk)
        if (rst) acc <= 128'd0;
        else acc <= acc + (a ^ b);
endmodule
