// Flip-flops on both clock edges, synchronous resets of both polarities,
// enables: a negative-edge register with a synchronous reset is the one
// that opt used to fold into a $_SDFF_NP0_.
module both_edges (
    input            clk,
    input            rst,
    input            rst_n,
    input            en,
    input      [5:0] d,
    output reg [5:0] rise,
    output reg [5:0] fall,
    output reg [5:0] fall_en,
    output reg [5:0] pipe,
    output     [5:0] mix
);
    always @(posedge clk)
        if (rst) rise <= 6'd0;
        else rise <= d + rise;

    always @(negedge clk)
        if (rst) fall <= 6'd0;
        else fall <= d ^ fall;

    always @(negedge clk)
        if (!rst_n) fall_en <= 6'h2a;
        else if (en) fall_en <= rise;

    // Reads the negative-edge register, written half a cycle earlier.
    always @(posedge clk)
        if (!rst_n) pipe <= 6'h15;
        else if (!en) pipe <= fall - pipe;

    assign mix = rise & ~fall | fall_en;
endmodule
