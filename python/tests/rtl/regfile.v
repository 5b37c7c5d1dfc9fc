// A 32 x 32 register file as a RISC-V core has: register 0 reads 0, two
// asynchronous read ports, one write port, a reset that clears every
// register, and a write that a read of the same register sees through.
module regfile (
    input         clk,
    input         rst,
    input         we,
    input  [4:0]  waddr,
    input  [31:0] wdata,
    input  [4:0]  ra,
    input  [4:0]  rb,
    output [31:0] da,
    output [31:0] db,
    output [31:0] da_bypass
);
    reg [31:0] regs [0:31];
    integer i;
    always @(posedge clk)
        if (rst) begin
            for (i = 0; i < 32; i = i + 1) regs[i] <= 32'd0;
        end else if (we && waddr != 5'd0) regs[waddr] <= wdata;
    assign da = ra == 5'd0 ? 32'd0 : regs[ra];
    assign db = rb == 5'd0 ? 32'd0 : regs[rb];
    assign da_bypass = (we && waddr == ra && ra != 5'd0) ? wdata : da;
endmodule
