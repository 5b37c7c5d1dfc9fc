// A 16 x 8 memory with a synchronous write port, a synchronous and an
// asynchronous read port.
module memory (
    input            clk,
    input            we,
    input      [3:0] waddr,
    input      [7:0] wdata,
    input      [3:0] raddr,
    output reg [7:0] rdata,
    output     [7:0] peek
);
    reg [7:0] mem [0:15];
    always @(posedge clk) begin
        if (we) mem[waddr] <= wdata;
        rdata <= mem[raddr];
    end
    assign peek = mem[waddr ^ 4'hf];
endmodule
