// LFSRs: a 32-bit Galois, a 64-bit Fibonacci with a seed load, a 128-bit
// one shifting 8 bits a cycle, and a 16-bit PRBS checker that counts errors.
module lfsr (
    input              clk,
    input              rst,
    input              load,
    input      [63:0]  seed,
    input              inject,
    output reg [31:0]  galois,
    output reg [63:0]  fib,
    output reg [127:0] wide,
    output reg [15:0]  errors
);
    integer i;
    reg [127:0] w;
    always @(posedge clk)
        if (rst) galois <= 32'h1;
        else galois <= galois[0] ? (galois >> 1) ^ 32'h80200003 : galois >> 1;
    always @(posedge clk)
        if (rst) fib <= 64'hace1;
        else if (load) fib <= seed == 0 ? 64'h1 : seed;
        else fib <= {fib[62:0], fib[63] ^ fib[62] ^ fib[60] ^ fib[59]};
    always @(posedge clk)
        if (rst) wide <= {seed, ~seed};
        else begin
            w = wide;
            for (i = 0; i < 8; i = i + 1) w = {w[126:0], w[127] ^ w[125] ^ w[100] ^ w[98]};
            wide <= w;
        end
    // PRBS15 generator and a checker fed from it, with errors injected.
    reg [14:0] gen, chk;
    wire bit_out = gen[14] ^ gen[13] ^ inject;
    always @(posedge clk)
        if (rst) begin
            gen <= 15'h7fff; chk <= 15'h7fff; errors <= 16'd0;
        end else begin
            gen <= {gen[13:0], gen[14] ^ gen[13]};
            chk <= {chk[13:0], bit_out};
            if (bit_out != (chk[14] ^ chk[13])) errors <= errors + 16'd1;
        end
endmodule
