// The $fa cells that the default techmap makes of multipliers, onto the
// ASAP7 adder cells, whose outputs are inverted (SN, CON). Named to sort
// before the default map's $fa rule, which techmap would try first.
(* techmap_celltype = "$fa" *)
module _10_kv_fa (A, B, C, X, Y);
  parameter WIDTH = 1;
  parameter _TECHMAP_CONSTMSK_C_ = 0;
  parameter _TECHMAP_CONSTVAL_C_ = 0;
  input [WIDTH-1:0] A, B, C;
  output [WIDTH-1:0] X, Y;
  genvar i;
  generate
    for (i = 0; i < WIDTH; i = i + 1) begin : slice
      wire sn, con;
      if (_TECHMAP_CONSTMSK_C_[i] && !_TECHMAP_CONSTVAL_C_[i]) begin : half
        HAxp5_ASAP7_75t_R ha (.A(A[i]), .B(B[i]), .SN(sn), .CON(con));
      end else begin : full
        FAx1_ASAP7_75t_R fa (.A(A[i]), .B(B[i]), .CI(C[i]), .SN(sn), .CON(con));
      end
      \$_NOT_ inv_s (.A(sn), .Y(Y[i]));
      \$_NOT_ inv_c (.A(con), .Y(X[i]));
    end
  endgenerate
endmodule
