"""Yosys flows that turn a generated design into kelmora's three netlist styles.

Each style ends in `write_json` and a second Yosys run that reads the JSON
back and writes the order file (`torder`, drivers before users) and a
Verilog rendering of the netlist (for re-simulating it with Icarus).
"""

from __future__ import annotations

import json
import random
from collections import Counter
from dataclasses import dataclass, field
from pathlib import Path

import asap7_cells
import gen_liberty
import proc

HERE = Path(__file__).resolve().parent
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


def _front(top: str, async2sync: bool) -> list[str]:
    lines = [f"read_verilog {top}.v", f"hierarchy -check -top {top}", "proc -norom", "flatten"]
    if async2sync:
        # The single-bit cell sets have no asynchronous flip-flop; the
        # designs only pulse their asynchronous inputs, where this is exact.
        lines.append("async2sync")
    return lines


def script(style: str, top: str, opts: StyleOptions, lib: Path | None) -> str:
    if style == "word":
        # With enables allowed, opt makes $dffe/$adffe/$aldffe cells (EN
        # polarity included), which word_legalize.v turns into kelmora's.
        opt = "opt -nosdff" if opts.word_enables else "opt -nosdff -nodffe"
        lines = _front(top, False) + [
            "opt_expr", "opt_clean", opt, "wreduce", "peepopt", "opt_clean", opt,
            # No opt_clean from here on: it would fold the $pos cells away.
            f"techmap -map {TECHMAP / 'word_legalize.v'}",
            # write_verilog turns $bmux into $mux in place, hence the saved copy.
            "design -save legal",
            f"write_verilog -noattr {top}.word.nl.v",
            "design -load legal",
        ]
    elif style == "gate":
        lines = _front(top, True) + [
            f"synth -top {top} -flatten -run coarse:fine", "opt -fast -full", "memory_map",
            "opt -full", "techmap", "opt -fast",
            "dfflegalize -cell $_DFF_P_ x -cell $_SDFF_PP0_ x",
            f"abc -g {opts.abc_gates}", "opt -fast",
            # opt folds inverters into flip-flop polarities again; undo that.
            "dfflegalize -cell $_DFF_P_ x -cell $_SDFF_PP0_ x",
            "opt_clean -purge",
        ]
        if opts.insbuf:
            lines.append("insbuf")
    else:
        assert lib is not None
        # With the adder map first, the full adders of multipliers become
        # FAx1/HAxp5 cells (extract_fa would find more, but is far too slow).
        adders = f"-map {TECHMAP / 'asap7_adders.v'} -map +/techmap.v" if opts.adder_cells else ""
        lines = [f"read_liberty -lib {lib}"] + _front(top, True) + [
            f"synth -top {top} -flatten -run coarse:fine", "opt -fast -full", "memory_map",
            "opt -full", f"techmap {adders}".strip(), "opt -fast",
        ]
        hilo = "-singleton " if opts.hilo_singleton else ""
        lines += [
            "dfflegalize -cell $_DFF_P_ x", f"dfflibmap -liberty {lib}", "opt -fast",
            f"abc {'-D 500 ' if opts.abc_delay else ''}-liberty {lib}",
            f"hilomap {hilo}-hicell TIEHIx1_ASAP7_75t_R H -locell TIELOx1_ASAP7_75t_R L",
            "opt_clean -purge",
        ]
        if opts.insbuf:
            lines.append(f"insbuf -buf {opts.buf_cell} A Y")
    # kelmora refuses x bits, even on nets nothing reads (wreduce leaves such
    # wires); the designs never rely on an x, so 0 serves as well.
    lines += ["setundef -zero", "check -assert", f"write_json {top}.{style}.json"]
    return "\n".join(lines) + "\n"


def post_script(style: str, top: str, lib: Path | None) -> str:
    lines = []
    # The JSON holds the library's cells as blackbox modules already.
    lines += [f"read_json {top}.{style}.json", f"hierarchy -top {top}"]
    stops = "".join(f" -stop {n} QN" for n in asap7_cells.FF_NAMES) if style == "asap7" else ""
    lines.append(f"tee -q -o {top}.{style}.torder torder{stops}")
    if style != "word":
        lines.append(f"write_verilog -noattr {top}.{style}.nl.v")
    return "\n".join(lines) + "\n"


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
    opts = StyleOptions.for_seed(seed)
    lib = None
    if style == "asap7":
        lib = workdir / "asap7.lib"
        if not lib.exists():
            lib.write_text(gen_liberty.liberty_text(opts.area_seed))
    try:
        run_yosys(workdir, f"{style}.ys", script(style, top, opts, lib), timeout)
    except FlowError as e:
        if not opts.insbuf or isinstance(e, FlowTimeout):
            raise
        # insbuf of Yosys 0.23 now and then leaves nets undriven (check -assert
        # fails); the netlist without the buffers is still worth testing.
        opts.insbuf = False
        run_yosys(workdir, f"{style}.ys", script(style, top, opts, lib), timeout)
    run_yosys(workdir, f"{style}.post.ys", post_script(style, top, lib), timeout)
    nl = Netlist(style, workdir / f"{top}.{style}.json", workdir / f"{top}.{style}.torder",
                 workdir / f"{top}.{style}.nl.v")
    nl.cells = cell_types(nl.json_path, top)
    bad = sorted(set(nl.cells) - ALLOWED[style])
    if bad:
        raise FlowError(f"{style} netlist has cell types kelmora does not simulate: {', '.join(bad)}")
    return nl
