// The single-bit flows' map of $__kv_async (async_controls.awk): a $dffsr
// whose set and clear come from the controls in their priority order, per
// bit, which async2sync then turns into logic around a flip-flop.
(* techmap_celltype = "$__kv_async" *)
module _kv_async_levels (CLK, C, D, Q);
  parameter WIDTH = 1;
  parameter N = 1;
  parameter POLARITY = 0;
  parameter VALUE = 0;
  parameter CLK_POLARITY = 1'b1;
  input CLK;
  input [N-1:0] C;
  input [WIDTH-1:0] D;
  output [WIDTH-1:0] Q;
  localparam [N*WIDTH-1:0] V = VALUE;
  localparam [N-1:0] P = POLARITY;
  wire [N-1:0] active = C ^ ~P;
  // Slice k of set and clr: the bits the first k controls set and clear.
  wire [(N+1)*WIDTH-1:0] set, clr;
  assign set[WIDTH-1:0] = {WIDTH{1'b0}};
  assign clr[WIDTH-1:0] = {WIDTH{1'b0}};
  genvar k;
  generate
    for (k = 0; k < N; k = k + 1) begin : controls
      // Control k acts when it is active and none before it is.
      wire wins;
      if (k == 0) begin : top
        assign wins = active[0];
      end else begin : below
        assign wins = active[k] & ~|active[k-1:0];
      end
      assign set[(k+1)*WIDTH +: WIDTH] = set[k*WIDTH +: WIDTH] | ({WIDTH{wins}} & V[k*WIDTH +: WIDTH]);
      assign clr[(k+1)*WIDTH +: WIDTH] = clr[k*WIDTH +: WIDTH] | ({WIDTH{wins}} & ~V[k*WIDTH +: WIDTH]);
    end
  endgenerate
  \$dffsr #(.WIDTH(WIDTH), .CLK_POLARITY(CLK_POLARITY), .SET_POLARITY(1'b1), .CLR_POLARITY(1'b1))
    _TECHMAP_REPLACE_ (.CLK(CLK), .SET(set[N*WIDTH +: WIDTH]), .CLR(clr[N*WIDTH +: WIDTH]), .D(D), .Q(Q));
endmodule
