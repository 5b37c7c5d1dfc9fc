// A one-hot state machine written in the reverse-case style (case (1'b1)),
// a traffic light with a timer, and a request arbiter that rotates.
module onehot (
    input            clk,
    input            rst,
    input            car,
    input            walk,
    input      [3:0] req,
    output reg [5:0] state,
    output     [2:0] lights,
    output reg [3:0] grant,
    output reg [4:0] timer
);
    localparam GREEN = 0, YELLOW = 1, RED = 2, WALK = 3, FLASH = 4, ALLRED = 5;
    always @(posedge clk) begin
        if (rst) begin
            state <= 6'b000001;
            timer <= 5'd0;
        end else begin
            timer <= timer + 5'd1;
            state <= 6'b0;
            case (1'b1)
                state[GREEN]:  if (car && timer > 5'd6) begin state[YELLOW] <= 1'b1; timer <= 0; end
                               else state[GREEN] <= 1'b1;
                state[YELLOW]: if (timer == 5'd2) begin state[RED] <= 1'b1; timer <= 0; end
                               else state[YELLOW] <= 1'b1;
                state[RED]:    if (walk) begin state[WALK] <= 1'b1; timer <= 0; end
                               else if (timer == 5'd5) begin state[ALLRED] <= 1'b1; timer <= 0; end
                               else state[RED] <= 1'b1;
                state[WALK]:   if (timer == 5'd9) begin state[FLASH] <= 1'b1; timer <= 0; end
                               else state[WALK] <= 1'b1;
                state[FLASH]:  if (timer[2]) begin state[ALLRED] <= 1'b1; timer <= 0; end
                               else state[FLASH] <= 1'b1;
                state[ALLRED]: if (timer == 5'd1) begin state[GREEN] <= 1'b1; timer <= 0; end
                               else state[ALLRED] <= 1'b1;
                default:       state[GREEN] <= 1'b1;
            endcase
        end
    end
    assign lights = {state[RED] | state[WALK] | state[FLASH] | state[ALLRED], state[YELLOW], state[GREEN]};

    // Round-robin arbiter: the grant rotates past the last winner.
    reg [1:0] last;
    reg [3:0] pick;
    integer i;
    always @* begin
        pick = 4'b0;
        for (i = 4; i > 0; i = i - 1)
            if (req[(last + i) % 4]) pick = 4'b1 << ((last + i) % 4);
    end
    always @(posedge clk)
        if (rst) begin
            grant <= 4'b0; last <= 2'd3;
        end else begin
            grant <= pick;
            if (pick[0]) last <= 2'd0;
            else if (pick[1]) last <= 2'd1;
            else if (pick[2]) last <= 2'd2;
            else if (pick[3]) last <= 2'd3;
        end
endmodule
