// Soak-test design: a multiply-accumulate datapath with a barrel rotator,
// a bit-serial CRC-32 network, an LFSR and a counter. The datapath moves
// only in cycles with `en` set; the counter moves every cycle.
module soak_core (
    input         clk,
    input         rst,
    input  [31:0] a,
    input  [31:0] b,
    input  [1:0]  mode,
    input         en,
    output [31:0] y,
    output [31:0] crc,
    output [15:0] cnt
);
  reg [31:0] acc, crc_r, lfsr, hold;
  reg [15:0] count;

  wire [31:0] prod = a * b;
  wire [31:0] prod2 = (acc * {b[15:0], b[31:16]}) ^ hold;
  wire [31:0] prod3 = (a ^ crc_r) * (b + lfsr);
  wire [4:0]  amount = b[4:0] ^ lfsr[4:0];
  wire [31:0] rot = (acc << amount) | (acc >> (6'd32 - amount));

  function [31:0] crc32_step(input [31:0] c, input [31:0] d);
    integer i;
    reg [31:0] r;
    begin
      r = c;
      for (i = 0; i < 32; i = i + 1)
        r = (r[0] ^ d[i]) ? (r >> 1) ^ 32'hEDB88320 : (r >> 1);
      crc32_step = r;
    end
  endfunction

  always @(posedge clk) begin
    if (rst) begin
      acc   <= 32'd0;
      crc_r <= 32'hFFFFFFFF;
      lfsr  <= 32'd1;
      hold  <= 32'd0;
      count <= 16'd0;
    end else begin
      count <= count + 16'd1;
      if (en) begin
        case (mode)
          2'd0: acc <= acc + prod;
          2'd1: acc <= acc ^ rot;
          2'd2: acc <= acc - (a ^ lfsr);
          2'd3: acc <= prod2 + rot;
        endcase
        crc_r <= crc32_step(crc_r, a ^ acc);
        lfsr  <= {lfsr[30:0], lfsr[31] ^ lfsr[21] ^ lfsr[1] ^ lfsr[0]};
        hold  <= prod ^ prod3 ^ {count, count};
      end
    end
  end

  assign y   = acc ^ lfsr;
  assign crc = crc_r;
  assign cnt = count;
endmodule
