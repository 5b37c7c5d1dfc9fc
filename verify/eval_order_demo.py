"""Minimal designs where kelmora's in-place flip-flop updates differ from
Verilog's nonblocking assignments, and what the flip-flop-first order file
of hazards.py changes.

    PYTHONPATH=build/python .venv/bin/python verify/eval_order_demo.py [--out DIR]

Prints, per design and netlist style: the hazards found, the mismatching
samples with the order file from Yosys torder and with the safe order, and
the first mismatch.
"""

from __future__ import annotations

import argparse
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import hazards  # noqa: E402
import icarus  # noqa: E402
import kelmora_sim  # noqa: E402
import synth  # noqa: E402

PORTS = "input clk, input rst, input [3:0] d"

DESIGNS = {
    # Three registers in a row. Word level keeps the reset multiplexer in
    # front of each $dff; at gate level each bit is a $_SDFF_PP0_ whose D is
    # the previous register's Q.
    "shift3": f"""
module vtop({PORTS}, output [3:0] q1, output [3:0] q2, output [3:0] q3);
  reg [3:0] r1, r2, r3;
  always @(posedge clk)
    if (rst) begin r1 <= 0; r2 <= 0; r3 <= 0; end
    else begin r1 <= d; r2 <= r1; r3 <= r2; end
  assign q1 = r1; assign q2 = r2; assign q3 = r3;
endmodule
""",
    # One register shifting into itself: a single $dff whose D bit j is its
    # own Q bit j-1, so copying D to Q bit by bit smears bit 0 upwards.
    "shift_in_word": f"""
module vtop({PORTS}, output [7:0] q);
  reg [7:0] r;
  always @(posedge clk) r <= {{r[6:0], d[0]}};
  assign q = r;
endmodule
""",
}

# Cycles before every register is defined in Icarus (shift_in_word has no reset).
FIRST = {"shift3": 2, "shift_in_word": 9}


def meta_of(text: str) -> dict:
    outs = []
    for part in text.split("output")[1:]:
        decl = part.split(")")[0].split(",")[0].strip()
        width = int(decl[1:].split(":")[0]) + 1 if decl.startswith("[") else 1
        outs.append({"name": decl.split()[-1], "width": width})
    ins = [{"name": "rst", "width": 1, "signed": False}, {"name": "d", "width": 4, "signed": False}]
    return {"top": "vtop", "inputs": ins, "outputs": outs, "clock": "clk", "reset": "rst"}


def stimulus(cycles: int) -> dict[str, list[int]]:
    return {"rst": [1, 1] + [0] * (cycles - 2), "d": [(5 * j + 3) % 16 for j in range(cycles)]}


def count(want, got, first: int) -> tuple[int, str]:
    n, example = 0, ""
    for j in range(first, len(want)):
        for ph, name in ((0, "pre"), (1, "post")):
            if want[j][ph] != got[j][ph]:
                n += 1
                example = example or f"cycle {j} {name}: Icarus {want[j][ph]} kelmora {got[j][ph]}"
    return n, example


def main() -> None:
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", type=Path, default=None)
    ap.add_argument("--cycles", type=int, default=24)
    args = ap.parse_args()
    import kelmora

    root = args.out or Path(tempfile.mkdtemp(prefix="kelmora_order_"))
    for name, text in DESIGNS.items():
        wd = root / name
        wd.mkdir(parents=True, exist_ok=True)
        (wd / "vtop.v").write_text(text)
        meta = meta_of(text)
        stim = stimulus(args.cycles)
        icarus.write_stimulus(wd, stim)
        rtl = icarus.run(wd, [wd / "vtop.v"], meta, args.cycles, "rtl")
        plain = kelmora_sim.choose_layouts(meta, 0, plain=True)
        for style in ("word", "gate"):
            nl = synth.synthesize(wd, style, 0)
            an = hazards.Analysis(nl.json_path, nl.torder_path)
            found = an.find()
            tr, _ = kelmora_sim.simulate(kelmora, nl.json_path, nl.torder_path, meta, stim,
                                         args.cycles, plain)
            n, ex = count(rtl, tr, FIRST[name])
            safe = wd / f"vtop.{style}.safe.torder"
            safe.write_text(an.safe_order_text())
            tr2, _ = kelmora_sim.simulate(kelmora, nl.json_path, safe, meta, stim, args.cycles, plain)
            n2, ex2 = count(rtl, tr2, FIRST[name])
            kinds = sorted({h.kind for h in found})
            print(f"{name:14s} {style:5s} hazards {len(found):2d} {kinds}  "
                  f"mismatches: torder {n:3d}, safe order {n2:3d}")
            for h in found[:3]:
                print(f"    {h}")
            if ex:
                print(f"    torder:     {ex}")
            if ex2:
                print(f"    safe order: {ex2}")
    print(f"files in {root}")


if __name__ == "__main__":
    main()
