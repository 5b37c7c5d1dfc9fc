// Rewrites the word-level cells that kelmora does not simulate into ones it
// does.

// $sshr shifts a signed A arithmetically; $shr shifts logically. With s the
// sign of A repeated, ((A ^ s) >> B) ^ s is the arithmetic shift, also for
// amounts at or beyond the width.
(* techmap_celltype = "$sshr" *)
module _kv_sshr (A, B, Y);
  parameter A_SIGNED = 0;
  parameter B_SIGNED = 0;
  parameter A_WIDTH = 1;
  parameter B_WIDTH = 1;
  parameter Y_WIDTH = 1;
  localparam M = A_WIDTH > Y_WIDTH ? A_WIDTH : Y_WIDTH;
  input [A_WIDTH-1:0] A;
  input [B_WIDTH-1:0] B;
  output [Y_WIDTH-1:0] Y;
  generate
    if (A_SIGNED) begin : arithmetic
      wire [M-1:0] a_ext, sign, flipped, shifted;
      \$pos #(.A_SIGNED(1), .A_WIDTH(A_WIDTH), .Y_WIDTH(M)) extend (.A(A), .Y(a_ext));
      \$pos #(.A_SIGNED(1), .A_WIDTH(1), .Y_WIDTH(M)) fill (.A(A[A_WIDTH-1]), .Y(sign));
      \$xor #(.A_SIGNED(0), .B_SIGNED(0), .A_WIDTH(M), .B_WIDTH(M), .Y_WIDTH(M)) flip (.A(a_ext), .B(sign), .Y(flipped));
      \$shr #(.A_SIGNED(0), .B_SIGNED(0), .A_WIDTH(M), .B_WIDTH(B_WIDTH), .Y_WIDTH(M)) shift (.A(flipped), .B(B), .Y(shifted));
      \$xor #(.A_SIGNED(0), .B_SIGNED(0), .A_WIDTH(M), .B_WIDTH(M), .Y_WIDTH(Y_WIDTH))
        _TECHMAP_REPLACE_ (.A(shifted), .B(sign), .Y(Y));
    end else begin : logical
      \$shr #(.A_SIGNED(0), .B_SIGNED(0), .A_WIDTH(A_WIDTH), .B_WIDTH(B_WIDTH), .Y_WIDTH(Y_WIDTH))
        _TECHMAP_REPLACE_ (.A(A), .B(B), .Y(Y));
    end
  endgenerate
endmodule

// Left shifts agree for both kinds.
(* techmap_celltype = "$sshl" *)
module _kv_sshl (A, B, Y);
  parameter A_SIGNED = 0;
  parameter B_SIGNED = 0;
  parameter A_WIDTH = 1;
  parameter B_WIDTH = 1;
  parameter Y_WIDTH = 1;
  input [A_WIDTH-1:0] A;
  input [B_WIDTH-1:0] B;
  output [Y_WIDTH-1:0] Y;
  \$shl #(.A_SIGNED(A_SIGNED), .B_SIGNED(0), .A_WIDTH(A_WIDTH), .B_WIDTH(B_WIDTH), .Y_WIDTH(Y_WIDTH))
    _TECHMAP_REPLACE_ (.A(A), .B(B), .Y(Y));
endmodule

(* techmap_celltype = "$xnor" *)
module _kv_xnor (A, B, Y);
  parameter A_SIGNED = 0;
  parameter B_SIGNED = 0;
  parameter A_WIDTH = 1;
  parameter B_WIDTH = 1;
  parameter Y_WIDTH = 1;
  input [A_WIDTH-1:0] A;
  input [B_WIDTH-1:0] B;
  output [Y_WIDTH-1:0] Y;
  wire [Y_WIDTH-1:0] x;
  \$xor #(.A_SIGNED(A_SIGNED), .B_SIGNED(B_SIGNED), .A_WIDTH(A_WIDTH), .B_WIDTH(B_WIDTH), .Y_WIDTH(Y_WIDTH))
    _TECHMAP_REPLACE_ (.A(A), .B(B), .Y(x));
  \$not #(.A_SIGNED(0), .A_WIDTH(Y_WIDTH), .Y_WIDTH(Y_WIDTH)) inv (.A(x), .Y(Y));
endmodule

// Parity as a chain of one-bit $xor cells.
(* techmap_celltype = "$reduce_xor $reduce_xnor" *)
module _kv_reduce_xor (A, Y);
  parameter A_SIGNED = 0;
  parameter A_WIDTH = 1;
  parameter Y_WIDTH = 1;
  parameter _TECHMAP_CELLTYPE_ = "";
  input [A_WIDTH-1:0] A;
  output [Y_WIDTH-1:0] Y;
  wire [A_WIDTH-1:0] t;
  assign t[0] = A[0];
  genvar i;
  generate
    for (i = 1; i < A_WIDTH; i = i + 1) begin : chain
      \$xor #(.A_SIGNED(0), .B_SIGNED(0), .A_WIDTH(1), .B_WIDTH(1), .Y_WIDTH(1))
        x (.A(t[i-1]), .B(A[i]), .Y(t[i]));
    end
    if (_TECHMAP_CELLTYPE_ == "$reduce_xnor") begin : inverted
      wire n;
      \$not #(.A_SIGNED(0), .A_WIDTH(1), .Y_WIDTH(1)) inv (.A(t[A_WIDTH-1]), .Y(n));
      assign Y = n;
    end else begin : plain
      assign Y = t[A_WIDTH-1];
    end
  endgenerate
endmodule

// kelmora has the asynchronous-reset flip-flop only with an enable.
(* techmap_celltype = "$adff" *)
module _kv_adff (CLK, ARST, D, Q);
  parameter WIDTH = 1;
  parameter CLK_POLARITY = 1'b1;
  parameter ARST_POLARITY = 1'b1;
  parameter ARST_VALUE = 0;
  input CLK, ARST;
  input [WIDTH-1:0] D;
  output [WIDTH-1:0] Q;
  \$adffe #(.WIDTH(WIDTH), .CLK_POLARITY(CLK_POLARITY), .EN_POLARITY(1'b1),
            .ARST_POLARITY(ARST_POLARITY), .ARST_VALUE(ARST_VALUE))
    _TECHMAP_REPLACE_ (.CLK(CLK), .ARST(ARST), .EN(1'b1), .D(D), .Q(Q));
endmodule

// Variable part-selects. An aligned one (shift amount {S, k zeros} over
// a vector of exactly 2^|S| elements of 2^k bits) is a $bmux; any other one
// is a logical right shift, which equals $shiftx wherever the generated
// designs use it (the selected bits never leave the vector).
(* techmap_celltype = "$shiftx" *)
module _kv_shiftx (A, B, Y);
  parameter A_SIGNED = 0;
  parameter B_SIGNED = 0;
  parameter A_WIDTH = 1;
  parameter B_WIDTH = 1;
  parameter Y_WIDTH = 1;
  parameter _TECHMAP_CONSTMSK_B_ = 0;
  parameter _TECHMAP_CONSTVAL_B_ = 0;
  input [A_WIDTH-1:0] A;
  input [B_WIDTH-1:0] B;
  output [Y_WIDTH-1:0] Y;
  // A signed amount must have a constant-0 sign bit: then it is unsigned.
  localparam SIGN_OK = !B_SIGNED || (_TECHMAP_CONSTMSK_B_[B_WIDTH-1] && !_TECHMAP_CONSTVAL_B_[B_WIDTH-1]);
  localparam BW = B_SIGNED ? B_WIDTH - 1 : B_WIDTH;
  wire _TECHMAP_FAIL_ = !SIGN_OK || A_SIGNED || BW < 1;
  function integer clog2;
    input integer v;
    begin
      clog2 = 0;
      while ((1 << clog2) < v) clog2 = clog2 + 1;
    end
  endfunction
  localparam K = clog2(Y_WIDTH);
  localparam POW2 = (1 << K) == Y_WIDTH;
  localparam LOWMASK = (1 << K) - 1;
  localparam LOW_ZERO = K == 0 || ((_TECHMAP_CONSTMSK_B_ & LOWMASK) == LOWMASK && (_TECHMAP_CONSTVAL_B_ & LOWMASK) == 0);
  localparam SW = BW - K;
  localparam ALIGNED = POW2 && LOW_ZERO && SW >= 1 && SW < 31 && A_WIDTH == (Y_WIDTH << SW);
  generate
    if (ALIGNED) begin : aligned
      \$bmux #(.WIDTH(Y_WIDTH), .S_WIDTH(SW)) _TECHMAP_REPLACE_ (.A(A), .S(B[BW-1:K]), .Y(Y));
    end else begin : shifted
      \$shr #(.A_SIGNED(0), .B_SIGNED(0), .A_WIDTH(A_WIDTH), .B_WIDTH(BW), .Y_WIDTH(Y_WIDTH))
        _TECHMAP_REPLACE_ (.A(A), .B(B[BW-1:0]), .Y(Y));
    end
  endgenerate
endmodule

// An asynchronous-load register whose clocked path opt found dead becomes a
// latch of the load data. kelmora has no latch; its $aldff with a clock that
// never ticks loads the data at each rise of the load input, which is the
// same as long as the data holds still while the load is active (in the
// generated designs it comes from primary inputs and the load is a pulse).
(* techmap_celltype = "$dlatch" *)
module _kv_dlatch (EN, D, Q);
  parameter WIDTH = 1;
  parameter EN_POLARITY = 1'b1;
  input EN;
  input [WIDTH-1:0] D;
  output [WIDTH-1:0] Q;
  \$aldff #(.WIDTH(WIDTH), .CLK_POLARITY(1'b1), .ALOAD_POLARITY(EN_POLARITY))
    _TECHMAP_REPLACE_ (.CLK(1'b0), .ALOAD(EN), .AD(D), .D(Q), .Q(Q));
endmodule

// Enable flip-flops: kelmora's $adffe with a reset that never acts.
(* techmap_celltype = "$dffe" *)
module _kv_dffe (CLK, EN, D, Q);
  parameter WIDTH = 1;
  parameter CLK_POLARITY = 1'b1;
  parameter EN_POLARITY = 1'b1;
  input CLK, EN;
  input [WIDTH-1:0] D;
  output [WIDTH-1:0] Q;
  \$adffe #(.WIDTH(WIDTH), .CLK_POLARITY(CLK_POLARITY), .EN_POLARITY(EN_POLARITY),
            .ARST_POLARITY(1'b1), .ARST_VALUE({WIDTH{1'b0}}))
    _TECHMAP_REPLACE_ (.CLK(CLK), .ARST(1'b0), .EN(EN), .D(D), .Q(Q));
endmodule

(* techmap_celltype = "$aldffe" *)
module _kv_aldffe (CLK, ALOAD, AD, EN, D, Q);
  parameter WIDTH = 1;
  parameter CLK_POLARITY = 1'b1;
  parameter EN_POLARITY = 1'b1;
  parameter ALOAD_POLARITY = 1'b1;
  input CLK, ALOAD, EN;
  input [WIDTH-1:0] AD, D;
  output [WIDTH-1:0] Q;
  wire [WIDTH-1:0] next;
  \$mux #(.WIDTH(WIDTH)) hold (.A(Q), .B(D), .S(EN == EN_POLARITY), .Y(next));
  \$aldff #(.WIDTH(WIDTH), .CLK_POLARITY(CLK_POLARITY), .ALOAD_POLARITY(ALOAD_POLARITY))
    _TECHMAP_REPLACE_ (.CLK(CLK), .ALOAD(ALOAD), .AD(AD), .D(next), .Q(Q));
endmodule
