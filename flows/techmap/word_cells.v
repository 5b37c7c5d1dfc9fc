// Rewrites the word-level Yosys cells that kelmora does not simulate into
// the 31 it does. Every rule computes what Yosys' cell library defines for
// the cell.

// ---- shifts ---------------------------------------------------------------

// `>>>`: with s the sign of A repeated, s ^ ((A ^ s) >> B) shifts copies of
// the sign in from the left, for any amount (at or beyond the width: all s).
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
      wire [M-1:0] a_ext, flipped, shifted, y_full;
      wire [M-1:0] s = {M{A[A_WIDTH-1]}};
      \$pos #(.A_SIGNED(1), .A_WIDTH(A_WIDTH), .Y_WIDTH(M)) extend (.A(A), .Y(a_ext));
      \$xor #(.A_SIGNED(0), .B_SIGNED(0), .A_WIDTH(M), .B_WIDTH(M), .Y_WIDTH(M)) flip (.A(a_ext), .B(s), .Y(flipped));
      \$shr #(.A_SIGNED(0), .B_SIGNED(0), .A_WIDTH(M), .B_WIDTH(B_WIDTH), .Y_WIDTH(M))
        _TECHMAP_REPLACE_ (.A(flipped), .B(B), .Y(shifted));
      \$xor #(.A_SIGNED(0), .B_SIGNED(0), .A_WIDTH(M), .B_WIDTH(M), .Y_WIDTH(M)) unflip (.A(shifted), .B(s), .Y(y_full));
      assign Y = y_full[Y_WIDTH-1:0];
    end else begin : logical
      \$shr #(.A_SIGNED(0), .B_SIGNED(0), .A_WIDTH(A_WIDTH), .B_WIDTH(B_WIDTH), .Y_WIDTH(Y_WIDTH))
        _TECHMAP_REPLACE_ (.A(A), .B(B), .Y(Y));
    end
  endgenerate
endmodule

// `<<<` is `<<`.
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

// $shift (zero fill) and $shiftx (part-selects such as a[i*8 +: 8] or
// a[i -: 3]; x fill, which is 0 here as every x is). A signed B that is
// negative shifts left by -B. An aligned part-select (amount {S, k zeros}
// over exactly 2^|S| elements of 2^k bits) becomes a $bmux.
(* techmap_celltype = "$shift $shiftx" *)
module _kv_shift (A, B, Y);
  parameter A_SIGNED = 0;
  parameter B_SIGNED = 0;
  parameter A_WIDTH = 1;
  parameter B_WIDTH = 1;
  parameter Y_WIDTH = 1;
  parameter _TECHMAP_CELLTYPE_ = "";
  parameter _TECHMAP_CONSTMSK_B_ = 0;
  parameter _TECHMAP_CONSTVAL_B_ = 0;
  input [A_WIDTH-1:0] A;
  input [B_WIDTH-1:0] B;
  output [Y_WIDTH-1:0] Y;
  function integer clog2;
    input integer v;
    begin
      clog2 = 0;
      while ((1 << clog2) < v) clog2 = clog2 + 1;
    end
  endfunction
  // $shift extends a signed A; a part-select never does.
  localparam EXTEND = A_SIGNED && _TECHMAP_CELLTYPE_ == "$shift";
  localparam M = EXTEND && Y_WIDTH > A_WIDTH ? Y_WIDTH : A_WIDTH;
  // A sign bit that is the constant 0 makes the amount unsigned.
  localparam SIGN_ZERO = _TECHMAP_CONSTMSK_B_[B_WIDTH-1] && !_TECHMAP_CONSTVAL_B_[B_WIDTH-1];
  localparam NEGATIVE_POSSIBLE = B_SIGNED && !SIGN_ZERO;
  localparam BW = B_SIGNED ? B_WIDTH - 1 : B_WIDTH;
  localparam K = clog2(Y_WIDTH);
  localparam POW2 = (1 << K) == Y_WIDTH;
  localparam LOWMASK = (1 << K) - 1;
  localparam LOW_ZERO = K == 0 || ((_TECHMAP_CONSTMSK_B_ & LOWMASK) == LOWMASK && (_TECHMAP_CONSTVAL_B_ & LOWMASK) == 0);
  localparam SW = BW - K;
  localparam ALIGNED = _TECHMAP_CELLTYPE_ == "$shiftx" && !NEGATIVE_POSSIBLE && POW2 && LOW_ZERO
                       && SW >= 1 && SW < 31 && A_WIDTH == (Y_WIDTH << SW);
  wire [M-1:0] a;
  generate
    if (EXTEND) begin : extended
      \$pos #(.A_SIGNED(1), .A_WIDTH(A_WIDTH), .Y_WIDTH(M)) extend (.A(A), .Y(a));
    end else begin : plain
      assign a = A;
    end
    if (ALIGNED) begin : aligned
      \$bmux #(.WIDTH(Y_WIDTH), .S_WIDTH(SW)) _TECHMAP_REPLACE_ (.A(A), .S(B[BW-1:K]), .Y(Y));
    end else if (BW < 1) begin : sign_only
      // A one-bit signed amount is 0 or -1.
      wire [Y_WIDTH-1:0] left;
      \$shl #(.A_SIGNED(0), .B_SIGNED(0), .A_WIDTH(M), .B_WIDTH(1), .Y_WIDTH(Y_WIDTH))
        shift_left (.A(a), .B(1'b1), .Y(left));
      \$mux #(.WIDTH(Y_WIDTH)) _TECHMAP_REPLACE_ (.A(a[Y_WIDTH-1:0]), .B(left), .S(B[0]), .Y(Y));
    end else if (!NEGATIVE_POSSIBLE) begin : right_only
      \$shr #(.A_SIGNED(0), .B_SIGNED(0), .A_WIDTH(M), .B_WIDTH(BW), .Y_WIDTH(Y_WIDTH))
        _TECHMAP_REPLACE_ (.A(a), .B(B[BW-1:0]), .Y(Y));
    end else begin : both_ways
      wire [B_WIDTH-1:0] magnitude;
      wire [Y_WIDTH-1:0] right, left;
      \$neg #(.A_SIGNED(0), .A_WIDTH(B_WIDTH), .Y_WIDTH(B_WIDTH)) negate (.A(B), .Y(magnitude));
      \$shr #(.A_SIGNED(0), .B_SIGNED(0), .A_WIDTH(M), .B_WIDTH(BW), .Y_WIDTH(Y_WIDTH))
        shift_right (.A(a), .B(B[BW-1:0]), .Y(right));
      \$shl #(.A_SIGNED(0), .B_SIGNED(0), .A_WIDTH(M), .B_WIDTH(B_WIDTH), .Y_WIDTH(Y_WIDTH))
        shift_left (.A(a), .B(magnitude), .Y(left));
      \$mux #(.WIDTH(Y_WIDTH)) _TECHMAP_REPLACE_ (.A(right), .B(left), .S(B[B_WIDTH-1]), .Y(Y));
    end
  endgenerate
endmodule

// ---- bitwise and reductions -----------------------------------------------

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
  \$not #(.A_SIGNED(0), .A_WIDTH(Y_WIDTH), .Y_WIDTH(Y_WIDTH)) invert (.A(x), .Y(Y));
endmodule

// Parity as a tree of word-wide $xor cells, halving the vector per level,
// so that it settles in log2 of the width passes. Level k occupies
// t[offset(k) +: width(k)].
(* techmap_celltype = "$reduce_xor $reduce_xnor" *)
module _kv_reduce_xor (A, Y);
  parameter A_SIGNED = 0;
  parameter A_WIDTH = 1;
  parameter Y_WIDTH = 1;
  parameter _TECHMAP_CELLTYPE_ = "";
  input [A_WIDTH-1:0] A;
  output [Y_WIDTH-1:0] Y;
  function integer width_of;
    input integer k;
    integer i;
    begin
      width_of = A_WIDTH;
      for (i = 0; i < k; i = i + 1) width_of = (width_of + 1) / 2;
    end
  endfunction
  function integer offset_of;
    input integer k;
    integer i;
    begin
      offset_of = 0;
      for (i = 0; i < k; i = i + 1) offset_of = offset_of + width_of(i);
    end
  endfunction
  function integer levels;
    input integer dummy;
    begin
      levels = 0;
      while (width_of(levels) > 1) levels = levels + 1;
    end
  endfunction
  localparam L = levels(0);
  wire [offset_of(L):0] t;
  wire parity = t[offset_of(L)];
  assign t[A_WIDTH-1:0] = A;
  genvar k;
  generate
    for (k = 0; k < L; k = k + 1) begin : level
      localparam W = width_of(k);
      localparam H = W / 2;
      localparam O = offset_of(k);
      localparam N = offset_of(k + 1);
      \$xor #(.A_SIGNED(0), .B_SIGNED(0), .A_WIDTH(H), .B_WIDTH(H), .Y_WIDTH(H))
        halves (.A(t[O +: H]), .B(t[O + H +: H]), .Y(t[N +: H]));
      if (W % 2) begin : odd
        assign t[N + H] = t[O + W - 1];
      end
    end
    wire result;
    if (_TECHMAP_CELLTYPE_ == "$reduce_xnor") begin : inverted
      \$not #(.A_SIGNED(0), .A_WIDTH(1), .Y_WIDTH(1)) invert (.A(parity), .Y(result));
    end else begin : plain
      assign result = parity;
    end
    if (Y_WIDTH > 1) begin : padded
      assign Y = {{(Y_WIDTH - 1){1'b0}}, result};
    end else begin : bare
      assign Y = result;
    end
  endgenerate
endmodule

// === is == where every bit is 0 or 1.
(* techmap_celltype = "$eqx $nex" *)
module _kv_eqx (A, B, Y);
  parameter A_SIGNED = 0;
  parameter B_SIGNED = 0;
  parameter A_WIDTH = 1;
  parameter B_WIDTH = 1;
  parameter Y_WIDTH = 1;
  parameter _TECHMAP_CELLTYPE_ = "";
  input [A_WIDTH-1:0] A;
  input [B_WIDTH-1:0] B;
  output [Y_WIDTH-1:0] Y;
  generate
    if (_TECHMAP_CELLTYPE_ == "$eqx") begin : eq
      \$eq #(.A_SIGNED(A_SIGNED), .B_SIGNED(B_SIGNED), .A_WIDTH(A_WIDTH), .B_WIDTH(B_WIDTH), .Y_WIDTH(Y_WIDTH))
        _TECHMAP_REPLACE_ (.A(A), .B(B), .Y(Y));
    end else begin : ne
      \$ne #(.A_SIGNED(A_SIGNED), .B_SIGNED(B_SIGNED), .A_WIDTH(A_WIDTH), .B_WIDTH(B_WIDTH), .Y_WIDTH(Y_WIDTH))
        _TECHMAP_REPLACE_ (.A(A), .B(B), .Y(Y));
    end
  endgenerate
endmodule

// ---- flip-flops -----------------------------------------------------------
// kelmora's flip-flops: $dff, $adffe (asynchronous reset and enable) and
// $aldff (asynchronous load).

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

// An enable alone: an $adffe whose reset never acts.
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
  \$mux #(.WIDTH(WIDTH)) hold (.A(EN_POLARITY ? Q : D), .B(EN_POLARITY ? D : Q), .S(EN), .Y(next));
  \$aldff #(.WIDTH(WIDTH), .CLK_POLARITY(CLK_POLARITY), .ALOAD_POLARITY(ALOAD_POLARITY))
    _TECHMAP_REPLACE_ (.CLK(CLK), .ALOAD(ALOAD), .AD(AD), .D(next), .Q(Q));
endmodule

// Synchronous resets (the flows keep them as logic with opt -nosdff; these
// catch the ones other passes make): the reset value through a $mux.
(* techmap_celltype = "$sdff $sdffe $sdffce" *)
module _kv_sdff (CLK, SRST, EN, D, Q);
  parameter WIDTH = 1;
  parameter CLK_POLARITY = 1'b1;
  parameter EN_POLARITY = 1'b1;
  parameter SRST_POLARITY = 1'b1;
  parameter SRST_VALUE = 0;
  parameter _TECHMAP_CELLTYPE_ = "";
  input CLK, SRST, EN;
  input [WIDTH-1:0] D;
  output [WIDTH-1:0] Q;
  localparam [WIDTH-1:0] RV = SRST_VALUE;
  wire reset = SRST == SRST_POLARITY;
  wire enable = _TECHMAP_CELLTYPE_ == "$sdff" ? 1'b1 : EN == EN_POLARITY;
  // $sdffce resets only when enabled; $sdffe resets regardless.
  wire captures = _TECHMAP_CELLTYPE_ == "$sdffce" ? enable : enable | reset;
  wire [WIDTH-1:0] next;
  \$mux #(.WIDTH(WIDTH)) reset_value (.A(D), .B(RV), .S(reset), .Y(next));
  \$adffe #(.WIDTH(WIDTH), .CLK_POLARITY(CLK_POLARITY), .EN_POLARITY(1'b1),
            .ARST_POLARITY(1'b1), .ARST_VALUE({WIDTH{1'b0}}))
    _TECHMAP_REPLACE_ (.CLK(CLK), .ARST(1'b0), .EN(captures), .D(next), .Q(Q));
endmodule

// Asynchronous set and clear, per bit (a $dffsr of the user's own; the
// flows' registers with two controls come as $__kv_async, below). An
// $aldff loads only when its load input becomes active, so one of them
// would miss a clear that comes while a set is active. Two of them take
// the two events, each also capturing at the clock edges, and a third,
// clocked by SET, remembers whether a set came after the last clear: then
// the bit follows the set side. It reads CLR and a constant at the set's
// edge, not logic that may not have settled yet.
(* techmap_celltype = "$dffsr $dffsre" *)
module _kv_dffsr (CLK, SET, CLR, EN, D, Q);
  parameter WIDTH = 1;
  parameter CLK_POLARITY = 1'b1;
  parameter SET_POLARITY = 1'b1;
  parameter CLR_POLARITY = 1'b1;
  parameter EN_POLARITY = 1'b1;
  parameter _TECHMAP_CELLTYPE_ = "";
  input CLK, EN;
  input [WIDTH-1:0] SET, CLR, D;
  output [WIDTH-1:0] Q;
  wire [WIDTH-1:0] set = SET_POLARITY ? SET : ~SET;
  wire [WIDTH-1:0] clr = CLR_POLARITY ? CLR : ~CLR;
  wire enable = _TECHMAP_CELLTYPE_ == "$dffsr" ? 1'b1 : EN == EN_POLARITY;
  // What a clock edge stores: clear before set before data.
  wire [WIDTH-1:0] next = ~clr & (set | (enable ? D : Q));
  genvar i;
  generate
    for (i = 0; i < WIDTH; i = i + 1) begin : bits
      wire cleared, was_set, set_last;
      \$aldff #(.WIDTH(1), .CLK_POLARITY(CLK_POLARITY), .ALOAD_POLARITY(1'b1))
        clear_side (.CLK(CLK), .ALOAD(clr[i]), .AD(1'b0), .D(next[i]), .Q(cleared));
      \$aldff #(.WIDTH(1), .CLK_POLARITY(CLK_POLARITY), .ALOAD_POLARITY(1'b1))
        set_side (.CLK(CLK), .ALOAD(set[i]), .AD(1'b1), .D(next[i]), .Q(was_set));
      \$aldff #(.WIDTH(1), .CLK_POLARITY(1'b1), .ALOAD_POLARITY(1'b1))
        order (.CLK(set[i]), .ALOAD(clr[i]), .AD(1'b0), .D(1'b1), .Q(set_last));
      \$mux #(.WIDTH(1)) pick (.A(cleared), .B(was_set), .S(set_last), .Y(Q[i]));
    end
  endgenerate
endmodule

// Asynchronous controls on one register, C[0] first in priority, as the
// flows' async_controls.awk hands them over: each sets its constant word
// when it becomes active and at every clock edge while it is active, as in
// the RTL. One $adffe per control (side k) holds what control k set or the
// last capture. The register shows side w, w the first control active at
// the last control event (w = the last one itself when none before it was
// active). For each pair j < k, seen[j][k] (a one-bit $adffe reset by
// control j and clocked by control k) is 1 when control j was active at
// control k's last event or acted after it; side k is in line when all of
// its seen[k][i] (i > k) are 1, and the first side in line is w: one
// before w was inactive at the last event, one after it may be in line but
// comes later. Every flip-flop reads only the raw controls and constants
// at its edges, so the result does not depend on the pass in which logic
// settles.
(* techmap_celltype = "$__kv_async" *)
module _kv_async (CLK, C, D, Q);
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
  // Slice k: what the controls from k on give at a clock edge (slice N: D);
  // slice 0 is what the first active one sets.
  wire [(N+1)*WIDTH-1:0] next;
  assign next[N*WIDTH +: WIDTH] = D;
  // Slice k: what the register shows when the sides before k are not in line.
  wire [(N+1)*WIDTH-1:0] shown;
  wire [N*WIDTH-1:0] side;
  wire [N-1:0] in_line;
  genvar j, k;
  generate
    for (k = N - 1; k >= 0; k = k - 1) begin : controls
      assign next[k*WIDTH +: WIDTH] = active[k] ? V[k*WIDTH +: WIDTH] : next[(k+1)*WIDTH +: WIDTH];
      \$adffe #(.WIDTH(WIDTH), .CLK_POLARITY(CLK_POLARITY), .EN_POLARITY(1'b1),
                .ARST_POLARITY(P[k]), .ARST_VALUE(V[k*WIDTH +: WIDTH]))
        side_ff (.CLK(CLK), .ARST(C[k]), .EN(1'b1), .D(next[0 +: WIDTH]), .Q(side[k*WIDTH +: WIDTH]));
      if (k == N - 1) begin : last
        assign in_line[k] = 1'b1;
      end else begin : before
        // unseen[i] is seen[k][i] inverted: every net starts at 0, and seen
        // must start at 1, so that a pair of which neither control has
        // acted yet does not take control k out of line.
        wire [N-1:0] unseen;
        assign unseen[k:0] = {(k + 1){1'b0}};
        for (j = k + 1; j < N; j = j + 1) begin : pairs
          \$adffe #(.WIDTH(1), .CLK_POLARITY(P[j]), .EN_POLARITY(1'b1),
                    .ARST_POLARITY(P[k]), .ARST_VALUE(1'b0))
            seen_ff (.CLK(C[j]), .ARST(C[k]), .EN(1'b1), .D(1'b1), .Q(unseen[j]));
        end
        assign in_line[k] = ~|unseen;
      end
    end
    assign shown[N*WIDTH +: WIDTH] = side[(N-1)*WIDTH +: WIDTH];
    for (k = N - 1; k >= 0; k = k - 1) begin : pick
      \$mux #(.WIDTH(WIDTH)) choose (.A(shown[(k+1)*WIDTH +: WIDTH]), .B(side[k*WIDTH +: WIDTH]),
                                    .S(in_line[k]), .Y(shown[k*WIDTH +: WIDTH]));
    end
    assign Q = shown[0 +: WIDTH];
  endgenerate
endmodule

// ---- latches ----------------------------------------------------------------
// A latch is a $mux that feeds its output back: transparent while enabled,
// holding its value otherwise.

(* techmap_celltype = "$dlatch" *)
module _kv_dlatch (EN, D, Q);
  parameter WIDTH = 1;
  parameter EN_POLARITY = 1'b1;
  input EN;
  input [WIDTH-1:0] D;
  output [WIDTH-1:0] Q;
  \$mux #(.WIDTH(WIDTH)) _TECHMAP_REPLACE_ (.A(EN_POLARITY ? Q : D), .B(EN_POLARITY ? D : Q), .S(EN), .Y(Q));
endmodule

(* techmap_celltype = "$adlatch" *)
module _kv_adlatch (EN, ARST, D, Q);
  parameter WIDTH = 1;
  parameter EN_POLARITY = 1'b1;
  parameter ARST_POLARITY = 1'b1;
  parameter ARST_VALUE = 0;
  input EN, ARST;
  input [WIDTH-1:0] D;
  output [WIDTH-1:0] Q;
  localparam [WIDTH-1:0] RV = ARST_VALUE;
  wire [WIDTH-1:0] open;
  \$mux #(.WIDTH(WIDTH)) transparent (.A(EN_POLARITY ? Q : D), .B(EN_POLARITY ? D : Q), .S(EN), .Y(open));
  \$mux #(.WIDTH(WIDTH)) _TECHMAP_REPLACE_ (.A(ARST_POLARITY ? open : RV), .B(ARST_POLARITY ? RV : open), .S(ARST), .Y(Q));
endmodule
