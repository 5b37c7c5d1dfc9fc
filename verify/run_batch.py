"""A batch of differential cases, run in parallel, with a summary.

    run_batch.py --count 500 --seed 1000 --cycles 2000 --jobs 8 --out verify/out/long

Each case runs in its own process (case.py) under a time limit, so that a
design kelmora never settles on costs one case, not the batch. The summary
(summary.json, summary.txt in --out) counts designs, styles, cycles and
mismatches by cause; the folders of passing cases are removed unless --keep.
Exit status 1 when any case has a mismatch, an error or a timeout.
"""

from __future__ import annotations

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import threading
import time
from collections import Counter, defaultdict
from concurrent.futures import ThreadPoolExecutor, as_completed
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import gen_design  # noqa: E402
import synth  # noqa: E402


def run_one(seed: int, args) -> dict:
    wd = args.out / f"case{seed}"
    if wd.exists():
        shutil.rmtree(wd)
    cmd = [sys.executable, str(HERE / "case.py"), str(seed), "--out", str(wd),
           "--cycles", str(args.cycles), "--styles", args.styles, "--profile", args.profile,
           "--rerun", str(args.rerun)]
    cmd += ["--plain-ports"] * args.plain_ports + ["--netcheck"] * args.netcheck
    cmd += ["--no-kelmora"] * args.no_kelmora
    cmd += ["--" + sw.replace("_", "-") for sw in gen_design.SWITCHES if getattr(args, sw)]
    t0 = time.time()
    # Own process group per case, so that a timeout or an interrupted batch
    # also ends the case's yosys and vvp children.
    p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                         start_new_session=True)
    with LIVE_LOCK:
        LIVE.add(p)
    try:
        out, err = p.communicate(timeout=args.timeout)
        res_path = wd / "result.json"
        if res_path.exists():
            res = json.loads(res_path.read_text())
            if p.returncode != 0:  # e.g. a crash while the interpreter shut down
                res["error"] = f"case exited {p.returncode} after its result:\n" + (err or out)[-3000:]
        else:
            res = {"seed": seed, "error": f"case exited {p.returncode} without a result:\n"
                   + (err or out)[-3000:]}
    except subprocess.TimeoutExpired:
        _kill_group(p)
        res = {"seed": seed, "timeout": args.timeout}
    except BaseException:
        _kill_group(p)
        raise
    finally:
        with LIVE_LOCK:
            LIVE.discard(p)
    res["wall_s"] = round(time.time() - t0, 1)
    if not args.keep and case_ok(res) and wd.exists():
        shutil.rmtree(wd)
    return res


LIVE: set[subprocess.Popen] = set()
LIVE_LOCK = threading.Lock()


def _kill_group(p: subprocess.Popen) -> None:
    try:
        os.killpg(p.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def case_ok(res: dict) -> bool:
    if "error" in res or "timeout" in res or "rtl_undefined" in res:
        return False
    return all(s.get("status") in ("pass", "netlist-only") and not s.get("netlist_vs_rtl")
               for s in res["styles"])


def summarize(results: list[dict], args) -> tuple[dict, str]:
    by_style: dict[str, Counter] = defaultdict(Counter)
    causes: Counter = Counter()
    cell_use: dict[str, Counter] = defaultdict(Counter)
    problems = []
    sim_cycles = 0
    kel_time = 0.0
    for r in results:
        if "error" in r or "timeout" in r or "rtl_undefined" in r:
            problems.append(r)
            by_style["(case)"]["error" if "error" in r else
                               "timeout" if "timeout" in r else "rtl-undefined"] += 1
            continue
        for s in r["styles"]:
            st = s["style"]
            status = s["status"]
            by_style[st][status] += 1
            for t, n in s.get("cell_types", {}).items():
                cell_use[st][t] += n
            if s.get("netlist_vs_rtl"):
                by_style[st]["netlist-differs-from-rtl"] += 1
            if status in ("pass", "mismatch"):
                sim_cycles += r["cycles"]
                kel_time += s.get("kelmora_s", 0.0)
            if status == "mismatch":
                causes[f"{st}/{s['cause']}"] += 1
            if status not in ("pass", "netlist-only") or s.get("netlist_vs_rtl"):
                problems.append({"seed": r["seed"], **{k: v for k, v in s.items() if k != "cell_types"}})
    unused = {st: sorted(synth.ALLOWED[st] - set(cell_use[st])) for st in synth.STYLES if st in cell_use}
    summary = {
        "designs": len(results),
        "generator_options": gen_design.options_of(args),
        "cycles_per_design": args.cycles,
        "styles": {k: dict(v) for k, v in by_style.items()},
        "simulated_style_runs": sum(by_style[s]["pass"] + by_style[s]["mismatch"] for s in synth.STYLES),
        "simulated_cycles": sim_cycles,
        "kelmora_seconds": round(kel_time, 1),
        "mismatch_causes": dict(causes),
        "cell_types_used": {k: len(v) for k, v in cell_use.items()},
        "cell_types_never_used": unused,
        "problems": problems,
    }
    lines = [f"designs: {summary['designs']}, cycles per design: {args.cycles}, "
             f"generator switches: {summary['generator_options'] or 'none'}",
             f"style runs simulated by kelmora: {summary['simulated_style_runs']} "
             f"({sim_cycles} cycles, {kel_time:.0f} s in kelmora)"]
    for st, c in sorted(by_style.items()):
        lines.append(f"  {st}: " + ", ".join(f"{k} {v}" for k, v in sorted(c.items())))
    lines.append("mismatches by cause: " + (", ".join(f"{k} {v}" for k, v in sorted(causes.items())) or "none"))
    for st, names in unused.items():
        used = summary["cell_types_used"].get(st, 0)
        lines.append(f"{st} cell types used: {used} of {len(synth.ALLOWED[st])}"
                     + (f"; never: {' '.join(names)}" if names and len(names) <= 40 else
                        f"; {len(names)} never used" if names else ""))
    for p in problems[:40]:
        lines.append("PROBLEM " + json.dumps(p)[:600])
    return summary, "\n".join(lines) + "\n"


def parse_args(argv=None):
    ap = argparse.ArgumentParser(description="batch of differential cases (kelmora vs Icarus)")
    ap.add_argument("--count", type=int, default=20)
    ap.add_argument("--seed", type=int, default=1, help="first seed; cases use seed..seed+count-1")
    ap.add_argument("--cycles", type=int, default=2000)
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 4)
    ap.add_argument("--styles", default=",".join(synth.STYLES))
    ap.add_argument("--profile", default="default")
    ap.add_argument("--rerun", type=int, default=200)
    ap.add_argument("--timeout", type=float, default=1800.0, help="seconds per case")
    ap.add_argument("--out", type=Path, default=HERE.parent / "build" / "verify-batch")
    ap.add_argument("--keep", action="store_true", help="keep the folders of passing cases")
    ap.add_argument("--plain-ports", action="store_true")
    ap.add_argument("--netcheck", action="store_true", help="also run Icarus on every netlist")
    ap.add_argument("--no-kelmora", action="store_true", help="check generator and flows only")
    ap.add_argument("--quiet", action="store_true")
    gen_design.add_options(ap)
    return ap.parse_args(argv)


def main(argv=None) -> int:
    args = parse_args(argv)
    args.out = args.out.resolve()
    args.out.mkdir(parents=True, exist_ok=True)
    seeds = range(args.seed, args.seed + args.count)
    results = []
    t0 = time.time()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    with ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futs = {pool.submit(run_one, s, args): s for s in seeds}
        try:
            for i, f in enumerate(as_completed(futs), 1):
                r = f.result()
                results.append(r)
                if not args.quiet:
                    ok = "ok" if case_ok(r) else "PROBLEM"
                    print(f"[{i}/{len(futs)}] seed {r['seed']}: {ok} ({r['wall_s']} s)", flush=True)
        except BaseException:
            for f in futs:
                f.cancel()
            with LIVE_LOCK:
                for p in list(LIVE):
                    _kill_group(p)
            raise
    results.sort(key=lambda r: r["seed"])
    summary, text = summarize(results, args)
    summary["wall_seconds"] = round(time.time() - t0, 1)
    text += f"wall time: {summary['wall_seconds']} s with {args.jobs} jobs\n"
    (args.out / "summary.json").write_text(json.dumps(summary, indent=1))
    (args.out / "results.json").write_text(json.dumps(results, indent=1))
    (args.out / "summary.txt").write_text(text)
    print(text, end="")
    return 0 if all(case_ok(r) for r in results) else 1


if __name__ == "__main__":
    sys.exit(main())
