// A synchronous FIFO over a memory: full and empty flags, a fill count,
// a registered and a fall-through read, a sticky overflow flag.
module fifo #(parameter W = 12, parameter AW = 3) (
    input               clk,
    input               rst,
    input               push,
    input               pop,
    input      [W-1:0]  din,
    output     [W-1:0]  peek,
    output reg [W-1:0]  dout,
    output              full,
    output              empty,
    output     [AW:0]   count,
    output reg          overflow,
    output reg          underflow
);
    reg [W-1:0] mem [0:(1 << AW) - 1];
    reg [AW:0] wp, rp;
    wire do_push = push && !full;
    wire do_pop  = pop && !empty;
    always @(posedge clk) begin
        if (rst) begin
            wp <= 0; rp <= 0; overflow <= 1'b0; underflow <= 1'b0; dout <= 0;
        end else begin
            if (do_push) begin
                mem[wp[AW-1:0]] <= din;
                wp <= wp + 1'b1;
            end
            if (do_pop) begin
                dout <= mem[rp[AW-1:0]];
                rp <= rp + 1'b1;
            end
            if (push && full) overflow <= 1'b1;
            if (pop && empty) underflow <= 1'b1;
        end
    end
    assign peek  = empty ? {W{1'b0}} : mem[rp[AW-1:0]];
    assign full  = wp[AW] != rp[AW] && wp[AW-1:0] == rp[AW-1:0];
    assign empty = wp == rp;
    assign count = wp - rp;
endmodule
