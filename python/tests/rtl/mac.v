// A pipelined multiply-accumulate: signed 18 x 18 into a 48-bit
// accumulator over three stages, and an unsigned 32 x 32 into 80 bits with
// a clear that travels down the pipe with its data.
module mac (
    input                    clk,
    input                    rst,
    input                    clear,
    input                    valid,
    input  signed     [17:0] a,
    input  signed     [17:0] b,
    input             [31:0] ua,
    input             [31:0] ub,
    output reg signed [47:0] acc,
    output reg        [79:0] uacc,
    output reg               out_valid
);
    reg signed [17:0] ra, rb;
    reg signed [35:0] prod;
    reg        [31:0] rua, rub;
    reg        [63:0] uprod;
    reg [1:0] v, c;
    always @(posedge clk) begin
        if (rst) begin
            ra <= 0; rb <= 0; prod <= 0; rua <= 0; rub <= 0; uprod <= 0;
            v <= 0; c <= 0; acc <= 0; uacc <= 0; out_valid <= 0;
        end else begin
            ra <= a; rb <= b; rua <= ua; rub <= ub;
            v[0] <= valid; c[0] <= clear;
            prod <= ra * rb;
            uprod <= rua * rub;
            v[1] <= v[0]; c[1] <= c[0];
            if (c[1]) begin
                acc <= v[1] ? prod : 48'sd0;
                uacc <= v[1] ? uprod : 80'd0;
            end else if (v[1]) begin
                acc <= acc + prod;
                uacc <= uacc + uprod;
            end
            out_valid <= v[1];
        end
    end
endmodule
