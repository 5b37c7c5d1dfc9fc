"""Independent designs simulated in threads of one process.

N copies of one design (mac32.gate of the shared reference designs by
default), each driven by its own thread with eval_clocked in chunks, for
N = 1, 2, 4, 8: total clock cycles per second, and the speed-up over one
thread against the goal of 0.8 x N up to the number of cores. The machine
may be shared: run it more than once before trusting a figure.

    PYTHONPATH=build/python .venv/bin/python bench/concurrency/bench_threads.py [--seconds S] [--design PATH.json]
"""

import argparse
import os
import pathlib
import threading
import time

import numpy as np

import kelmora

ROOT = pathlib.Path(__file__).resolve().parents[2]
DEFAULT = ROOT.parent / "shared" / "bench" / "designs" / "mac32" / "mac32.gate.json"


def load(netlist: pathlib.Path) -> kelmora.HardwareDesign:
    config = {
        "clk": kelmora.PortConfig(clock=True, polarity=1),
        "rst": kelmora.PortConfig(reset=True, polarity=1),
        "a": kelmora.PortConfig(dtype=np.uint32),
        "b": kelmora.PortConfig(dtype=np.uint32),
    }
    d = kelmora.HardwareDesign(netlist, netlist.with_suffix(".torder"), config)
    d.eval_reset_clocked(2)
    d.ports.en = 1
    d.ports.a = 0x12345678
    d.ports.b = 0x9ABCDEF1
    return d


def chunk_for(design: kelmora.HardwareDesign) -> int:
    """Cycles per call that take about 50 ms, so calls cost nothing."""
    k = 16
    while True:
        start = time.perf_counter()
        design.eval_clocked(k)
        took = time.perf_counter() - start
        if took > 0.02:
            return max(1, int(k * 0.05 / took))
        k *= 2


def run(designs, chunk: int, seconds: float) -> tuple[float, float, float]:
    """Total cycles/s, cores the process got (CPU time over wall time), and
    cycles per second of CPU time of a thread (what a thread would do with
    a core of its own: on a loaded machine the process may get far fewer
    cores than it has threads)."""
    done = [0] * len(designs)
    cpu = [0.0] * len(designs)
    go = threading.Barrier(len(designs) + 1)
    stop_at = [0.0]

    def work(i: int) -> None:
        go.wait()
        start = time.thread_time()
        while time.perf_counter() < stop_at[0]:
            designs[i].eval_clocked(chunk)
            done[i] += chunk
        cpu[i] = time.thread_time() - start

    threads = [threading.Thread(target=work, args=(i,)) for i in range(len(designs))]
    for t in threads:
        t.start()
    stop_at[0] = time.perf_counter() + seconds
    start = time.perf_counter()
    process_start = time.process_time()
    go.wait()
    for t in threads:
        t.join()
    wall = time.perf_counter() - start
    cores = (time.process_time() - process_start) / wall
    return sum(done) / wall, cores, sum(done) / max(sum(cpu), 1e-9)


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=float, default=5.0)
    parser.add_argument("--design", type=pathlib.Path, default=DEFAULT)
    parser.add_argument("--threads", type=int, nargs="*", default=[1, 2, 4, 8])
    args = parser.parse_args()
    cores = len(os.sched_getaffinity(0))
    designs = [load(args.design) for _ in range(max(args.threads))]
    chunk = chunk_for(designs[0])
    print(f"{args.design.name}: {cores} cores, {chunk} cycles per call, {args.seconds:.0f} s per figure")
    print(f"load average before: {os.getloadavg()[0]:.1f}")
    print(f"{'threads':>7} {'cycles/s':>12} {'speed-up':>9} {'goal':>6} {'cores got':>10} {'per CPU-s':>10}")
    single = None
    for n in args.threads:
        rate, got, per_cpu = run(designs[:n], chunk, args.seconds)
        single = single or rate
        goal = 0.8 * min(n, cores)
        mark = "" if rate / single >= goal else "  (below)"
        print(f"{n:>7} {rate:>12,.0f} {rate / single:>8.2f}x {goal:>5.1f}x {got:>10.2f} {per_cpu:>10,.0f}{mark}")


if __name__ == "__main__":
    main()
