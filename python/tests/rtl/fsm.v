// A serial receiver: a state machine that waits for a start bit, samples
// eight data bits, checks the stop bit and flags a frame error.
module fsm (
    input            clk,
    input            rst,
    input            rx,
    output reg [7:0] data,
    output reg       valid,
    output reg       frame_error,
    output     [1:0] state_out
);
    localparam IDLE = 2'd0, START = 2'd1, DATA = 2'd2, STOP = 2'd3;
    reg [1:0] state;
    reg [2:0] count;
    reg [7:0] shift;
    always @(posedge clk) begin
        if (rst) begin
            state <= IDLE;
            count <= 3'd0;
            shift <= 8'd0;
            data <= 8'd0;
            valid <= 1'b0;
            frame_error <= 1'b0;
        end else begin
            valid <= 1'b0;
            case (state)
                IDLE: if (!rx) state <= START;
                START: begin
                    count <= 3'd0;
                    state <= rx ? IDLE : DATA;
                end
                DATA: begin
                    shift <= {rx, shift[7:1]};
                    count <= count + 3'd1;
                    if (count == 3'd7) state <= STOP;
                end
                STOP: begin
                    if (rx) begin
                        data <= shift;
                        valid <= 1'b1;
                        frame_error <= 1'b0;
                    end else begin
                        frame_error <= 1'b1;
                    end
                    state <= IDLE;
                end
            endcase
        end
    end
    assign state_out = state;
endmodule
