// Signed and unsigned ALUs at 128 and 256 bits: sums and products of mixed
// widths, compares, shifts by amounts at and beyond the width, rotations.
module alu #(parameter W = 128) (
    input      [3:0]   op,
    input      [W-1:0] a,
    input      [W-1:0] b,
    input      [8:0]   n,
    output reg [W-1:0] y,
    output     [5:0]   cmp,
    output     [W-1:0] mixed,
    output     [W+7:0] wsum
);
    wire signed [W-1:0] as = a;
    wire signed [W-1:0] bs = b;
    always @* begin
        case (op)
            4'd0:  y = a + b;
            4'd1:  y = a - b;
            4'd2:  y = a * b[23:0];
            4'd3:  y = a[W/2-1:0] * b[15:0];
            4'd4:  y = $signed(a[W/2-1:0]) * $signed(b[19:0]);
            4'd5:  y = a << n;
            4'd6:  y = a >> n;
            4'd7:  y = as >>> n;
            4'd8:  y = as <<< n;
            4'd9:  y = (a << n[6:0]) | (a >> (W - n[6:0]));
            4'd10: y = a & ~b | b[W-1:W/2];
            4'd11: y = -a;
            4'd12: y = as + $signed(b[15:0]);
            4'd13: y = a + b[15:0];
            4'd14: y = as < bs ? a : b;
            default: y = {a[W/2-1:0], b[W-1:W/2]} ^ {W/8{n[7:0]}};
        endcase
    end
    assign cmp   = {as < bs, a < b, as >= bs, a >= b, a == b, as[W-1:4] != bs[W-1:4]};
    assign mixed = $signed(a[W-9:0]) - b[W/2:0];
    assign wsum  = as + bs + $signed(n);
endmodule

module alu_wide (
    input          clk,
    input  [3:0]   op,
    input  [255:0] a,
    input  [255:0] b,
    input  [8:0]   n,
    output [127:0] y128,
    output [5:0]   cmp128,
    output [127:0] mixed128,
    output [135:0] wsum128,
    output [255:0] y256,
    output [5:0]   cmp256,
    output [255:0] mixed256,
    output [263:0] wsum256
);
    alu #(.W(128)) narrow (.op(op), .a(a[127:0]), .b(b[255:128]), .n(n), .y(y128), .cmp(cmp128),
                           .mixed(mixed128), .wsum(wsum128));
    alu #(.W(256)) full (.op(op), .a(a), .b(b), .n(n), .y(y256), .cmp(cmp256),
                         .mixed(mixed256), .wsum(wsum256));
endmodule
