// Variable part-selects and bit-selects: indexed up and down, with an
// unsigned and a signed (integer) index, aligned and unaligned.
module part_select (
    input         clk,
    input  [31:0] word,
    input  [2:0]  idx,
    input  [4:0]  pos,
    input  [7:0]  bytes_in,
    output [3:0]  nibble,
    output        bit_out,
    output [2:0]  down,
    output [4:0]  up,
    output [7:0]  updated,
    output [7:0]  written,
    output [1:0]  pair
);
    integer i;
    reg [7:0] r, w;
    assign nibble  = word[idx * 4 +: 4];
    assign bit_out = word[pos];
    assign down    = word[idx -: 3];
    assign up      = word[pos +: 5];
    assign pair    = bytes_in[idx[1:0] * 2 +: 2];
    always @* begin
        r = bytes_in;
        for (i = 0; i < 8; i = i + 1)
            if (i == idx) r[i] = ~r[i];
    end
    assign updated = r;
    // Indices on the left-hand side. (Yosys 0.23 drops the whole write of
    // a part-select that is partly out of range, so this one stays inside.)
    always @* begin
        w = bytes_in;
        w[idx] = word[31];
        w[{pos[2:1], 1'b1} -: 2] = word[1:0];
    end
    assign written = w;
endmodule
