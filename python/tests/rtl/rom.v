// A table filled by an `initial` block and never written: its contents
// become logic, so the flows keep it (a register or a written memory with
// an initial value is refused).
module rom (
    input            clk,
    input      [2:0] addr,
    output reg [7:0] data,
    output     [7:0] peek
);
    reg [7:0] table_ [0:7];
    integer i;
    initial for (i = 0; i < 8; i = i + 1) table_[i] = 8'h3c ^ (i * 8'h25);
    always @(posedge clk) data <= table_[addr];
    assign peek = table_[~addr];
endmodule
