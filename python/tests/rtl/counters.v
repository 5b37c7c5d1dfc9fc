// Counters with enables and both reset styles: up/down with load, a BCD
// pair, a saturating counter, a 40-bit free-running counter with an
// active-low asynchronous reset, a Gray-code counter.
module counters (
    input             clk,
    input             rst,
    input             rst_n,
    input             en,
    input             up,
    input             load,
    input      [11:0] value,
    output reg [11:0] updown,
    output reg [3:0]  ones,
    output reg [3:0]  tens,
    output reg [5:0]  sat,
    output reg [39:0] wide,
    output reg [7:0]  gray,
    output            wrap
);
    reg [7:0] bin;
    always @(posedge clk)
        if (rst) updown <= 12'd0;
        else if (load) updown <= value;
        else if (en) updown <= up ? updown + 12'd1 : updown - 12'd1;

    always @(posedge clk or posedge rst)
        if (rst) begin
            ones <= 4'd0;
            tens <= 4'd0;
        end else if (en) begin
            if (ones == 4'd9) begin
                ones <= 4'd0;
                tens <= tens == 4'd9 ? 4'd0 : tens + 4'd1;
            end else ones <= ones + 4'd1;
        end

    always @(posedge clk)
        if (!rst_n) sat <= 6'd60;
        else if (en && up && sat != 6'h3f) sat <= sat + 6'd1;
        else if (en && !up && sat != 6'h00) sat <= sat - 6'd1;

    always @(posedge clk or negedge rst_n)
        if (!rst_n) wide <= 40'hff_ffff_fff0;
        else wide <= wide + {value, value[7:0]};

    always @(posedge clk or posedge rst)
        if (rst) bin <= 8'd0;
        else if (en) bin <= bin + 8'd1;
    always @(posedge clk or posedge rst)
        if (rst) gray <= 8'd0;
        else gray <= bin ^ (bin >> 1);

    assign wrap = &ones[3] & tens[3] | wide[39];
endmodule
