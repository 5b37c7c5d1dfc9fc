// A case with an x default (don't care) and a mux whose unused arm is x.
module x_default (
    input            clk,
    input      [1:0] sel,
    input      [7:0] a,
    input      [7:0] b,
    output reg [7:0] y,
    output     [3:0] z
);
    always @* begin
        case (sel)
            2'd0: y = a;
            2'd1: y = b;
            2'd2: y = a & b;
            default: y = 8'bx;
        endcase
    end
    assign z = sel[1] ? 4'bxxxx : a[3:0] + b[3:0];
endmodule
