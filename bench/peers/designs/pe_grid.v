// A systolic grid of small processing elements: operands flow east and
// south, an opcode flows south-east along the diagonals, and every element
// multiplies, adds, subtracts or rotate-mixes into its own accumulator.
// About 200,000 single-bit cells through the gate flow.
module pe_grid #(parameter ROWS = 18, parameter COLS = 18) (
  input             clk,
  input             rst,     // synchronous, active high
  input             clr,     // clears every accumulator
  input       [7:0] din_a,
  input       [7:0] din_b,
  input       [1:0] op,
  output     [31:0] fold,
  output     [15:0] east,
  output     [15:0] south
);
  // Operand and opcode registers of every element, flat.
  reg [8*ROWS*COLS-1:0] a_q;
  reg [8*ROWS*COLS-1:0] b_q;
  reg [2*ROWS*COLS-1:0] op_q;
  reg [24*ROWS*COLS-1:0] acc;

  genvar r, c;
  generate
    for (r = 0; r < ROWS; r = r + 1) begin : row
      for (c = 0; c < COLS; c = c + 1) begin : col
        localparam integer K = r * COLS + c;
        wire [7:0] a_in;
        wire [7:0] b_in;
        wire [1:0] o_in;
        if (c == 0) begin : wa
          assign a_in = din_a ^ (8'h1D * r);
        end else begin : wb
          assign a_in = a_q[8*(K-1) +: 8];
        end
        if (r == 0) begin : na
          assign b_in = din_b + (8'h35 * c);
        end else begin : nb
          assign b_in = b_q[8*(K-COLS) +: 8];
        end
        if (r == 0 || c == 0) begin : oa
          assign o_in = op ^ (r + c);
        end else begin : ob
          assign o_in = op_q[2*(K-COLS-1) +: 2];
        end
        wire [7:0] a = a_q[8*K +: 8];
        wire [7:0] b = b_q[8*K +: 8];
        wire [23:0] s = acc[24*K +: 24];
        wire [15:0] p = a * b;
        reg [23:0] s_next;
        always @* begin
          case (op_q[2*K +: 2])
            2'd0: s_next = s + {8'd0, p};
            2'd1: s_next = s - {8'd0, p};
            2'd2: s_next = {s[20:0], s[23:21]} ^ {a, b, p[7:0]};
            default: s_next = s + {a, 8'd0, b};
          endcase
        end
        always @(posedge clk) begin
          if (rst) begin
            a_q[8*K +: 8] <= 8'd0;
            b_q[8*K +: 8] <= 8'd0;
            op_q[2*K +: 2] <= 2'd0;
            acc[24*K +: 24] <= 24'd0;
          end else begin
            a_q[8*K +: 8] <= a_in;
            b_q[8*K +: 8] <= b_in;
            op_q[2*K +: 2] <= o_in;
            acc[24*K +: 24] <= clr ? 24'd0 : s_next;
          end
        end
      end
    end
  endgenerate

  reg [31:0] fold_r;
  reg [15:0] east_r, south_r;
  integer k;
  always @* begin
    fold_r = 32'd0;
    for (k = 0; k < ROWS * COLS; k = k + 1)
      fold_r = {fold_r[30:0], fold_r[31]} ^ {8'd0, acc[24*k +: 24]};
    east_r = 16'd0;
    for (k = 0; k < ROWS; k = k + 1)
      east_r = {east_r[14:0], east_r[15]} ^ {8'd0, a_q[8*(k*COLS+COLS-1) +: 8]};
    south_r = 16'd0;
    for (k = 0; k < COLS; k = k + 1)
      south_r = {south_r[14:0], south_r[15]} ^ {8'd0, b_q[8*((ROWS-1)*COLS+k) +: 8]};
  end
  assign fold = fold_r;
  assign east = east_r;
  assign south = south_r;
endmodule
