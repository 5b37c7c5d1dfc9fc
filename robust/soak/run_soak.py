"""Soak run: millions of clock cycles of a ~10,000-cell gate-level design,
with port writes and reads every cycle, checked against a Python model of
the design, while resident memory is sampled. Exits 1 when memory grows or
an output differs from the model.

    run_soak.py [--cycles N] [--active-every K] [--samples S] [--out DIR]

The design (soak_core.v) is synthesized into DIR on first use, by the gate
flow of flows/synth (Yosys).
Its datapath moves in one cycle of every K (random operands, `en` set);
the other cycles rewrite the same operands and only the counter moves."""

import argparse
import json
import os
import random
import subprocess
import sys
import time
from pathlib import Path

import numpy as np

import kelmora

HERE = Path(__file__).resolve().parent
FLOWS = HERE.parents[1] / "flows"
M32 = 0xFFFFFFFF


def rss_mib():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") / 2**20


def synthesize(out_dir):
    """soak_core.json/.torder in out_dir, remade when the Verilog or the flow is newer."""
    net, order = out_dir / "soak_core.json", out_dir / "soak_core.torder"
    src = HERE / "soak_core.v"
    inputs = (src, FLOWS / "synth", FLOWS / "gate.ys")
    if net.exists() and order.exists() and net.stat().st_mtime >= max(f.stat().st_mtime for f in inputs):
        return net, order
    subprocess.run([str(FLOWS / "synth"), "gate", "soak_core", str(out_dir), str(src)], check=True)
    return net, order


def cell_count(net_path):
    with open(net_path) as f:
        return len(json.load(f)["modules"]["soak_core"]["cells"])


class Model:
    """soak_core.v, register by register."""

    def __init__(self):
        self.acc, self.crc, self.lfsr, self.hold, self.count = 0, M32, 1, 0, 0

    def clock(self, a, b, mode, en):
        if en:
            acc, crc, lfsr, hold = self.acc, self.crc, self.lfsr, self.hold
            prod = (a * b) & M32
            swapped = ((b & 0xFFFF) << 16) | (b >> 16)
            prod2 = ((acc * swapped) & M32) ^ hold
            prod3 = ((a ^ crc) * ((b + lfsr) & M32)) & M32
            amount = (b ^ lfsr) & 31
            rot = ((acc << amount) | (acc >> (32 - amount))) & M32
            if mode == 0:
                new_acc = acc + prod
            elif mode == 1:
                new_acc = acc ^ rot
            elif mode == 2:
                new_acc = acc - (a ^ lfsr)
            else:
                new_acc = prod2 + rot
            r, d = crc, a ^ acc
            for i in range(32):
                r = (r >> 1) ^ 0xEDB88320 if (r ^ (d >> i)) & 1 else r >> 1
            feedback = ((lfsr >> 31) ^ (lfsr >> 21) ^ (lfsr >> 1) ^ lfsr) & 1
            self.acc = new_acc & M32
            self.crc = r
            self.lfsr = ((lfsr << 1) & M32) | feedback
            self.hold = prod ^ prod3 ^ ((self.count << 16) | self.count)
        self.count = (self.count + 1) & 0xFFFF

    def outputs(self):
        return self.acc ^ self.lfsr, self.crc, self.count


def build(net, order):
    pc = kelmora.PortConfig
    config = {
        "clk": pc(clock=True, polarity=1),
        "rst": pc(reset=True, polarity=1),
        "a": pc(dtype=np.uint32),
        "b": pc(dtype=np.uint32),
        "mode": pc(dtype=np.uint8),
        "en": pc(dtype=np.bool_),
        "y": pc(dtype=np.uint32),
        "crc": pc(dtype=np.uint32),
        "cnt": pc(dtype=np.uint16),
    }
    return kelmora.HardwareDesign(str(net), str(order), config)


def soak(design, cycles, active_every, samples, seed, log):
    rng = random.Random(seed)
    model = Model()
    design.eval_reset_clocked(2)
    p = design.ports
    a = b = mode = 0
    every = max(1, cycles // samples)
    trace = []
    start = time.monotonic()
    for i in range(cycles):
        en = i % active_every == 0
        if en:
            a, b, mode = rng.getrandbits(32), rng.getrandbits(32), rng.randrange(4)
        p.a = a
        p.b = b
        p.mode = mode
        p.en = en
        design.eval_clocked()
        model.clock(a, b, mode, en)
        got = (int(p.y[0]), int(p.crc[0]), int(p.cnt[0]))
        if got != model.outputs():
            raise AssertionError(f"cycle {i}: outputs {got} differ from the model's {model.outputs()}")
        if i % every == 0 or i == cycles - 1:
            elapsed = time.monotonic() - start
            trace.append((i + 1, rss_mib(), elapsed))
            print(f"cycle {i + 1:>10}  rss {trace[-1][1]:8.1f} MiB  {elapsed:8.1f} s  "
                  f"{(i + 1) / max(elapsed, 1e-9):8.0f} cycles/s", file=log, flush=True)
    return trace


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--cycles", type=int, default=10_000_000)
    ap.add_argument("--active-every", type=int, default=8)
    ap.add_argument("--samples", type=int, default=100)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--out", type=Path, default=Path("build-robust/soak"))
    ap.add_argument("--max-growth-mib", type=float, default=4.0,
                    help="allowed growth of resident memory after the first tenth of the run")
    args = ap.parse_args(argv)

    net, order = synthesize(args.out)
    cells = cell_count(net)
    before = rss_mib()
    t0 = time.monotonic()
    design = build(net, order)
    print(f"soak: {cells} cells, built in {time.monotonic() - t0:.2f} s, rss {before:.1f} -> {rss_mib():.1f} MiB; "
          f"{args.cycles} cycles, datapath active every {args.active_every}", flush=True)
    trace = soak(design, args.cycles, args.active_every, args.samples, args.seed, sys.stdout)
    # Growth is judged after the first tenth: allocator pools and the
    # scheduler's queues reach their working size early.
    settled = [t for t in trace if t[0] >= args.cycles // 10] or trace
    base = settled[0][1]
    peak = max(t[1] for t in settled)
    total = trace[-1][2]
    summary = {
        "cells": cells,
        "cycles": args.cycles,
        "seconds": round(total, 1),
        "cycles_per_second": round(args.cycles / max(total, 1e-9)),
        "rss_first_mib": round(trace[0][1], 1),
        "rss_at_tenth_mib": round(base, 1),
        "rss_peak_after_tenth_mib": round(peak, 1),
        "rss_last_mib": round(trace[-1][1], 1),
    }
    print("soak summary: " + json.dumps(summary), flush=True)
    if peak - base > args.max_growth_mib:
        print(f"soak: resident memory grew by {peak - base:.1f} MiB", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
