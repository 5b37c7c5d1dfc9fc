// A reset synchronizer: the asynchronous reset input is released through
// two flip-flops, whose output is the asynchronous reset of the rest.
module resync (
    input            clk,
    input            rst_n,
    input            en,
    input      [7:0] d,
    output reg [7:0] count,
    output reg [7:0] q,
    output           rst_sync_n
);
    reg r1, r2;
    always @(posedge clk or negedge rst_n)
        if (!rst_n) {r2, r1} <= 2'b00;
        else {r2, r1} <= {r1, 1'b1};
    assign rst_sync_n = r2;
    always @(posedge clk or negedge rst_sync_n)
        if (!rst_sync_n) count <= 8'd0;
        else if (en) count <= count + 8'd1;
    // A clear made from register state: count at 200 clears q at once.
    wire clr = count == 8'd200 || !rst_sync_n;
    always @(posedge clk or posedge clr)
        if (clr) q <= 8'h00;
        else q <= d ^ q;
endmodule
