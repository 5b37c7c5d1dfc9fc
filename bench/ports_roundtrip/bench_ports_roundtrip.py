"""Port round trip: write one input port, run one clock cycle, read one output.

Runs on the example counter design and prints iterations per second for the
whole round trip and for each of its three parts alone, so a slowdown can be
traced to port writes, evaluation or port reads.

    PYTHONPATH=build/python .venv/bin/python bench/ports_roundtrip/bench_ports_roundtrip.py [iterations]
"""

import pathlib
import sys
import time

import numpy as np

import kelmora

ROOT = pathlib.Path(__file__).resolve().parents[2]
EXAMPLE = ROOT / "examples" / "counter"


def load() -> kelmora.HardwareDesign:
    config = {
        "clk": kelmora.PortConfig(clock=True, polarity=1),
        "rst": kelmora.PortConfig(reset=True, polarity=1, dtype=np.bool_),
        "en": kelmora.PortConfig(dtype=np.bool_),
        "offset": kelmora.PortConfig(dtype=np.uint8),
        "total": kelmora.PortConfig(dtype=np.uint8),
    }
    design = kelmora.HardwareDesign(EXAMPLE / "counter_top.json", EXAMPLE / "counter_top.torder", config)
    design.eval_reset_clocked(1)
    design.ports.en = True
    return design


def rate(n: int, seconds: float) -> str:
    return f"{n / seconds:>12,.0f} /s  ({seconds / n * 1e9:,.0f} ns each)"


def main() -> None:
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 300_000
    design = load()
    ports = design.ports
    eval_clocked = design.eval_clocked

    start = time.perf_counter()
    for i in range(n):
        ports.offset = i & 255
        eval_clocked(1)
        ports.total
    round_trip = time.perf_counter() - start

    start = time.perf_counter()
    for i in range(n):
        ports.offset = i & 255
    writes = time.perf_counter() - start

    start = time.perf_counter()
    for _ in range(n):
        eval_clocked(1)
    evals = time.perf_counter() - start

    start = time.perf_counter()
    for _ in range(n):
        ports.total
    reads = time.perf_counter() - start

    print(f"round trip   {rate(n, round_trip)}")
    print(f"  write      {rate(n, writes)}")
    print(f"  eval_clocked(1) {rate(n, evals)}")
    print(f"  read       {rate(n, reads)}")


if __name__ == "__main__":
    main()
