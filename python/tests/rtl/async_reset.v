// Registers with asynchronous resets of both polarities and a reset value
// that is not 0, an enable, and a register with an asynchronous set and
// clear.
module async_reset (
    input            clk,
    input            rst,
    input            rst_n,
    input            set,
    input            en,
    input      [7:0] d,
    output reg [7:0] q_high,
    output reg [7:0] q_low,
    output reg [3:0] count,
    output reg [3:0] flags
);
    always @(posedge clk or posedge rst)
        if (rst) q_high <= 8'ha5;
        else q_high <= d ^ {q_high[6:0], q_high[7]};

    always @(posedge clk or negedge rst_n)
        if (!rst_n) q_low <= 8'h00;
        else if (en) q_low <= d;

    always @(posedge clk or posedge rst)
        if (rst) count <= 4'd9;
        else if (en) count <= count + 4'd1;

    always @(posedge clk or posedge rst or posedge set)
        if (rst) flags <= 4'b0000;
        else if (set) flags <= 4'b1010;
        else flags <= d[3:0] ^ flags;
endmodule
