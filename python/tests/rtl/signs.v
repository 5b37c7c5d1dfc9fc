// Verilog's sign and width rules where users trip: mixed signed and
// unsigned operands (the whole expression turns unsigned), $signed and
// $unsigned, integer variables, a carry out through a concatenation on the
// left, sign extension into wider results, shifts by a signed amount.
module signs (
    input                clk,
    input  signed [11:0] s,
    input         [11:0] u,
    input  signed [4:0]  k,
    input         [3:0]  n,
    output        [12:0] sum_carry,
    output signed [23:0] ext,
    output        [23:0] mixed_ext,
    output        [5:0]  cmps,
    output signed [15:0] via_int,
    output        [11:0] shifted,
    output signed [11:0] sel,
    output signed [16:0] mulmix,
    output        [7:0]  absdiff
);
    integer i;
    reg signed [15:0] t;
    assign sum_carry = {1'b0, s} + {1'b0, u};
    assign ext       = s + k;
    assign mixed_ext = s + u;
    assign cmps      = {s < u, s < $signed(u), $unsigned(s) > u, k < 0, k < 5'sd0, s >= -12'sd7};
    always @* begin
        t = s;
        for (i = 0; i < 3; i = i + 1) t = t * -2 + k;
        t = t / 3;
    end
    assign via_int = t;
    assign shifted = s >>> k;
    assign sel     = n[0] ? s : $signed(u[7:0]);
    assign mulmix  = k * $signed({1'b0, n});
    wire signed [12:0] d = s - $signed(u[10:0]);
    assign absdiff = d < 0 ? -d : d;
endmodule
