// Clock gating as power-aware RTL writes it: a latch that holds the enable
// while the clock is high, and registers on the gated clock.
module cgate (
    input            clk,
    input            rst,
    input            en,
    input      [7:0] d,
    output reg [7:0] q,
    output reg [7:0] free
);
    reg en_l;
    always @* if (!clk) en_l = en | rst;
    wire gclk = clk & en_l;
    always @(posedge gclk)
        if (rst) q <= 8'd0;
        else q <= q + d;
    always @(posedge clk)
        if (rst) free <= 8'd0;
        else free <= free ^ d;
endmodule
