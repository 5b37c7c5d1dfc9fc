"""eval() of a chain of N inverters listed in Yosys' torder order (drivers
first, so the pass meets readers before drivers and a settle needs one pass
per stage): build time, the first settle's, and the settle's after flipping
its input.

Usage: chain_bench.py N [N ...]   (with the kelmora to measure on PYTHONPATH)
Prints one JSON line per N: n, build_s, first_eval_s (the settle after
build, from every net at 0), eval_s (the settle after the flip), value_ok.
"""

import json
import os
import sys
import tempfile
import time

import kelmora


def write_chain(n: int, folder: str) -> tuple[str, str]:
    # Net 2 is the input, net k + 3 the output of stage k.
    cells = {f"s{k}": {"type": "$_NOT_", "connections": {"A": [k + 2], "Y": [k + 3]}} for k in range(n)}
    module = {
        "attributes": {"top": "00000000000000000000000000000001"},
        "ports": {"a": {"direction": "input", "bits": [2]}, "y": {"direction": "output", "bits": [n + 2]}},
        "cells": cells,
        "netnames": {"a": {"bits": [2]}, "y": {"bits": [n + 2]}},
    }
    netlist = os.path.join(folder, "chain.json")
    order = os.path.join(folder, "chain.torder")
    with open(netlist, "w") as f:
        json.dump({"modules": {"chain": module}}, f)
    with open(order, "w") as f:
        f.write("module chain\n")
        f.writelines(f"  cell s{k}\n" for k in (range(n - 1, -1, -1) if os.environ.get("CHAIN_REVERSED") else range(n)))
    return netlist, order


def main() -> None:
    for n in map(int, sys.argv[1:]):
        with tempfile.TemporaryDirectory() as folder:
            netlist, order = write_chain(n, folder)
            t0 = time.perf_counter()
            d = kelmora.HardwareDesign(netlist, order, {})
            t1 = time.perf_counter()
            d.eval()
            t2 = time.perf_counter()
            d.ports.a = 1
            t3 = time.perf_counter()
            d.eval()
            t4 = time.perf_counter()
            ok = int(d.ports.y[0]) == (0 if n % 2 else 1)
            print(json.dumps({"n": n, "build_s": t1 - t0, "first_eval_s": t2 - t1, "eval_s": t4 - t3, "value_ok": ok}),
                  flush=True)


if __name__ == "__main__":
    main()
