// Verilator harness for bench_wrap: one reset cycle, then argv[1] cycles.
#include <cstdio>
#include <cstdlib>

#include "Vbench_wrap.h"
#include "verilated.h"
int main(int argc, char** argv) {
    unsigned long n = argc > 1 ? strtoul(argv[1], nullptr, 10) : 1000;
    Verilated::commandArgs(argc, argv);
    Vbench_wrap* top = new Vbench_wrap;
    // Reset is held across one full clock (rising edge at the second eval) and released only after
    // clk is back at 0, so every counted cycle runs out of reset.
    top->rst = 1;
    top->clk = 0;
    top->eval();
    top->clk = 1;
    top->eval();
    top->clk = 0;
    top->eval();
    top->rst = 0;
    // Each counted cycle is a rising then a falling edge, with an eval after each.
    for (unsigned long i = 0; i < n; i++) {
        top->clk = 1;
        top->eval();
        top->clk = 0;
        top->eval();
    }
    printf("checksum %016llx cycles %lu\n", (unsigned long long)top->checksum, n);
    top->final();
    delete top;
    return 0;
}
