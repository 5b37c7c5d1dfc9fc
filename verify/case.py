"""One differential case: a generated design in every netlist style,
simulated by kelmora and by Icarus (on the original RTL), compared cycle by
cycle, with any mismatch classified by its cause.

    case.py SEED --out DIR [--cycles N] [--styles word,gate,asap7] ...

Writes DIR/result.json. Causes of a mismatch, tried in this order:
- port-conversion: the run with plain uint64 ports agrees;
- synthesis: Icarus on the netlist itself disagrees with the RTL;
- kelmora: Icarus on the netlist agrees with the RTL, kelmora does not.
"""

from __future__ import annotations

import argparse
import json
import sys
import time
import traceback
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import gen_design  # noqa: E402
import icarus  # noqa: E402
import kelmora_sim  # noqa: E402
import stimulus  # noqa: E402
import synth  # noqa: E402

FIRST_COMPARED = stimulus.RESET_CYCLES  # Icarus registers are x before the reset
PHASES = ("pre", "post")


def compare(meta: dict, want, got, limit: int = 5) -> tuple[int, list[dict]]:
    """Counts differing (cycle, phase, port) samples; returns some of them.
    A port of meta's `maybe_x` compares only where Icarus gives a value."""
    outs = meta["outputs"]
    maybe_x = set(meta.get("maybe_x", ()))
    skip = [o["name"] in maybe_x for o in outs]
    n, shown = 0, []
    for j in range(FIRST_COMPARED, min(len(want), len(got))):
        for ph in (0, 1):
            for k, (a, b) in enumerate(zip(want[j][ph], got[j][ph])):
                if a != b and not (a is None and skip[k]):
                    n += 1
                    if len(shown) < limit:
                        w = outs[k]["width"]
                        hexw = (w + 3) // 4
                        shown.append({
                            "cycle": j, "phase": PHASES[ph], "port": outs[k]["name"], "width": w,
                            "expected": "x" if a is None else f"{a:0{hexw}x}",
                            "got": "x" if b is None else f"{b:0{hexw}x}",
                        })
    return n, shown


def undefined(meta: dict, trace) -> list[str]:
    """Outputs that Icarus shows as x after the reset, other than maybe_x."""
    maybe_x = set(meta.get("maybe_x", ()))
    bad = set()
    for j in range(FIRST_COMPARED, len(trace)):
        for ph in (0, 1):
            for k, v in enumerate(trace[j][ph]):
                if v is None and meta["outputs"][k]["name"] not in maybe_x:
                    bad.add(meta["outputs"][k]["name"])
    return sorted(bad)


def run_kelmora(kelmora, nl: synth.Netlist, torder: Path, meta, stim, cycles, layouts, rerun):
    reset = kelmora_sim.reset_role(meta, meta["seed"])
    return kelmora_sim.simulate(kelmora, nl.json_path, torder, meta, stim, cycles, layouts, rerun,
                                reset)


def classify(kelmora, wd: Path, nl: synth.Netlist, meta, stim, cycles, layouts, rtl, res: dict):
    if any(lay != kelmora_sim.Layout.plain(lay.elems * lay.elem_bits) for lay in layouts.values()):
        plain = kelmora_sim.choose_layouts(meta, 0, plain=True)
        tr, _ = run_kelmora(kelmora, nl, nl.torder_path, meta, stim, cycles, plain, 0)
        if compare(meta, rtl, tr)[0] == 0:
            return "port-conversion"
    nltr = icarus.run(wd, synth.sim_sources(nl), meta, cycles, nl.style)
    n_nl, shown = compare(meta, rtl, nltr)
    res["netlist_vs_rtl"] = n_nl
    if n_nl:
        res["netlist_mismatches"] = shown
        return "synthesis"
    return "kelmora"


def run_style(kelmora, wd: Path, style: str, seed: int, meta, stim, cycles, rtl, args) -> dict:
    res: dict = {"style": style}
    t0 = time.time()
    try:
        nl = synth.synthesize(wd, style, seed, timeout=args.yosys_timeout)
    except synth.FlowError as e:
        res.update(status="flow-error", error=str(e)[-1500:])
        return res
    res["cells"] = sum(nl.cells.values())
    res["cell_types"] = dict(nl.cells)
    res["synth_s"] = round(time.time() - t0, 2)
    if args.netcheck or kelmora is None:
        nltr = icarus.run(wd, synth.sim_sources(nl), meta, cycles, style)
        res["netlist_vs_rtl"] = compare(meta, rtl, nltr)[0]
    if kelmora is None:
        res["status"] = "netlist-only"
        return res
    layouts = kelmora_sim.choose_layouts(meta, seed, plain=args.plain_ports)
    res["port_layouts"] = sum(1 for lay in layouts.values() if lay.dtype != "uint64" or lay.elems != 1)
    res["reset_port"] = "{}/{}".format(*kelmora_sim.reset_role(meta, seed))
    t0 = time.time()
    try:
        tr, again = run_kelmora(kelmora, nl, nl.torder_path, meta, stim, cycles, layouts, args.rerun)
    except BaseException as e:  # kelmora's internal failures derive from BaseException
        if isinstance(e, KeyboardInterrupt):
            raise
        res.update(status="kelmora-error", error=f"{type(e).__name__}: {e}"[:1500])
        return res
    res["kelmora_s"] = round(time.time() - t0, 2)
    n, shown = compare(meta, rtl, tr)
    n2, shown2 = compare(meta, rtl[: len(again)], again)
    res["mismatches"] = n
    res["mismatches_after_reset"] = n2
    if n == 0 and n2 == 0:
        res["status"] = "pass"
        return res
    res["status"] = "mismatch"
    res["first"] = shown or shown2
    if n == 0:
        res["cause"] = "kelmora-reset"  # only the run after reset() differs
        return res
    try:
        res["cause"] = classify(kelmora, wd, nl, meta, stim, cycles, layouts, rtl, res)
    except BaseException as e:
        if isinstance(e, KeyboardInterrupt):
            raise
        res["cause"] = "unclassified"
        res["classify_error"] = f"{type(e).__name__}: {e}"[:1500]
    return res


def run_case(seed: int, wd: Path, args) -> dict:
    wd.mkdir(parents=True, exist_ok=True)
    kelmora = None
    if not args.no_kelmora:
        import kelmora  # noqa: F401  (the module under test)
    meta = gen_design.write_design(seed, wd, args.profile, **gen_design.options_of(args))
    cycles = args.cycles
    stim = stimulus.make_stimulus(meta, cycles, seed)
    icarus.write_stimulus(wd, stim)
    out = {"seed": seed, "cycles": cycles, "features": meta["features"], "styles": []}
    rtl = icarus.run(wd, [wd / f"{meta['top']}.v"], meta, cycles, "rtl")
    bad = undefined(meta, rtl)
    if bad:
        out["rtl_undefined"] = bad  # a generator fault: the comparison would be void
        return out
    for style in args.styles:
        out["styles"].append(run_style(kelmora, wd, style, seed, meta, stim, cycles, rtl, args))
    return out


def main() -> None:
    ap = argparse.ArgumentParser(description="one differential-testing case")
    ap.add_argument("seed", type=int)
    ap.add_argument("--out", type=Path, required=True)
    ap.add_argument("--cycles", type=int, default=2000)
    ap.add_argument("--styles", default=",".join(synth.STYLES))
    ap.add_argument("--profile", default="default", choices=sorted(gen_design.PROFILES))
    gen_design.add_options(ap)
    ap.add_argument("--rerun", type=int, default=200, help="cycles replayed after reset()")
    ap.add_argument("--plain-ports", action="store_true", help="uint64 arrays for every port")
    ap.add_argument("--netcheck", action="store_true", help="also run Icarus on every netlist")
    ap.add_argument("--no-kelmora", action="store_true", help="check the flows only")
    ap.add_argument("--yosys-timeout", type=float, default=600.0)
    args = ap.parse_args()
    args.styles = [s for s in args.styles.split(",") if s]
    args.out.mkdir(parents=True, exist_ok=True)
    try:
        result = run_case(args.seed, args.out, args)
    except Exception:
        result = {"seed": args.seed, "error": traceback.format_exc()[-3000:]}
    (args.out / "result.json").write_text(json.dumps(result, indent=1))


if __name__ == "__main__":
    main()
