"""Every word-level cell kind at random widths against Icarus Verilog.

One netlist per seed instantiates Yosys' own word-level cells (every one of
the 30 kinds, then random ones) with random widths 1-300 and signedness, each
on its own input and output ports. kelmora simulates the netlist Yosys reads
back; Icarus runs the same cells on Yosys' cell library (simlib.v), except
`$bmux`, whose simlib model in Yosys 0.23 is wrong for one select bit and
more than one output bit, so Icarus runs Yosys' `write_verilog` rendering
of it. Bits that the reference leaves x (a divisor of 0, several `$pmux`
select bits, a flip-flop before its first capture) are not compared. Icarus
11 divides some wide numbers wrongly (unsigned, by 1: 2^200 - 1 / 1 gives
0); where its `$div`/`$mod` result differs from integer arithmetic and
kelmora's agrees with it, the sample is counted apart, as explained.

    PYTHONPATH=build/python .venv/bin/python verify/word_sweep.py [--seeds 1-50] [--cells 40] [--out DIR]
"""

from __future__ import annotations

import argparse
import random
import sys
import tempfile
from collections import Counter
from concurrent.futures import ProcessPoolExecutor
from dataclasses import dataclass, field
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import icarus  # noqa: E402
import kelmora_sim  # noqa: E402
import stimulus  # noqa: E402
import synth  # noqa: E402

ARITH = "$add $sub $mul $div $mod $eq $ne $lt $le $gt $ge $and $or $xor $logic_and $logic_or".split()
UNARY = "$neg $not $pos $reduce_and $reduce_or $reduce_bool $logic_not".split()
KINDS = ARITH + UNARY + "$shl $shr $mux $bmux $pmux $dff $adffe $aldff".split()
assert len(set(KINDS)) == 31  # the 30 kinds, $reduce_bool sharing $reduce_or's
CYCLES = 48
FIRST_COMPARED = stimulus.RESET_CYCLES  # Icarus' flip-flops start at x


@dataclass
class Cell:
    kind: str
    params: dict[str, int]
    ins: dict[str, int]  # pin -> width, in port order
    y: int  # output width
    bias: dict[str, str] = field(default_factory=dict)  # pin -> how its values are chosen

    def describe(self) -> str:
        p = " ".join(f"{k}={v}" for k, v in self.params.items() if k != "ARST_VALUE")
        return f"{self.kind} {p}"


def _width(rng: random.Random) -> int:
    r = rng.random()
    if r < 0.3:  # around the native word edges
        return rng.choice([1, 2, 31, 32, 33, 63, 64, 65, 127, 128, 129])
    return rng.randint(1, 300)


def make_cell(rng: random.Random, kind: str) -> Cell:
    s = int(rng.random() < 0.5)
    if kind in ARITH:
        a, b, y = _width(rng), _width(rng), _width(rng)
        if kind in ("$eq", "$ne", "$lt", "$le", "$gt", "$ge", "$logic_and", "$logic_or") and rng.random() < 0.6:
            y = 1
        bias = {"B": "divisor"} if kind in ("$div", "$mod") else {}
        return Cell(kind, {"A_SIGNED": s, "B_SIGNED": s, "A_WIDTH": a, "B_WIDTH": b, "Y_WIDTH": y},
                    {"A": a, "B": b}, y, bias)
    if kind in UNARY:
        a = _width(rng)
        y = _width(rng) if kind in ("$neg", "$not", "$pos") or rng.random() < 0.3 else 1
        return Cell(kind, {"A_SIGNED": s, "A_WIDTH": a, "Y_WIDTH": y}, {"A": a}, y)
    if kind in ("$shl", "$shr"):
        a, y = _width(rng), _width(rng)
        r = rng.random()
        b = rng.randint(1, 9) if r < 0.8 else (rng.choice([64, 65, 70]) if r < 0.9 else _width(rng))
        return Cell(kind, {"A_SIGNED": s, "B_SIGNED": 0, "A_WIDTH": a, "B_WIDTH": b,
                           "Y_WIDTH": y}, {"A": a, "B": b}, y, {"B": "amount"})
    if kind == "$mux":
        w = _width(rng)
        return Cell(kind, {"WIDTH": w}, {"A": w, "B": w, "S": 1}, w)
    if kind == "$bmux":
        w = rng.choice([1, 1, 2, 3, 8, 33, 64, 65, 100])
        sw = rng.randint(1, max(1, min(10, (2048 // w).bit_length() - 1)))
        return Cell(kind, {"WIDTH": w, "S_WIDTH": sw}, {"A": w << sw, "S": sw}, w)
    if kind == "$pmux":
        sw = rng.choice([1, 2, 5, 63, 64, 65, 100, 300, rng.randint(1, 300)])
        w = rng.randint(1, max(1, min(300, 6000 // sw)))
        return Cell(kind, {"WIDTH": w, "S_WIDTH": sw}, {"A": w, "B": w * sw, "S": sw}, w, {"S": "select"})
    w = _width(rng)
    pol = {"CLK_POLARITY": int(rng.random() < 0.7)}
    if kind == "$dff":
        return Cell(kind, {"WIDTH": w, **pol}, {"D": w}, w)
    if kind == "$adffe":
        return Cell(kind, {"WIDTH": w, **pol, "EN_POLARITY": int(rng.random() < 0.5),
                           "ARST_POLARITY": int(rng.random() < 0.5), "ARST_VALUE": rng.getrandbits(w)},
                    {"D": w, "EN": 1, "ARST": 1}, w, {"ARST": "pulse"})
    return Cell(kind, {"WIDTH": w, **pol, "ALOAD_POLARITY": int(rng.random() < 0.5)},
                {"D": w, "AD": w, "ALOAD": 1}, w, {"ALOAD": "pulse"})


def make_cells(seed: int, count: int) -> list[Cell]:
    """Every kind once (in an order of the seed's), then random kinds."""
    rng = random.Random(seed * 7331 + 11)
    kinds = KINDS[:]
    rng.shuffle(kinds)
    kinds += [rng.choice(KINDS) for _ in range(max(0, count - len(kinds)))]
    return [make_cell(rng, k) for k in kinds[:count]]


def port(k: int, pin: str) -> str:
    return f"c{k}_{pin.lower()}"


def verilog(cells: list[Cell]) -> tuple[str, dict]:
    ports = ["input clk", "input rst"]
    inputs = [{"name": "rst", "width": 1, "signed": False}]
    outputs = []
    body = []
    for k, c in enumerate(cells):
        conns = []
        for pin, w in c.ins.items():
            ports.append(f"input [{w - 1}:0] {port(k, pin)}")
            inputs.append({"name": port(k, pin), "width": w, "signed": False})
            conns.append(f".{pin}({port(k, pin)})")
        out = "Q" if c.kind in ("$dff", "$adffe", "$aldff") else "Y"
        ports.append(f"output [{c.y - 1}:0] {port(k, 'y')}")
        outputs.append({"name": port(k, "y"), "width": c.y})
        conns.append(f".{out}({port(k, 'y')})")
        if out == "Q":
            conns.append(".CLK(clk)")
        params = ", ".join(f".{n}({v})" if n != "ARST_VALUE" else f".{n}({c.y}'h{v:x})" for n, v in c.params.items())
        body.append(f"  \\{c.kind} #({params}) c{k} ({', '.join(conns)});")
    text = "module vtop(\n  " + ",\n  ".join(ports) + ");\n" + "\n".join(body) + "\nendmodule\n"
    meta = {"top": "vtop", "clock": "clk", "reset": "rst", "inputs": inputs, "outputs": outputs}
    return text, meta


def _pin_value(rng: random.Random, how: str, width: int, prev: int, others: list[int]) -> int:
    if how == "divisor" and rng.random() < 0.9:
        v = stimulus._value(rng, width, prev, others)
        return v if v else 1
    if how == "amount" and rng.random() < 0.85:
        return rng.randint(0, min((1 << width) - 1, 310))
    if how == "select":
        r = rng.random()
        if r < 0.15:
            return 0
        if r < 0.9:
            return 1 << rng.randrange(width)
    if how == "pulse":
        return int(rng.random() < 0.15)
    return stimulus._value(rng, width, prev, others)


def make_stimulus(cells: list[Cell], seed: int) -> dict[str, list[int]]:
    rng = random.Random(seed * 104729 + 5)
    stim: dict[str, list[int]] = {"rst": [0] * CYCLES}
    for k, c in enumerate(cells):
        vals: dict[str, list[int]] = {pin: [] for pin in c.ins}
        for _ in range(CYCLES):
            others = [vals[p][-1] for p in c.ins if vals[p]]
            for pin, w in c.ins.items():
                prev = vals[pin][-1] if vals[pin] else 0
                vals[pin].append(_pin_value(rng, c.bias.get(pin, ""), w, prev, others))
        for pin in c.ins:
            stim[port(k, pin)] = vals[pin]
    return stim


def layout(width: int) -> kelmora_sim.Layout:
    """The port in the fewest equal elements of at most 64 bits."""
    elems = next(e for e in range(1, width + 1) if width % e == 0 and width // e <= 64)
    return kelmora_sim.Layout("uint64" if width // elems > 8 else "uint8", elems, width // elems, False)


def exact_division(c: Cell, a: int, b: int) -> int:
    """Y of $div/$mod by integer arithmetic: Verilog's / and % at the
    context width, cut to Y (a divisor of 0 gives 0)."""
    def value(v: int, w: int) -> int:
        return v - (1 << w) if c.params["A_SIGNED"] and v >> (w - 1) & 1 else v
    x, z = value(a, c.ins["A"]), value(b, c.ins["B"])
    if z == 0:
        return 0
    q = abs(x) // abs(z) * (1 if (x < 0) == (z < 0) else -1)
    r = x - q * z
    return (q if c.kind == "$div" else r) & ((1 << c.y) - 1)


@dataclass
class Result:
    seed: int
    cells: list[Cell]
    compared: Counter  # kind -> compared samples
    bad: list[str]  # one line per mismatching cell
    bad_kinds: Counter
    # Samples where Icarus' quotient or remainder differs from integer
    # arithmetic (Icarus 11 divides some wide numbers wrongly, e.g. 2^200 - 1
    # by 1 gives 0) and kelmora's agrees with it; one example line.
    icarus_division: int = 0
    icarus_example: str = ""


def run(seed: int, workdir: Path, kelmora, count: int = 40) -> Result:
    workdir.mkdir(parents=True, exist_ok=True)
    cells = make_cells(seed, count)
    text, meta = verilog(cells)
    (workdir / "vtop.v").write_text(text)
    synth.run_yosys(workdir, "cells.ys", "read_verilog -icells vtop.v\nhierarchy -check -top vtop\n"
                    "write_json vtop.json\n", 300)
    synth.run_yosys(workdir, "cells.post.ys", "read_json vtop.json\nhierarchy -top vtop\n"
                    "tee -q -o vtop.torder torder\nwrite_verilog -noattr vtop.nl.v\n", 300)
    stim = make_stimulus(cells, seed)
    icarus.write_stimulus(workdir, stim)
    simlib = icarus.run(workdir, [workdir / "vtop.v", synth.yosys_share() / "simlib.v"], meta, CYCLES, "simlib")
    rendered = icarus.run(workdir, [workdir / "vtop.nl.v"], meta, CYCLES, "netlist")
    layouts = {p["name"]: layout(p["width"]) for p in meta["inputs"] + meta["outputs"]}
    compared: Counter = Counter()
    bad_kinds: Counter = Counter()
    bad: list[str] = []
    try:
        got, _ = kelmora_sim.simulate(kelmora, workdir / "vtop.json", workdir / "vtop.torder", meta, stim,
                                      CYCLES, layouts)
    except BaseException as e:  # kelmora's internal failures too; they count against every cell
        if isinstance(e, (KeyboardInterrupt, SystemExit)):
            raise
        for k, c in enumerate(cells):
            bad_kinds[c.kind] += 1
            bad.append(f"seed {seed} c{k} {c.describe()}: kelmora failed: {type(e).__name__}: {e}")
        return Result(seed, cells, compared, bad, bad_kinds)
    icarus_division = 0
    icarus_example = ""
    for k, c in enumerate(cells):
        want = rendered if c.kind == "$bmux" else simlib
        first = None
        for j in range(FIRST_COMPARED, CYCLES):
            for ph, phase in ((0, "pre"), (1, "post")):
                w, g = want[j][ph][k], got[j][ph][k]
                if w is None:
                    continue
                compared[c.kind] += 1
                if w == g:
                    continue
                ins = " ".join(f"{p}={stim[port(k, p)][j]:#x}" for p in c.ins)
                line = f"cycle {j} {phase}: {ins}: Icarus {w:#x} kelmora {g:#x}"
                if c.kind in ("$div", "$mod") and g == exact_division(c, stim[port(k, "A")][j], stim[port(k, "B")][j]):
                    icarus_division += 1
                    icarus_example = icarus_example or f"seed {seed} c{k} {c.describe()}: {line}"
                elif first is None:
                    first = line
        if first:
            bad_kinds[c.kind] += 1
            bad.append(f"seed {seed} c{k} {c.describe()}: {first}")
    return Result(seed, cells, compared, bad, bad_kinds, icarus_division, icarus_example)


def _run_in_worker(seed: int, root: str, count: int) -> Result:
    import kelmora
    return run(seed, Path(root) / f"seed{seed}", kelmora, count)


def seed_range(text: str) -> list[int]:
    lo, _, hi = text.partition("-")
    return list(range(int(lo), int(hi or lo) + 1))


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--seeds", type=seed_range, default=seed_range("1-2"), help="e.g. 1-50")
    ap.add_argument("--cells", type=int, default=40, help="cells per netlist (at least 31 covers every kind)")
    ap.add_argument("--jobs", type=int, default=1)
    ap.add_argument("--out", type=Path, default=None)
    args = ap.parse_args()
    root = args.out or Path(tempfile.mkdtemp(prefix="kelmora_word_sweep_"))
    with ProcessPoolExecutor(max_workers=args.jobs) as pool:
        results = list(pool.map(_run_in_worker, args.seeds, [str(root)] * len(args.seeds),
                                [args.cells] * len(args.seeds)))
    kinds: Counter = Counter(c.kind for r in results for c in r.cells)
    compared = sum((r.compared for r in results), Counter())
    bad = sum((r.bad_kinds for r in results), Counter())
    lines = [r for res in results for r in res.bad]
    print(f"word sweep: {len(args.seeds)} netlists, {sum(kinds.values())} cells, "
          f"{sum(compared.values())} samples compared, {len(lines)} mismatching cells (in {root})")
    for kind in KINDS:
        print(f"  {kind:12} {kinds[kind]:5} cells {compared[kind]:7} samples {bad[kind]:4} wrong")
    wrong_icarus = sum(r.icarus_division for r in results)
    if wrong_icarus:
        example = next(r.icarus_example for r in results if r.icarus_example)
        print(f"  explained: {wrong_icarus} $div/$mod samples where Icarus differs from integer arithmetic "
              f"and kelmora agrees with it, e.g.\n    {example}")
    for line in lines[:40]:
        print("   ", line)
    return 1 if lines else 0


if __name__ == "__main__":
    sys.exit(main())
