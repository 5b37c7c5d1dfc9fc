"""The flows of flows/ on a generated design, in kelmora's three netlist
styles, each design with its own variations of them (abc gate sets, buffers,
jittered Liberty areas, ...), through flows/synth; then a Verilog rendering
of each netlist, for re-simulating it with Icarus.
"""

from __future__ import annotations

import json
import os
import random
from collections import Counter
from dataclasses import dataclass, field
from pathlib import Path

import asap7_cells
import gen_liberty
import proc

HERE = Path(__file__).resolve().parent
FLOWS = HERE.parent / "flows"
TECHMAP = HERE / "techmap"
STYLES = ("word", "gate", "asap7")

WORD_CELLS = frozenset(
    "$add $sub $mul $div $mod $neg $eq $ne $lt $le $gt $ge $and $or $xor $not $pos "
    "$shl $shr $reduce_and $reduce_or $reduce_bool $logic_not $logic_and $logic_or "
    "$mux $bmux $pmux $dff $aldff $adffe".split())
GATE_CELLS = frozenset(
    "$_AND_ $_ANDNOT_ $_NAND_ $_NOR_ $_OR_ $_ORNOT_ $_XNOR_ $_XOR_ $_NOT_ $_BUF_ "
    "$_AOI3_ $_OAI3_ $_MUX_ $_NMUX_ $_DFF_P_ $_SDFF_PP0_".split())
ASAP7_CELLS = frozenset(asap7_cells.NAMES)
ALLOWED = {"word": WORD_CELLS, "gate": GATE_CELLS, "asap7": ASAP7_CELLS}

BUF_CELLS = [n for n in asap7_cells.NAMES if n.startswith(("BUF", "HB"))]
# abc gate sets; each design picks one, so all single-bit kinds get used.
ABC_GATE_SETS = (
    "AND,NAND,OR,NOR,XOR,XNOR,ANDNOT,ORNOT,MUX,NMUX,AOI3,OAI3",
    "AND,NAND,OR,NOR,XOR,XNOR,ANDNOT,ORNOT",
    "AND,OR,XOR,MUX",
    "NAND,NOR,AOI3,OAI3",
    "MUX,NMUX,XNOR,ANDNOT,ORNOT",
)


@dataclass
class StyleOptions:
    abc_gates: str = ABC_GATE_SETS[0]
    insbuf: bool = False
    area_seed: int | None = None
    adder_cells: bool = False
    hilo_singleton: bool = True
    abc_delay: bool = False
    word_enables: bool = False
    word_raw_map: bool = False
    buf_cell: str = "BUFx2_ASAP7_75t_R"

    @classmethod
    def for_seed(cls, seed: int) -> "StyleOptions":
        rng = random.Random(seed * 7919 + 17)
        return cls(
            abc_gates=rng.choice(ABC_GATE_SETS),
            insbuf=rng.random() < 0.5,
            area_seed=None if rng.random() < 0.3 else rng.getrandbits(31),
            adder_cells=rng.random() < 0.5,
            hilo_singleton=rng.random() < 0.5,
            abc_delay=rng.random() < 0.5,
            word_enables=rng.random() < 0.5,
            buf_cell=rng.choice(BUF_CELLS),
            word_raw_map=rng.random() < 0.5,
        )


@dataclass
class Netlist:
    style: str
    json_path: Path
    torder_path: Path
    verilog_path: Path
    cells: Counter = field(default_factory=Counter)


def yosys_share() -> Path:
    import shutil
    exe = shutil.which("yosys") or "/usr/bin/yosys"
    return Path(exe).resolve().parent.parent / "share" / "yosys"


def sim_sources(nl: Netlist) -> list[Path]:
    """What Icarus needs to simulate a netlist's Verilog rendering."""
    srcs = [nl.verilog_path]
    if nl.style == "asap7":
        srcs.append(HERE / "asap7_kelmora_cells.v")
    elif nl.style == "gate":
        srcs.append(yosys_share() / "simcells.v")  # $_BUF_ from insbuf stays a cell
    return srcs


class FlowError(RuntimeError):
    pass


class FlowTimeout(FlowError):
    pass


def flow_script(style: str, opts: StyleOptions, lib: Path | None) -> str:
    """The style's script of flows/ with this design's variations: line
    edits of the one script users run, so that the flows have one source."""
    text = (FLOWS / f"{style}.ys").read_text()

    def edit(old: str, new: str) -> None:
        nonlocal text
        assert old in text, f"{style}.ys no longer holds {old!r}"
        text = text.replace(old, new)

    if style == "word":
        # With enables allowed, opt makes $dffe/$adffe/$aldffe cells (EN
        # polarity included), which the flow's map turns into kelmora's.
        if opts.word_enables:
            edit("opt -nosdff -nodffe", "opt -nosdff")
        # The map's cells as they come, $pos (sign extensions) included,
        # which opt_clean would fold into connections.
        if opts.word_raw_map:
            edit("word_cells.v\nopt_expr\nopt_clean\n", "word_cells.v\n")
    elif style == "gate":
        edit(f"abc -g {ABC_GATE_SETS[0]}", f"abc -g {opts.abc_gates}")
        if opts.insbuf:
            edit("opt_clean\n", "opt_clean\ninsbuf\n")
    else:
        assert lib is not None
        edit(" flows/asap7_kelmora.lib", f" {lib}")
        if opts.adder_cells:
            # The full adders of multipliers become FAx1/HAxp5 cells
            # (extract_fa would find more, but is far too slow).
            edit("\ntechmap\n", f"\ntechmap -map {TECHMAP / 'asap7_adders.v'} -map +/techmap.v\n")
        if not opts.hilo_singleton:
            edit("hilomap -singleton ", "hilomap ")
        if opts.abc_delay:
            edit(f"abc -liberty {lib}", f"abc -D 500 -liberty {lib}")
        if opts.insbuf:
            edit("opt_clean\n", f"opt_clean\ninsbuf -buf {opts.buf_cell} A Y\n")
    return text


def run_flow(workdir: Path, style: str, top: str, script_text: str, timeout: float) -> None:
    """flows/synth on workdir/top.v with this script; writes workdir/style/top.{json,torder}."""
    script = workdir / f"{style}.ys"
    script.write_text(script_text)
    env = dict(os.environ, KELMORA_FLOW_SCRIPT=str(script))
    try:
        r = proc.run([str(FLOWS / "synth"), style, top, style, f"{top}.v"], workdir, timeout, env)
    except proc.ToolTimeout as e:
        raise FlowTimeout(f"flows/synth {style}: {e}") from None
    if r.returncode != 0:
        tail = r.stderr.strip().splitlines()[-12:]
        raise FlowError(f"flows/synth {style} failed:\n" + "\n".join(tail))


def run_yosys(workdir: Path, name: str, text: str, timeout: float) -> None:
    path = workdir / name
    path.write_text(text)
    try:
        r = proc.run(["yosys", "-q", "-l", f"{name}.log", "-s", name], workdir, timeout)
    except proc.ToolTimeout as e:
        raise FlowTimeout(f"yosys {name}: {e}") from None
    if r.returncode != 0:
        tail = (r.stderr or r.stdout).strip().splitlines()[-8:]
        raise FlowError(f"yosys {name} failed:\n" + "\n".join(tail))


def cell_types(json_path: Path, top: str) -> Counter:
    data = json.loads(json_path.read_text())
    cells = data["modules"][top]["cells"]
    return Counter(c["type"] for c in cells.values())


def synthesize(workdir: Path, style: str, seed: int, top: str = "vtop",
               timeout: float = 600.0) -> Netlist:
    # The tools run in workdir: paths into it must not be relative to ours.
    workdir = workdir.resolve()
    opts = StyleOptions.for_seed(seed)
    lib = None
    if style == "asap7":
        lib = FLOWS / "asap7_kelmora.lib"
        if opts.area_seed is not None:
            lib = workdir / "asap7.lib"
            if not lib.exists():
                lib.write_text(gen_liberty.liberty_text(opts.area_seed))
    try:
        run_flow(workdir, style, top, flow_script(style, opts, lib), timeout)
    except FlowError as e:
        if not opts.insbuf or isinstance(e, FlowTimeout):
            raise
        # insbuf of Yosys 0.23 now and then leaves nets undriven (check -assert
        # fails); the netlist without the buffers is still worth testing.
        opts.insbuf = False
        run_flow(workdir, style, top, flow_script(style, opts, lib), timeout)
    out = workdir / style
    nl = Netlist(style, out / f"{top}.json", out / f"{top}.torder", workdir / f"{top}.{style}.nl.v")
    # The Verilog rendering for Icarus, from the netlist as written.
    run_yosys(workdir, f"{style}.render.ys",
              f"read_json {nl.json_path}\nwrite_verilog -noattr {nl.verilog_path}\n", timeout)
    nl.cells = cell_types(nl.json_path, top)
    bad = sorted(set(nl.cells) - ALLOWED[style])
    if bad:
        raise FlowError(f"{style} netlist has cell types kelmora does not simulate: {', '.join(bad)}")
    return nl
