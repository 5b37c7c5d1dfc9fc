// Concatenations, replications, reductions and logical operators on words
// of 1 to 100 bits, byte swaps and bit reversal.
module bits (
    input          clk,
    input  [99:0]  a,
    input  [7:0]   b,
    input  [2:0]   c,
    output [127:0] cat,
    output [31:0]  rep,
    output [11:0]  reds,
    output [3:0]   logic_ops,
    output [31:0]  swapped,
    output [15:0]  reversed,
    output [7:0]   counted,
    output [99:0]  masked
);
    assign cat  = {c, a, {2{b[7:4]}}, ~b, 1'b1, {3{c[0]}}, 2'b01};
    assign rep  = {4{b}} ^ {{2{c, 1'b0}}, {3{{2{b[1:0]}}, c[2]}}, 9'h1a5, c[1]};
    assign reds = {&a, |a, ^a, ~&a, ~|a, ~^a, &b, |b[7:1], ^c, &a[99:40], |a[63:0], ^a[64:0]};
    assign logic_ops = {a && b, a[99:64] || c, !a[31:0], !b && !c};
    assign swapped = {a[7:0], a[15:8], a[23:16], a[31:24]};
    genvar i;
    generate
        for (i = 0; i < 16; i = i + 1) begin : rev
            assign reversed[i] = a[15 - i];
        end
    endgenerate
    // Population count through an accumulation loop.
    reg [7:0] pc;
    integer k;
    always @* begin
        pc = 8'd0;
        for (k = 0; k < 40; k = k + 1) pc = pc + a[k * 2 + 1];
    end
    assign counted = pc;
    assign masked  = a & {{50{b[0]}}, {50{b[1]}}} | ({100{1'b1}} >> (c * 13));
endmodule
