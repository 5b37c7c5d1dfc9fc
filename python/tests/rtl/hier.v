// Three levels of hierarchy with parameters: lanes made by a generate loop,
// each a chain of stages whose width and rotation come from parameters,
// and a tree of reductions across the lanes.
module stage #(parameter W = 8, parameter ROT = 1, parameter [W-1:0] K = 0) (
    input              clk,
    input              rst,
    input      [W-1:0] d,
    output reg [W-1:0] q
);
    wire [W-1:0] r = {d[W-1-ROT:0], d[W-1:W-ROT]};
    always @(posedge clk)
        if (rst) q <= K;
        else q <= (r ^ K) + q;
endmodule

module lane #(parameter W = 8, parameter DEPTH = 3, parameter SEED = 1) (
    input          clk,
    input          rst,
    input  [W-1:0] d,
    output [W-1:0] q
);
    wire [W-1:0] link [0:DEPTH];
    assign link[0] = d;
    genvar i;
    generate
        for (i = 0; i < DEPTH; i = i + 1) begin : st
            stage #(.W(W), .ROT(i % (W - 1) + 1), .K(SEED * (i + 3))) s (
                .clk(clk), .rst(rst), .d(link[i]), .q(link[i + 1]));
        end
    endgenerate
    assign q = link[DEPTH];
endmodule

module hier #(parameter LANES = 4) (
    input                  clk,
    input                  rst,
    input  [LANES*12-1:0]  d,
    output [LANES*12-1:0]  q,
    output [11:0]          folded,
    output [LANES-1:0]     parity
);
    genvar l;
    generate
        for (l = 0; l < LANES; l = l + 1) begin : ln
            lane #(.W(12), .DEPTH(l + 1), .SEED(l * 7 + 1)) u (
                .clk(clk), .rst(rst), .d(d[l*12 +: 12]), .q(q[l*12 +: 12]));
            assign parity[l] = ^q[l*12 +: 12];
        end
    endgenerate
    reg [11:0] f;
    integer k;
    always @* begin
        f = 12'd0;
        for (k = 0; k < LANES; k = k + 1) f = f ^ (q[k*12 +: 12] >> k);
    end
    assign folded = f;
endmodule
