// Icarus test bench for bench_wrap: one reset cycle, then +N=<n> cycles.
`timescale 1ns/1ps
module tb;
  reg clk = 1'b0;
  reg rst = 1'b1;
  wire [63:0] checksum;
  bench_wrap w(.clk(clk), .rst(rst), .checksum(checksum));
  integer n, j;
  initial begin
    if (!$value$plusargs("N=%d", n)) n = 1000;
    #5 clk = 1'b1;
    #5 clk = 1'b0;
    #1 rst = 1'b0;
    for (j = 1; j <= n; j = j + 1) begin
      #4 clk = 1'b1;
      #5 clk = 1'b0;
      #1;
    end
    $display("checksum %h cycles %0d", checksum, n);
    $finish;
  end
endmodule
