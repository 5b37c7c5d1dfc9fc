"""Every single-bit cell name on its full truth table.

abc never picks the ASAP7 gates of seven or more inputs, and picks others
only now and then, so random designs leave some of the 172 names untested.
Here one netlist instantiates all of them (or all 16 Yosys single-bit
cells), every input pin i on bit i of a 9-bit input `x` that counts through
0..511, and kelmora is compared with Icarus running the same netlist on the
Verilog cell models (asap7_kelmora_cells.v, Yosys' simcells.v).

    PYTHONPATH=build/python .venv/bin/python verify/cell_sweep.py [--out DIR]
"""

from __future__ import annotations

import argparse
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import asap7_cells  # noqa: E402
import icarus  # noqa: E402
import kelmora_sim  # noqa: E402
import synth  # noqa: E402

GATE_PINS = {
    "$_BUF_": ("A",), "$_NOT_": ("A",), "$_AND_": ("A", "B"), "$_ANDNOT_": ("A", "B"),
    "$_NAND_": ("A", "B"), "$_NOR_": ("A", "B"), "$_OR_": ("A", "B"), "$_ORNOT_": ("A", "B"),
    "$_XNOR_": ("A", "B"), "$_XOR_": ("A", "B"), "$_AOI3_": ("A", "B", "C"),
    "$_OAI3_": ("A", "B", "C"), "$_MUX_": ("A", "B", "S"), "$_NMUX_": ("A", "B", "S"),
}
CYCLES = 2 + 512 + 2


def _cells(style: str):
    """(instance type, input pins, output pins, clock pin or None) per cell."""
    if style == "gate":
        out = [(t, pins, ("Y",), None) for t, pins in GATE_PINS.items()]
        out.append(("$_DFF_P_", ("D",), ("Q",), "C"))
        out.append(("$_SDFF_PP0_", ("D", "R"), ("Q",), "C"))
        return out
    out = []
    for cell in asap7_cells.CELLS:
        for name in cell.names:
            ins = tuple(p for p in cell.inputs if p != "CLK")
            clk = "CLK" if cell.sequential else None
            out.append((name, ins, tuple(p for p, _ in cell.outputs), clk))
    return out


def design(style: str) -> tuple[str, dict]:
    cells = _cells(style)
    n_out = sum(len(outs) for _, _, outs, _ in cells)
    widths = [min(64, n_out - i) for i in range(0, n_out, 64)]
    v = ["module vtop(input clk, input rst, input [8:0] x,",
         ",\n".join(f"  output [{w - 1}:0] y{k}" for k, w in enumerate(widths)) + ");",
         f"  wire [{n_out - 1}:0] y;"]
    bit = 0
    for k, (typ, ins, outs, clk) in enumerate(cells):
        conns = [f".{p}(x[{i}])" for i, p in enumerate(ins)]
        if clk:
            conns.append(f".{clk}(clk)")
        for p in outs:
            conns.append(f".{p}(y[{bit}])")
            bit += 1
        name = f"\\{typ} " if typ.startswith("$") else typ
        v.append(f"  {name} u{k} ({', '.join(conns)});")
    for k, w in enumerate(widths):
        v.append(f"  assign y{k} = y[{64 * k + w - 1}:{64 * k}];")
    v.append("endmodule")
    meta = {"top": "vtop", "clock": "clk", "reset": "rst",
            "inputs": [{"name": "rst", "width": 1, "signed": False},
                       {"name": "x", "width": 9, "signed": False}],
            "outputs": [{"name": f"y{k}", "width": w} for k, w in enumerate(widths)]}
    return "\n".join(v) + "\n", meta


def run(style: str, wd: Path, kelmora) -> list[str]:
    """Returns the mismatches (empty when kelmora agrees on every row)."""
    wd.mkdir(parents=True, exist_ok=True)
    text, meta = design(style)
    (wd / "vtop.v").write_text(text)
    lib = synth.FLOWS / "asap7_kelmora.lib"
    read = [f"read_liberty -lib {lib}"] if style == "asap7" else []
    synth.run_yosys(wd, "sweep.ys", "\n".join(read + [
        "read_verilog -icells vtop.v", "hierarchy -check -top vtop", "write_json vtop.json"]) + "\n", 300)
    stops = "".join(f" -stop {n} QN" for n in asap7_cells.FF_NAMES)
    synth.run_yosys(wd, "sweep.post.ys", "read_json vtop.json\nhierarchy -top vtop\n"
                    f"tee -q -o vtop.torder torder{stops}\n", 300)
    models = HERE / "asap7_kelmora_cells.v" if style == "asap7" else synth.yosys_share() / "simcells.v"
    stim = {"rst": [0] * CYCLES, "x": [max(0, j - 2) % 512 for j in range(CYCLES)]}
    icarus.write_stimulus(wd, stim)
    want = icarus.run(wd, [wd / "vtop.v", models], meta, CYCLES, "ref")
    plain = kelmora_sim.choose_layouts(meta, 0, plain=True)
    got, _ = kelmora_sim.simulate(kelmora, wd / "vtop.json", wd / "vtop.torder", meta, stim,
                                  CYCLES, plain)
    cells = _cells(style)
    owner = [(typ, p) for typ, _, outs, _ in cells for p in outs]
    bad = []
    for j in range(2, CYCLES):
        for ph, phase in ((0, "pre"), (1, "post")):
            for k, (a, b) in enumerate(zip(want[j][ph], got[j][ph])):
                diff = (a ^ b) if a is not None else 0
                for i in range(64):
                    if diff >> i & 1:
                        typ, pin = owner[64 * k + i]
                        bad.append(f"{typ}.{pin} x={stim['x'][j]:09b} {phase}: "
                                   f"Icarus {a >> i & 1} kelmora {b >> i & 1}")
    return bad


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", type=Path, default=None)
    args = ap.parse_args()
    import kelmora

    root = args.out or Path(tempfile.mkdtemp(prefix="kelmora_sweep_"))
    failed = 0
    for style in ("gate", "asap7"):
        bad = run(style, root / style, kelmora)
        n = len(_cells(style))
        print(f"{style}: {n} cells, 512 input rows: {len(bad)} mismatching bits")
        for line in bad[:20]:
            print("   ", line)
        failed += bool(bad)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
