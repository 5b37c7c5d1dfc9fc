// Lanes of a 32-bit Galois LFSR feeding a 16x16 multiplier whose product
// accumulates into a rotating register mixed with the next lane's: about
// 30,000 single-bit cells through the gate flow, most of them multipliers.
module lane_mix #(parameter LANES = 17) (
  input             clk,
  input             rst,     // synchronous, active high
  input             load,    // reseed every LFSR from seed
  input      [31:0] seed,
  input      [15:0] coef,
  output     [31:0] mix,
  output     [63:0] acc_fold,
  output            parity
);
  reg [32*LANES-1:0] lf;
  reg [32*LANES-1:0] acc;
  reg [16*LANES-1:0] cf;

  function [31:0] step;
    input [31:0] s;
    input [31:0] taps;
    begin
      step = s[0] ? ((s >> 1) ^ taps) : (s >> 1);
    end
  endfunction

  genvar i;
  generate
    for (i = 0; i < LANES; i = i + 1) begin : lane
      localparam [31:0] TAPS = 32'h80200003 ^ (32'h01000193 * i);
      localparam [31:0] INIT = 32'h9E3779B9 * (i + 1);
      wire [31:0] l = lf[32*i +: 32];
      wire [31:0] a = acc[32*i +: 32];
      wire [31:0] a_next = acc[32*((i + 1) % LANES) +: 32];
      wire [15:0] c = cf[16*i +: 16];
      wire [31:0] prod = l[15:0] * (l[31:16] ^ c);
      always @(posedge clk) begin
        if (rst) begin
          lf[32*i +: 32] <= INIT | 32'h1;
          acc[32*i +: 32] <= 32'd0;
          cf[16*i +: 16] <= 16'd0;
        end else begin
          lf[32*i +: 32] <= load ? (seed ^ INIT) | 32'h1 : step(l, TAPS);
          acc[32*i +: 32] <= ({a[26:0], a[31:27]} + prod) ^ {a_next[15:0], a_next[31:16]};
          cf[16*i +: 16] <= coef + i;
        end
      end
    end
  endgenerate

  reg [31:0] mix_r;
  reg [63:0] fold_r;
  integer k;
  always @* begin
    mix_r = 32'd0;
    fold_r = 64'd0;
    for (k = 0; k < LANES; k = k + 1) begin
      mix_r = mix_r ^ lf[32*k +: 32];
      fold_r = {fold_r[62:0], fold_r[63]} ^ {32'd0, acc[32*k +: 32]};
    end
  end
  assign mix = mix_r;
  assign acc_fold = fold_r;
  assign parity = ^acc;
endmodule
