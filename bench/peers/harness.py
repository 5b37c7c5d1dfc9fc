"""Builds the benchmark harness of one design and netlist style.

The harness `bench_wrap` holds the stimulus (xorshift registers) and a
checksum of the DUT's outputs inside the simulated design, so that every
simulator runs the same closed design with only `clk` and `rst` driven. Its
synchronous `rst` loads the seeds and clears the counter and checksum
(kelmora starts every net at 0 and knows no initial values).

For kelmora the wrapper is synthesized with the style's flow and flattened
together with the DUT's netlist into one JSON and one order file; the peers
simulate the wrapper RTL over the DUT's netlist Verilog.
"""

import hashlib
import json
import subprocess
from dataclasses import dataclass
from pathlib import Path

from accepted_cells import ACCEPTED
from designs_table import ASAP7_MODELS, LIBERTY, WORK, Design

SEEDS = [0x6B445B7F7FB78618, 0xF62A087397247144]
GATES = "AND,NAND,OR,NOR,XOR,XNOR,ANDNOT,ORNOT,MUX,NMUX,AOI3,OAI3"
ASAP7_DFF = "DFFHQNx1_ASAP7_75t_R"


def _seed(i: int) -> int:
    """Seed of stimulus word i: the two historical ones, then splitmix64."""
    while len(SEEDS) <= i:
        z = (0x9E3779B97F4A7C15 * (len(SEEDS) + 1)) & (2**64 - 1)
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & (2**64 - 1)
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & (2**64 - 1)
        SEEDS.append(z ^ (z >> 31))
    return SEEDS[i]


def wrapper_verilog(d: Design) -> str:
    bits = sum(p[2] if len(p) == 3 else p[1] for p in d.inputs)
    words = (bits + 63) // 64
    out_bits = sum(w for _, w in d.outputs)
    out_words = (out_bits + 63) // 64
    L = [f"// Benchmark harness for {d.name}: stimulus and checksum inside the design.",
         "module bench_wrap(input clk, input rst, output reg [63:0] checksum);"]
    L += [f"  reg [63:0] s{i};" for i in range(words)]
    L.append("  reg [31:0] cyc;")
    L.append(f"  wire [{64 * words - 1}:0] R = {{{', '.join(f's{i}' for i in reversed(range(words)))}}};")
    pos = 0
    conns = [".clk(clk)"]
    for p in d.inputs:
        name, width = p[0], p[1]
        if len(p) == 3:
            k = p[2]
            L.append(f"  wire in_{name} = rst || (cyc < 32'd2) || (R[{pos + k - 1}:{pos}] == {k}'d0);")
            pos += k
        else:
            L.append(f"  wire [{width - 1}:0] in_{name} = R[{pos + width - 1}:{pos}];")
            pos += width
        conns.append(f".{name}(in_{name})")
    for name, width in d.outputs:
        L.append(f"  wire [{width - 1}:0] out_{name};")
        conns.append(f".{name}(out_{name})")
    L.append(f"  {d.name} dut({', '.join(conns)});")
    pad = 64 * out_words - out_bits
    parts = ([f"{pad}'d0"] if pad else []) + [f"out_{n}" for n, _ in reversed(d.outputs)]
    L.append(f"  wire [{64 * out_words - 1}:0] O = {{{', '.join(parts)}}};")
    L.append("  wire [63:0] F = " + " ^ ".join(f"O[{64 * i + 63}:{64 * i}]" for i in range(out_words)) + ";")
    L.append("  always @(posedge clk) begin")
    L.append("    if (rst) begin")
    for i in range(words):
        L.append(f"      s{i} <= 64'h{_seed(i):016X};")
    L.append("      cyc <= 32'd0;")
    L.append("      checksum <= 64'd0;")
    L.append("    end else begin")
    for i in range(words):
        s = f"s{i}"
        a = f"({s} ^ ({s} << 13))"
        b = f"({a} ^ ({a} >> 7))"
        L.append(f"      {s} <= {b} ^ ({b} << 17);")
    L.append("      cyc <= cyc + 32'd1;")
    L.append("      if (cyc >= 32'd2) checksum <= {checksum[62:0], checksum[63]} ^ F;")
    L.append("    end")
    L.append("  end")
    L.append("endmodule")
    return "\n".join(L) + "\n"


# Flows for the wrapper alone, mirroring the DUT netlists' flows (no flatten:
# the DUT is a blackbox here and joins the wrapper afterwards).
def _wrapper_flow(style: str) -> list[str]:
    if style == "word":
        return ["proc -norom", "opt_expr", "opt_clean", "opt -nosdff -nodffe", "wreduce",
                "peepopt", "opt_clean", "opt -nosdff -nodffe"]
    common = ["proc -norom", "synth -top bench_wrap -run coarse:fine", "opt -fast -full",
              "memory_map", "opt -full", "techmap", "opt -fast"]
    if style == "gate":
        return common + ["dfflegalize -cell $_DFF_P_ x -cell $_SDFF_PP0_ x", f"abc -g {GATES}",
                         "opt -fast", "opt_clean -purge"]
    if style == "asap7":
        return common + ["dfflegalize -cell $_DFF_P_ x", f"dfflibmap -liberty {LIBERTY}", "opt -fast",
                         f"abc -liberty {LIBERTY}",
                         "hilomap -singleton -hicell TIEHIx1_ASAP7_75t_R H -locell TIELOx1_ASAP7_75t_R L",
                         "opt_clean -purge"]
    raise ValueError(style)


def dut_gate_flow(d: Design, out_json: Path) -> list[str]:
    """The gate flow of the shared designs, for our own RTL."""
    return [f"read_verilog {d.rtl}", f"hierarchy -check -top {d.name}", "proc -norom", "flatten",
            f"synth -top {d.name} -flatten -run coarse:fine", "opt -fast -full", "memory_map",
            "opt -full", "techmap", "opt -fast", "dfflegalize -cell $_DFF_P_ x -cell $_SDFF_PP0_ x",
            f"abc -g {GATES}", "opt -fast", "opt_clean -purge", "check -assert",
            f"write_json {out_json}"]


def _torder_cmd(style: str, out: Path) -> str:
    stop = f" -stop {ASAP7_DFF} QN" if style == "asap7" else ""
    return f"tee -q -o {out} torder{stop}"


def _digest(lines: list[str], files: list[Path]) -> str:
    h = hashlib.sha256("\n".join(lines).encode())
    for f in files:
        h.update(f.read_bytes())
    return h.hexdigest()


def _yosys(script: Path, lines: list[str], inputs: list[Path], outputs: list[Path], log: Path) -> bool:
    """Runs a Yosys script unless its outputs are up to date; True when it ran."""
    stamp = script.with_suffix(".stamp")
    digest = _digest(lines, inputs)
    if stamp.exists() and stamp.read_text() == digest and all(o.exists() for o in outputs):
        return False
    script.parent.mkdir(parents=True, exist_ok=True)
    script.write_text("\n".join(lines) + "\n")
    with open(log, "w") as f:
        r = subprocess.run(["yosys", "-q", "-s", str(script)], stdout=f, stderr=subprocess.STDOUT)
    if r.returncode != 0:
        raise RuntimeError(f"yosys failed on {script}; see {log}")
    stamp.write_text(digest)
    return True


@dataclass
class Harness:
    design: Design
    style: str
    dir: Path
    json: Path         # wrapper + DUT, flattened: kelmora's netlist
    torder: Path
    wrap_v: Path       # wrapper RTL, for the peers
    peer_sources: list  # wrapper RTL, DUT netlist Verilog, cell models
    cells: int         # cells of the flattened netlist
    dut_cells: int

    @property
    def key(self) -> str:
        return f"{self.design.name}.{self.style}"


def _ensure_own_dut(d: Design) -> None:
    out_json = d.netlist("gate", "json")
    base = out_json.parent
    _yosys(base / f"{d.name}.gate.ys", dut_gate_flow(d, out_json), [d.rtl], [out_json],
           base / f"{d.name}.gate.log")
    post = [f"read_json {out_json}", f"hierarchy -top {d.name}",
            _torder_cmd("gate", d.netlist("gate", "torder")),
            f"tee -q -o {d.netlist('gate', 'stat')} stat",
            # Single-bit wires for the peers: Icarus re-evaluates every reader
            # of a vector when any of its bits changes.
            "splitnets", f"write_verilog -noattr {d.netlist('gate', 'v')}"]
    _yosys(base / f"{d.name}.gate.post.ys", post, [out_json],
           [d.netlist("gate", e) for e in ("torder", "stat", "v")], base / f"{d.name}.gate.post.log")


def _count_cells(path: Path, top: str) -> tuple[int, set]:
    mods = json.loads(path.read_text())["modules"]
    cells = mods[top]["cells"]
    return len(cells), {c["type"] for c in cells.values()}


def prepare(d: Design, style: str) -> Harness:
    if d.own:
        _ensure_own_dut(d)
    hdir = WORK / "harness" / f"{d.name}.{style}"
    hdir.mkdir(parents=True, exist_ok=True)
    wrap_v = hdir / "bench_wrap.v"
    text = wrapper_verilog(d)
    if not wrap_v.exists() or wrap_v.read_text() != text:
        wrap_v.write_text(text)
    lib = [f"read_liberty -lib {LIBERTY}"] if style == "asap7" else []

    # Step 1: the wrapper alone, the DUT a blackbox of its RTL interface.
    wrap_json = hdir / "wrap_only.json"
    a = lib + [f"read_verilog -lib {d.rtl}", f"read_verilog {wrap_v}", "hierarchy -top bench_wrap"]
    a += _wrapper_flow(style) + ["delete =A:blackbox", f"write_json {wrap_json}"]
    _yosys(hdir / "wrap_only.ys", a, [d.rtl, wrap_v, LIBERTY], [wrap_json], hdir / "wrap_only.log")

    # Step 2: join with the DUT's netlist, flatten, order.
    dut_json = d.netlist(style, "json")
    out_json, torder = hdir / "harness.json", hdir / "harness.torder"
    # The DUT's JSON of the asap7 style carries the cell library's blackboxes.
    b = [f"read_json {dut_json}", f"read_json {wrap_json}", "hierarchy -top bench_wrap",
               "flatten", "hierarchy -top bench_wrap", "opt_clean", "check -assert", f"write_json {out_json}",
               _torder_cmd(style, torder), f"tee -q -o {hdir / 'harness.stat'} stat"]
    _yosys(hdir / "harness.ys", b, [dut_json, wrap_json], [out_json, torder], hdir / "harness.log")

    cells, types = _count_cells(out_json, "bench_wrap")
    bad = sorted(types - ACCEPTED)
    if bad:
        raise RuntimeError(f"{out_json}: cell types kelmora does not accept: {bad}")
    dut_cells, _ = _count_cells(dut_json, d.name)
    peer = [wrap_v, d.netlist(style, "v")] + ([ASAP7_MODELS] if style == "asap7" else [])
    return Harness(d, style, hdir, out_json, torder, wrap_v, peer, cells, dut_cells)
