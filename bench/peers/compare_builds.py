"""Two kelmora builds side by side on the peer harnesses, runs interleaved.

Usage: compare_builds.py BASE_PYTHONPATH NEW_PYTHONPATH [--rounds N] [--min-s S]
                         [--base-threads N] [--new-threads N] [design.style ...]

Runs kelmora_run.py (a fresh process per run: build, reset, cycles) with each
build's module in turn, ROUNDS times, so that load on a shared machine hits
both alike, and prints per netlist the median cycles/s, build time and peak
RSS of each, their ratios, and the peers' figures from the last
`make bench-peers` (work/results.json): Icarus and Verilator cycles/s, and
build + 10,000 cycles against Verilator's compile + 10,000 cycles.
KELMORA_THREADS passes through to both, unless --base-threads or
--new-threads sets it for one side (the same build twice with two thread
counts compares them).
"""

import json
import os
import statistics
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
WORK = HERE / "work"


def run(pythonpath: str, harness: Path, cycles: int, min_s: float, threads: str | None) -> dict:
    env = dict(os.environ, PYTHONPATH=pythonpath)
    if threads is not None:
        env["KELMORA_THREADS"] = threads
    cmd = [sys.executable, str(HERE / "kelmora_run.py"), str(harness / "harness.json"), str(harness / "harness.torder"),
           str(cycles), str(min_s)]
    r = subprocess.run(cmd, env=env, capture_output=True, text=True)
    if r.returncode != 0:
        return {"error": (r.stderr.strip().splitlines() or ["?"])[-1][:120]}
    return json.loads(r.stdout.strip().splitlines()[-1])


def main() -> None:
    args = sys.argv[1:]
    base, new = args[0], args[1]
    rounds, min_s, want = 3, 2.0, []
    threads: dict[str, str | None] = {"base": None, "new": None}
    rest = args[2:]
    while rest:
        a = rest.pop(0)
        if a == "--rounds":
            rounds = int(rest.pop(0))
        elif a == "--min-s":
            min_s = float(rest.pop(0))
        elif a in ("--base-threads", "--new-threads"):
            threads[a[2:-8]] = rest.pop(0)
        else:
            want.append(a)
    peers = {row["key"]: row for row in json.loads((WORK / "results.json").read_text())}
    keys = want or list(peers)
    head = (f"{'netlist':<16} {'cells':>8} | {'base c/s':>10} {'new c/s':>10} {'ratio':>6}"
            f" | {'base build':>10} {'new build':>9} | {'base MB':>7} {'new MB':>7}"
            f" | {'Icarus c/s':>10} {'Verilator':>10} | {'new b+10k s':>11} {'Vl c+10k s':>10} {'x':>6}"
            f" | {'load':>5}")
    print(head)
    for key in keys:
        harness = WORK / "harness" / key
        row = peers.get(key, {})
        cycles = row.get("cycles", 200)
        got = {"base": [], "new": []}
        for _ in range(rounds):
            for name, path in (("base", base), ("new", new)):
                got[name].append(run(path, harness, cycles, min_s, threads[name]))
        med = {}
        for name, runs in got.items():
            ok = [r for r in runs if "error" not in r]
            if not ok:
                med[name] = None
                continue
            med[name] = {
                "rate": statistics.median(r["rate_cycles"] / r["rate_s"] for r in ok),
                "build": statistics.median(r["build_s"] for r in ok),
                "mb": statistics.median(r["rss_peak_kb"] for r in ok) / 1024,
            }
        b, n = med["base"], med["new"]
        if b is None or n is None:
            print(f"{key:<16} failed: {got['base'][0].get('error') or got['new'][0].get('error')}")
            continue
        ic = row.get("icarus", {}).get("rate", float("nan"))
        vl = row.get("verilator", {})
        vl_rate = vl.get("rate", float("nan"))
        vl_total = vl.get("compile_s", float("nan")) + vl.get("startup_s", 0) + 10_000 / vl_rate
        new_total = n["build"] + 10_000 / n["rate"]
        print(f"{key:<16} {row.get('cells', 0):>8,} | {b['rate']:>10.4g} {n['rate']:>10.4g}"
              f" {n['rate'] / b['rate']:>5.2f}x | {b['build']:>10.3f} {n['build']:>9.3f}"
              f" | {b['mb']:>7.0f} {n['mb']:>7.0f} | {ic:>10.4g} {vl_rate:>10.4g}"
              f" | {new_total:>11.3g} {vl_total:>10.3g} {vl_total / new_total:>5.1f}x"
              f" | {os.getloadavg()[0]:>5.1f}", flush=True)


if __name__ == "__main__":
    main()
