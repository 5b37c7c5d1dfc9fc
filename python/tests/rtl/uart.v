// A UART transmitter and an oversampling receiver on its line, which a
// rare glitch disturbs (framing errors, lost and shifted frames).
module uart_tx #(parameter DIV = 4) (
    input            clk,
    input            rst,
    input            start,
    input      [7:0] data,
    output reg       tx,
    output           busy
);
    reg [2:0] baud;
    reg [8:0] shreg;
    reg [3:0] left;
    always @(posedge clk) begin
        if (rst) begin
            tx <= 1'b1; baud <= 3'd0; shreg <= 9'h1ff; left <= 4'd0;
        end else if (left == 4'd0) begin
            if (start) begin
                shreg <= {data, 1'b0}; left <= 4'd10; baud <= 3'd0;
            end
        end else if (baud == DIV - 1) begin
            baud <= 3'd0;
            tx <= shreg[0];
            shreg <= {1'b1, shreg[8:1]};
            left <= left - 4'd1;
        end else baud <= baud + 3'd1;
    end
    assign busy = left != 4'd0;
endmodule

module uart_rx #(parameter DIV = 4) (
    input            clk,
    input            rst,
    input            rx,
    output reg [7:0] data,
    output reg       valid,
    output reg       ferr
);
    reg [1:0] sync;
    reg [2:0] baud;
    reg [3:0] nbit;
    reg [7:0] shreg;
    reg       busy;
    always @(posedge clk) begin
        if (rst) begin
            sync <= 2'b11; baud <= 0; nbit <= 0; shreg <= 0; busy <= 0;
            data <= 0; valid <= 0; ferr <= 0;
        end else begin
            sync <= {sync[0], rx};
            valid <= 1'b0;
            if (!busy) begin
                if (!sync[1]) begin busy <= 1'b1; baud <= DIV / 2; nbit <= 0; end
            end else if (baud == DIV - 1) begin
                baud <= 0;
                nbit <= nbit + 1'b1;
                if (nbit == 0) begin
                    if (sync[1]) busy <= 1'b0;
                end else if (nbit <= 8) shreg <= {sync[1], shreg[7:1]};
                else begin
                    busy <= 1'b0;
                    if (sync[1]) begin data <= shreg; valid <= 1'b1; end
                    ferr <= !sync[1];
                end
            end else baud <= baud + 1'b1;
        end
    end
endmodule

module uart (
    input        clk,
    input        rst,
    input        start,
    input  [7:0] glitch,
    input  [7:0] data,
    output       tx,
    output       busy,
    output [7:0] rdata,
    output       valid,
    output       ferr
);
    uart_tx #(.DIV(3)) t (.clk(clk), .rst(rst), .start(start), .data(data), .tx(tx), .busy(busy));
    uart_rx #(.DIV(3)) r (.clk(clk), .rst(rst), .rx(tx ^ (glitch == 8'h5a)), .data(rdata), .valid(valid),
                          .ferr(ferr));
endmodule
