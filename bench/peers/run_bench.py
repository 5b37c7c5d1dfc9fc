"""kelmora side by side with Icarus Verilog and Verilator.

For every design and netlist style: build the harness, run the same number
of cycles after the same reset in all three simulators, compare checksums,
and time them. Prints a table and writes work/results.md (and results.json).

Environment:
  BENCH_QUICK=1       fewer cycles, shorter timing runs, no pe_grid
  BENCH_DESIGNS=a,b   only these designs (names or name.style)
  BENCH_FRESH=1       rebuild the peers' binaries (compile times re-measured)
  BENCH_VL_JOBS=n     parallel C++ jobs of the Verilator build (default: all cores)
  BENCH_NO_PEERS=1    kelmora only (the peer columns stay empty)
"""

import json
import os
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import netlist_graph  # noqa: E402
import peers  # noqa: E402
from designs_table import DESIGNS, WORD_CYCLE_FACTOR, WORK  # noqa: E402
from harness import Harness, prepare  # noqa: E402

QUICK = os.environ.get("BENCH_QUICK") == "1"
MIN_S = 0.3 if QUICK else 2.0
TEN_K = 10_000


def log(msg: str) -> None:
    print(msg, file=sys.stderr, flush=True)


def selected() -> list[tuple]:
    want = [w for w in os.environ.get("BENCH_DESIGNS", "").split(",") if w]
    out = []
    for d in DESIGNS:
        for s in d.styles:
            key = f"{d.name}.{s}"
            if want:
                if d.name in want or key in want:
                    out.append((d, s))
            elif not (QUICK and d.name == "pe_grid"):
                out.append((d, s))
    return out


def cycles_for(d, style: str) -> int:
    n = d.cycles * (WORD_CYCLE_FACTOR if style == "word" else 1)
    return max(20, n // 10) if QUICK else n


def run_kelmora(h: Harness, torder: Path, cycles: int, min_s: float) -> dict:
    cmd = [sys.executable, str(HERE / "kelmora_run.py"), str(h.json), str(torder), str(cycles), str(min_s)]
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if r.returncode != 0:
        tail = (r.stderr or r.stdout).strip().splitlines()[-1:] or ["?"]
        return {"error": tail[0][:200]}
    return json.loads(r.stdout.strip().splitlines()[-1])


def kelmora_available() -> str | None:
    r = subprocess.run([sys.executable, "-c", "import kelmora"], capture_output=True, text=True)
    return None if r.returncode == 0 else (r.stderr.strip().splitlines() or ["import failed"])[-1]


def depth_of(h: Harness) -> int:
    cache = h.dir / "depth.json"
    stamp = h.json.stat().st_mtime
    if cache.exists():
        info = json.loads(cache.read_text())
        if info.get("mtime") == stamp:
            return info["depth"]
    depth = netlist_graph.logic_depth(netlist_graph.load(h.json))
    cache.write_text(json.dumps({"mtime": stamp, "depth": depth}))
    return depth


def bench_one(d, style: str, k_missing: str | None) -> dict:
    t0 = time.perf_counter()
    h = prepare(d, style)
    row = {"key": h.key, "cells": h.cells, "dut_cells": h.dut_cells, "depth": depth_of(h),
           "cycles": cycles_for(d, style), "prepare_s": time.perf_counter() - t0}
    n = row["cycles"]
    log(f"[{h.key}] {h.cells} cells, depth {row['depth']}, {n} cycles")
    if os.environ.get("BENCH_NO_PEERS") != "1":
        for name, fn in (("icarus", peers.icarus), ("verilator", peers.verilator)):
            try:
                row[name] = vars(fn(h, n, MIN_S))
                log(f"[{h.key}] {name}: {row[name]['checksum']} {row[name]['rate']:.4g} cycles/s")
            except Exception as e:  # a failing peer must not hide the others
                row[name] = {"error": str(e).splitlines()[0][:200]}
                log(f"[{h.key}] {name}: {row[name]['error']}")
    if k_missing:
        row["kelmora"] = {"error": f"not importable: {k_missing}"}
    else:
        row["kelmora"] = run_kelmora(h, h.torder, n, MIN_S)
        log(f"[{h.key}] kelmora: {row['kelmora'].get('checksum', row['kelmora'].get('error'))}")
    judge(h, row)
    return row


def judge(h: Harness, row: dict) -> None:
    ic = row.get("icarus", {}).get("checksum")
    vl = row.get("verilator", {}).get("checksum")
    k = row.get("kelmora", {}).get("checksum")
    notes = []
    ref = ic or vl
    if ic and vl and ic != vl:
        # Tell a miscompiling optimiser from a harness fault.
        try:
            row["verilator_O0"] = peers.verilator_checksum(h, row["cycles"], "-O0")
        except Exception as e:
            row["verilator_O0"] = f"failed: {str(e).splitlines()[0][:100]}"
        if row["verilator_O0"] == ic:
            notes.append("Verilator -O3 differs, -O0 agrees with Icarus")
        else:
            notes.append("PEERS DISAGREE")
    if not k:
        err = row.get("kelmora", {}).get("error", "no result")
        notes.insert(0, f"kelmora stops ({err.split(': ', 1)[-1]})")
    elif not ref or k == ref:
        notes.insert(0, "agree" if ref else "kelmora only")
    else:
        notes.insert(0, "MISMATCH")
    row["verdict"] = "; ".join(notes)
    log(f"[{h.key}] {row['verdict']}")


def fmt_rate(x) -> str:
    if x is None:
        return "-"
    if x >= 1e6:
        return f"{x / 1e6:.3g}M"
    if x >= 1e3:
        return f"{x / 1e3:.3g}k"
    return f"{x:.3g}"


def fmt_s(x) -> str:
    return "-" if x is None else (f"{x:.3g}" if x < 100 else f"{x:.0f}")


def table(rows: list[dict]) -> str:
    head = ["netlist", "cells", "depth", "cycles", "checksums", "kelmora c/s", "Icarus c/s",
            "Verilator c/s", "kelmora build s", "Verilator compile s", "Icarus compile s", "kelmora peak MB",
            "kelmora build+10k s", "Verilator compile+10k s"]
    out = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    for r in rows:
        k, ic, vl = r.get("kelmora", {}), r.get("icarus", {}), r.get("verilator", {})
        k_rate = k["rate_cycles"] / k["rate_s"] if k.get("rate_s") else None
        peak = (f"{k['rss_peak_kb'] / 1024:.0f} (+{(k['rss_peak_kb'] - k['rss_base_kb']) / 1024:.0f})"
                if "rss_peak_kb" in k else "-")
        k10 = k["build_s"] + TEN_K / k_rate if k_rate else None
        v10 = (vl["compile_s"] + vl["startup_s"] + TEN_K / vl["rate"]) if vl.get("rate") else None
        vcomp = fmt_s(vl.get("compile_s")) + (" (cached)" if vl.get("compile_reused") else "")
        out.append("| " + " | ".join([
            r["key"], f"{r['cells']:,}", str(r["depth"]), f"{r['cycles']:,}", r.get("verdict", "-"),
            fmt_rate(k_rate), fmt_rate(ic.get("rate")), fmt_rate(vl.get("rate")),
            fmt_s(k.get("build_s")), vcomp, fmt_s(ic.get("compile_s")), peak, fmt_s(k10), fmt_s(v10)]) + " |")
    return "\n".join(out)


def notes(rows: list[dict]) -> str:
    jobs = peers.verilator_jobs()
    lines = [
        "",
        f"Mode: {'quick' if QUICK else 'full'}; timing runs last at least {MIN_S} s. "
        f"Verilator {' '.join(peers.VERILATOR_FLAGS)}, C++ built with -j {jobs}.",
        "cells: the flattened harness (stimulus + checksum + DUT); depth: longest chain of "
        "combinational cells, a bound on the passes of one settle after a clock edge.",
        "Peers' c/s exclude process start-up (a 0-cycle run); kelmora's time only eval_clocked. "
        "kelmora peak MB: the whole Python process (in brackets: above its size before the build). "
        "Compile times marked cached were measured when the cached build was made.",
        "build+10k: kelmora build from JSON, Verilator compile + start-up, each plus 10,000 cycles "
        "at the measured rate.",
    ]
    for r in rows:
        for s in ("kelmora", "icarus", "verilator"):
            if "error" in r.get(s, {}):
                lines.append(f"- {r['key']} {s}: {r[s]['error']}")
        if "verilator_O0" in r:
            parts = [f"{s} {r[s].get('checksum')}" for s in ("kelmora", "icarus", "verilator") if s in r]
            parts.append(f"Verilator -O0 {r['verilator_O0']}")
            lines.append(f"- {r['key']}: " + ", ".join(parts))
    return "\n".join(lines) + "\n"


def main() -> int:
    WORK.mkdir(parents=True, exist_ok=True)
    missing = kelmora_available()
    if missing:
        log(f"kelmora is not importable ({missing}); peers only")
    rows = []
    for d, style in selected():
        try:
            rows.append(bench_one(d, style, missing))
        except Exception as e:
            log(f"[{d.name}.{style}] failed: {e}")
            rows.append({"key": f"{d.name}.{style}", "cells": 0, "depth": 0, "cycles": 0,
                         "verdict": f"failed: {str(e).splitlines()[0][:120]}"})
    text = table(rows) + "\n" + notes(rows)
    print(text)
    (WORK / "results.md").write_text("# kelmora vs Icarus Verilog vs Verilator\n\n" + text)
    (WORK / "results.json").write_text(json.dumps(rows, indent=1))
    bad = [r["key"] for r in rows if any(w in r.get("verdict", "") for w in ("MISMATCH", "DISAGREE"))]
    if bad:
        log(f"checksum mismatch: {', '.join(bad)}")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
