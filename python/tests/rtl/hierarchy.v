// Two instances of a stage, each with a register, a named wire between
// logic and a register inside a nested instance: names a user looks up
// (p0.qa, p1.acc.total) and toggle counts per scope.
module accumulate (
    input            clk,
    input            rst,
    input      [3:0] step,
    output reg [5:0] total
);
    always @(posedge clk) if (rst) total <= 6'd0; else total <= total + step;
endmodule

module stage (
    input        clk,
    input        rst,
    input  [3:0] d,
    output [3:0] y,
    output [5:0] sum
);
    reg  [3:0] qa;
    wire [3:0] mixed = d ^ {qa[2:0], qa[3]};
    always @(posedge clk) if (rst) qa <= 4'd0; else qa <= mixed + 4'd1;
    accumulate acc (.clk(clk), .rst(rst), .step(mixed), .total(sum));
    assign y = qa;
endmodule

module hierarchy (
    input        clk,
    input        rst,
    input  [3:0] d,
    output [3:0] y,
    output [5:0] s0,
    output [5:0] s1
);
    wire [3:0] between;
    stage p0 (.clk(clk), .rst(rst), .d(d), .y(between), .sum(s0));
    stage p1 (.clk(clk), .rst(rst), .d(between), .y(y), .sum(s1));
endmodule
