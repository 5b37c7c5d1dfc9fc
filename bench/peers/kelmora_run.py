"""Runs one harness netlist in kelmora, in its own process, and prints JSON.

Usage: kelmora_run.py NETLIST.json ORDER.torder CYCLES [MIN_SECONDS]

Builds the design, loads the seeds with one reset cycle, runs CYCLES cycles
(checksum), then, when that took less than MIN_SECONDS, more cycles in one
call to measure throughput. The cycle loop runs inside kelmora.
"""

import json
import resource
import sys
import time

import numpy

import kelmora


def maxrss_kb() -> int:
    """Peak RSS of this process image. ru_maxrss would also count the parent's
    size at fork, which Linux carries across exec."""
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss


def main() -> None:
    netlist, torder, cycles = sys.argv[1], sys.argv[2], int(sys.argv[3])
    min_s = float(sys.argv[4]) if len(sys.argv) > 4 else 0.0
    base_kb = maxrss_kb()
    config = {
        "clk": kelmora.PortConfig(clock=True, polarity=1),
        "rst": kelmora.PortConfig(reset=True, polarity=1),
        "checksum": kelmora.PortConfig(dtype=numpy.uint64),
    }
    t0 = time.perf_counter()
    d = kelmora.HardwareDesign(netlist, torder, config)
    t1 = time.perf_counter()
    build_kb = maxrss_kb()
    d.eval_reset_clocked(1)
    t2 = time.perf_counter()
    d.eval_clocked(cycles)
    t3 = time.perf_counter()
    checksum = int(d.ports.checksum[0])
    out = {
        "build_s": t1 - t0,
        "reset_s": t2 - t1,
        "cycles": cycles,
        "run_s": t3 - t2,
        "checksum": f"{checksum:016x}",
    }
    # Throughput from the longer of the checksum run and one extra run.
    rate_cycles, rate_s = cycles, t3 - t2
    if rate_s < min_s:
        per = max(rate_s, 1e-6) / max(cycles, 1)
        extra = max(cycles, min(int(min_s / per * 1.2), 50_000_000))
        t4 = time.perf_counter()
        d.eval_clocked(extra)
        rate_cycles, rate_s = extra, time.perf_counter() - t4
    out["rate_cycles"] = rate_cycles
    out["rate_s"] = rate_s
    out["rss_base_kb"] = base_kb
    out["rss_build_kb"] = build_kb
    out["rss_peak_kb"] = maxrss_kb()
    print(json.dumps(out))


if __name__ == "__main__":
    main()
