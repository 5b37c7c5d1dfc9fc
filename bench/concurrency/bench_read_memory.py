"""Peak memory of reading a netlist from an endless device and from a FIFO.

Each case builds a design in a child process with KELMORA_MEMORY_LIMIT set
(2 GiB by default; reads may take half of it) and reports the child's peak
resident memory above that of a child that builds a tiny design: /dev/zero
(endless: the read stops at the limit), a 1 GB FIFO stream (read whole,
then refused by the parser) and a 3 GB FIFO stream (stopped at the limit).

    PYTHONPATH=build/python .venv/bin/python bench/concurrency/bench_read_memory.py [--limit BYTES]
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import threading
import time

CHILD = """
import resource, sys, kelmora
try:
    kelmora.HardwareDesign(sys.argv[1], sys.argv[2], {})
    outcome = "built"
except Exception as e:
    outcome = f"{type(e).__name__}: {str(e)[:60]}"
print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024, outcome)
"""

TINY = {"modules": {"top": {"attributes": {"top": 1}, "ports": {"a": {"direction": "input", "bits": [2]}},
                            "netnames": {"a": {"bits": [2]}}}}}


def child(netlist: str, order: str, limit: int) -> tuple[int, str, float]:
    env = dict(os.environ, KELMORA_MEMORY_LIMIT=str(limit))
    start = time.perf_counter()
    out = subprocess.run([sys.executable, "-c", CHILD, netlist, order], env=env, capture_output=True, text=True,
                         timeout=600)
    took = time.perf_counter() - start
    peak, outcome = out.stdout.strip().split(" ", 1)
    return int(peak), outcome, took


def stream(path: str, total: int) -> threading.Thread:
    def write() -> None:
        block = b" " * (1 << 20)
        try:
            with open(path, "wb") as f:
                left = total
                while left > 0:
                    n = min(left, len(block))
                    f.write(block[:n])
                    left -= n
        except BrokenPipeError:
            pass

    t = threading.Thread(target=write, daemon=True)
    t.start()
    return t


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--limit", type=int, default=2 << 30)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        tiny, order = os.path.join(tmp, "tiny.json"), os.path.join(tmp, "tiny.torder")
        with open(tiny, "w") as f:
            json.dump(TINY, f)
        with open(order, "w") as f:
            f.write("module top\n")
        base, outcome, _ = child(tiny, order, args.limit)
        print(f"limit {args.limit / 2**30:.2f} GiB (reads up to half); "
              f"baseline child {base / 2**20:.0f} MiB ({outcome})")
        fifo = os.path.join(tmp, "stream.fifo")
        os.mkfifo(fifo)
        for name, total in (("/dev/zero", None), ("1 GB FIFO stream", 10**9), ("3 GB FIFO stream", 3 * 10**9)):
            writer = stream(fifo, total) if total else None
            peak, outcome, took = child(fifo if total else "/dev/zero", order, args.limit)
            if writer:
                writer.join(60)
            above = peak - base
            verdict = "under" if peak < args.limit else "OVER"
            print(f"{name:>17}: peak {peak / 2**20:6.0f} MiB ({above / 2**20:5.0f} MiB above baseline), "
                  f"{verdict} the limit, {took:4.1f} s: {outcome}")


if __name__ == "__main__":
    main()
