// A small design for the kelmora demo: an 8-bit counter with enable and
// synchronous reset, and an adder that offsets the count. Each lives in its
// own module, so after flattening their nets keep their scope (u_counter,
// u_adder) and toggle counts are reported per scope.

module counter8 (
    input  wire       clk,
    input  wire       rst,
    input  wire       en,
    output reg  [7:0] q
);
    always @(posedge clk)
        if (rst)
            q <= 8'd0;
        else if (en)
            q <= q + 8'd1;
endmodule

module adder8 (
    input  wire [7:0] a,
    input  wire [7:0] b,
    output wire [7:0] sum,
    output wire       carry
);
    assign {carry, sum} = a + b;
endmodule

module counter_top (
    input  wire       clk,
    input  wire       rst,
    input  wire       en,
    input  wire [7:0] offset,
    output wire [7:0] count,
    output wire [7:0] total,
    output wire       carry
);
    counter8 u_counter (.clk(clk), .rst(rst), .en(en), .q(count));
    adder8   u_adder   (.a(count), .b(offset), .sum(total), .carry(carry));
endmodule
