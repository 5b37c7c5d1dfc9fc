// A negative-edge stage beside a positive-edge stage: data crosses from
// one to the other and back; the negative-edge registers have an
// asynchronous reset, one of them active low, and an enable.
module edges (
    input             clk,
    input             rst,
    input             rst_n,
    input             en,
    input      [15:0] d,
    output reg [15:0] p1,
    output reg [15:0] n1,
    output reg [15:0] p2,
    output reg [15:0] n2,
    output     [15:0] both
);
    always @(posedge clk)
        if (rst) p1 <= 16'h1234;
        else p1 <= d + n1;
    always @(negedge clk or posedge rst)
        if (rst) n1 <= 16'h00ff;
        else if (en) n1 <= p1 ^ {n1[14:0], n1[15]};
    always @(posedge clk or posedge rst)
        if (rst) p2 <= 16'd0;
        else p2 <= n1 - p2;
    always @(negedge clk or negedge rst_n)
        if (!rst_n) n2 <= 16'hbeef;
        else n2 <= {p2[7:0], n2[15:8]};
    assign both = p1 & n2 | n1 & p2;
endmodule
