// A clock divider: registers clocked by a register's output (the divided
// clock), and a ripple counter of flip-flops each clocked by the last.
module clkdiv (
    input            clk,
    input            rst,
    input      [7:0] d,
    output reg       div2,
    output reg [7:0] slow,
    output     [3:0] ripple
);
    always @(posedge clk)
        if (rst) div2 <= 1'b0;
        else div2 <= ~div2;
    always @(posedge div2 or posedge rst)
        if (rst) slow <= 8'd0;
        else slow <= slow + d;
    reg [3:0] r;
    always @(posedge clk or posedge rst) if (rst) r[0] <= 1'b0; else r[0] <= ~r[0];
    genvar i;
    generate
        for (i = 1; i < 4; i = i + 1) begin : rip
            always @(negedge r[i - 1] or posedge rst)
                if (rst) r[i] <= 1'b0;
                else r[i] <= ~r[i];
        end
    endgenerate
    assign ripple = r;
endmodule
