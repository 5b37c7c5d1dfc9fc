"""flows/synth in its three styles on RTL a user would write (rtl/), each
netlist simulated by kelmora and compared cycle by cycle with Icarus
Verilog on the RTL; and what flows/synth does with what it cannot map."""

import json
import os
import random
import re
import shutil
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

import kelmora

pytestmark = pytest.mark.skipif(
    not (shutil.which("yosys") and shutil.which("iverilog") and shutil.which("vvp")),
    reason="yosys and iverilog are needed for the flow tests",
)

REPO = Path(__file__).resolve().parents[2]
SYNTH = REPO / "flows" / "synth"
RTL = Path(__file__).resolve().parent / "rtl"
sys.path.insert(0, str(REPO / "verify"))
import icarus  # noqa: E402  (the testbench and runner of verify/)
import proc  # noqa: E402
import verilator  # noqa: E402

STYLES = ("word", "gate", "asap7")
CYCLES = 400
RESET_CYCLES = 2
# Control inputs by name, with their active level: active in the first
# cycles, then in short pulses, one control at a time (so that a clear never
# ends while a set is active, where async2sync differs from the RTL).
CONTROLS = {"rst": 1, "rst_n": 0, "set": 1}
# Designs whose x outputs must read 0 in kelmora (the flows' setundef -zero).
X_READS_ZERO = {"x_default"}
# Icarus 11 divides a word wider than 64 bits whose top bit is set by 1 to
# 0; these designs run under Verilator instead.
VERILATOR = {"divider_wide"}
# Yosys 0.23 takes more than ten minutes to map these to single-bit cells
# (256-bit shifters and multipliers, 64- and 96-bit dividers); the
# single-bit flows refuse latches (cgate's clock gate).
WORD_ONLY = {"alu_wide", "divider_wide", "cgate"}
# Registers on a derived clock with an asynchronous reset: async2sync stores
# the reset only at an edge of that clock, which the reset holds still, so
# they keep what they held before the reset.
ASYNC2SYNC_LOSES = {("clkdiv", "gate"), ("clkdiv", "asap7")}


def synth(style, top, outdir, *files, check=True):
    # proc.run ends Yosys and abc too when the time runs out, not only the script.
    done = proc.run([str(SYNTH), style, top, str(outdir), *map(str, files)], Path.cwd(), 600)
    if check:
        assert done.returncode == 0, done.stderr
    return done


def ports_of(json_path, top):
    ports = json.loads(Path(json_path).read_text())["modules"][top]["ports"]
    ins = [{"name": n, "width": len(p["bits"])} for n, p in ports.items()
           if p["direction"] == "input" and n != "clk"]
    outs = [{"name": n, "width": len(p["bits"])} for n, p in ports.items() if p["direction"] == "output"]
    return ins, outs


def value(rng, width, last):
    """Mostly uniform, with the values where arithmetic and compares turn:
    0, all ones, the top bit alone, small ones, near all ones, a repeat."""
    r = rng.random()
    if r < 0.64:
        return rng.getrandbits(width)
    if r < 0.72:
        return 0
    if r < 0.78:
        return (1 << width) - 1
    if r < 0.84:
        return 1 << (width - 1)
    if r < 0.90:
        return rng.getrandbits(min(width, 3))
    if r < 0.94:
        return ((1 << width) - 1) ^ rng.getrandbits(min(width, 3))
    return last


def stimulus(inputs, cycles, seed):
    rng = random.Random(seed)
    stim = {}
    for p in inputs:
        if p["name"] not in CONTROLS:
            values = [0]
            for _ in range(cycles):
                values.append(value(rng, p["width"], values[-1]))
            stim[p["name"]] = values[1:]
    controls = [p["name"] for p in inputs if p["name"] in CONTROLS]
    for name in controls:
        active = CONTROLS[name]
        stim[name] = [active if (j < RESET_CYCLES and name != "set") else 1 - active for j in range(cycles)]
    j = RESET_CYCLES
    while controls and j < cycles:
        if rng.random() < 0.015:
            name = rng.choice(controls)
            for k in range(j, min(cycles, j + rng.randint(1, 3))):
                stim[name][k] = CONTROLS[name]
            j += 4
        j += 1
    return stim


def elements(width):
    """The fewest equal elements of at most 64 bits that hold the port."""
    return next(n for n in range(1, width + 1) if width % n == 0 and width // n <= 64)


def simulate(json_path, torder_path, inputs, outputs, stim, cycles):
    config = {"clk": kelmora.PortConfig(clock=True, polarity=1)}
    layout = {}
    for p in inputs + outputs:
        n = elements(p["width"])
        layout[p["name"]] = (n, p["width"] // n)
        config[p["name"]] = kelmora.PortConfig(shape=(1, n), dtype=np.uint64)
    d = kelmora.HardwareDesign(json_path, torder_path, config)

    def encode(name, v):
        n, w = layout[name]
        return np.array([(v >> (i * w)) & ((1 << w) - 1) for i in range(n)], dtype=np.uint64)

    def sample():
        out = []
        for p in outputs:
            _, w = layout[p["name"]]
            out.append(sum(int(e) << (i * w) for i, e in enumerate(getattr(d.ports, p["name"]))))
        return out

    coded = {name: [encode(name, v) for v in values] for name, values in stim.items()}
    trace = []
    for j in range(cycles):
        for name, values in coded.items():
            setattr(d.ports, name, values[j])
        d.eval()
        pre = sample()
        d.eval_clocked(1)
        trace.append((pre, sample()))
    return trace


def mismatches(outputs, want, got, x_reads_zero):
    bad = []
    for j in range(RESET_CYCLES, len(want)):
        for phase in (0, 1):
            for p, a, b in zip(outputs, want[j][phase], got[j][phase]):
                expected = 0 if a is None and x_reads_zero else a
                if expected is not None and expected != b:
                    bad.append(f"cycle {j} {('pre', 'post')[phase]} {p['name']}: icarus {a} kelmora {b}")
    return bad


@pytest.fixture(scope="module")
def icarus_traces(tmp_path_factory):
    """The RTL's trace under Icarus, once per design (the stimulus is fixed)."""
    cache = {}

    def trace(design, inputs, outputs):
        if design not in cache:
            wd = tmp_path_factory.mktemp(f"icarus-{design}")
            stim = stimulus(inputs, CYCLES, seed=sum(map(ord, design)))
            icarus.write_stimulus(wd, stim)
            meta = {"top": design, "inputs": inputs, "outputs": outputs}
            if design in VERILATOR and not shutil.which("verilator"):
                pytest.skip(f"verilator is needed for {design}")
            oracle = verilator if design in VERILATOR else icarus
            cache[design] = stim, oracle.run(wd, [RTL / f"{design}.v"], meta, CYCLES, "rtl")
        return cache[design]

    return trace


CORPUS = [pytest.param(path.stem, style, id=f"{path.stem}-{style}",
                       marks=[pytest.mark.xfail(strict=True, reason="async2sync on a derived clock")]
                       if (path.stem, style) in ASYNC2SYNC_LOSES else [])
          for path in sorted(RTL.glob("*.v"))
          for style in (("word",) if path.stem in WORD_ONLY else STYLES)]


@pytest.mark.parametrize("design,style", CORPUS)
def test_flow_netlist_matches_icarus_on_the_rtl(design, style, tmp_path, icarus_traces):
    synth(style, design, tmp_path, RTL / f"{design}.v")
    json_path, torder_path = tmp_path / f"{design}.json", tmp_path / f"{design}.torder"
    inputs, outputs = ports_of(json_path, design)
    stim, want = icarus_traces(design, inputs, outputs)
    got = simulate(json_path, torder_path, inputs, outputs, stim, CYCLES)
    bad = mismatches(outputs, want, got, design in X_READS_ZERO)
    assert not bad, f"{len(bad)} mismatches, first: " + "; ".join(bad[:5])


# Asynchronous controls that change between clock edges. The word flow keeps
# them asynchronous and follows the RTL; the single-bit flows, through
# async2sync, show a control on the output at once but store it only at an
# active clock edge (the README says so). Steps: inputs, then eval() or one
# clock cycle; q after each step.
ASYNC_CASES = {
    "async_reset": (
        "module async_reset(input clk, input rst, input d, output reg q);\n"
        "  always @(posedge clk or posedge rst) if (rst) q <= 1'b1; else q <= d;\n"
        "endmodule\n",
        [({"d": 0}, "clock"), ({"rst": 1}, "eval"), ({"rst": 0}, "eval"), ({}, "clock"),
         ({"rst": 1}, "clock"), ({"rst": 0}, "eval")],
        {"rtl": [0, 1, 1, 0, 1, 1], "synced": [0, 1, 0, 0, 1, 1]},
    ),
    # A clear that comes and goes while the set stays active leaves 0.
    "set_clear": (
        "module set_clear(input clk, input rst, input set, input d, output reg q);\n"
        "  always @(posedge clk or posedge rst or posedge set)\n"
        "    if (rst) q <= 1'b0; else if (set) q <= 1'b1; else q <= d;\n"
        "endmodule\n",
        [({"d": 0}, "clock"), ({"set": 1}, "eval"), ({"rst": 1}, "eval"), ({"rst": 0}, "eval"),
         ({"set": 0}, "eval"), ({"set": 1}, "eval"), ({}, "clock"), ({"set": 0}, "eval")],
        {"rtl": [0, 1, 0, 0, 0, 1, 1, 1], "synced": [0, 1, 0, 1, 0, 1, 1, 1]},
    ),
    "latch": (
        "module latch(input clk, input en, input d, output reg q);\n"
        "  always @* if (en) q = d;\n"
        "endmodule\n",
        [({"en": 1, "d": 1}, "eval"), ({"d": 0}, "eval"), ({"d": 1}, "eval"), ({"en": 0}, "eval"),
         ({"d": 0}, "eval"), ({}, "clock"), ({"en": 1}, "eval")],
        {"rtl": [1, 0, 1, 1, 1, 1, 0], "synced": None},  # the single-bit flows refuse latches
    ),
}


@pytest.mark.parametrize("style", STYLES)
@pytest.mark.parametrize("case", sorted(ASYNC_CASES))
def test_asynchronous_controls_between_clock_edges(case, style, tmp_path):
    text, steps, expected = ASYNC_CASES[case]
    want = expected["rtl" if style == "word" else "synced"]
    (tmp_path / f"{case}.v").write_text(text)
    done = synth(style, case, tmp_path, tmp_path / f"{case}.v", check=want is not None)
    if want is None:
        assert done.returncode == 1 and "@latches" in done.stderr, done.stderr
        return
    config = {"clk": kelmora.PortConfig(clock=True, polarity=1)}
    d = kelmora.HardwareDesign(tmp_path / f"{case}.json", tmp_path / f"{case}.torder", config)
    got = []
    for inputs, action in steps:
        for name, value in inputs.items():
            setattr(d.ports, name, value)
        d.eval_clocked(1) if action == "clock" else d.eval()
        got.append(int(d.ports.q[0]))
    assert got == want


# The gate and ASAP7 flows keep the names the word flow keeps: every scope
# and every net a user named, and the registers among them follow the same
# values (their toggles from a warm state on are the same in every style).
def test_every_style_keeps_the_scopes_and_names_of_the_word_flow(tmp_path):
    config = {"clk": kelmora.PortConfig(clock=True, polarity=1),
              "rst": kelmora.PortConfig(reset=True, polarity=1)}
    registers = [("p0", "qa"), ("p1", "qa"), ("p0.acc", "total"), ("p1.acc", "total")]
    seen = {}
    for style in STYLES:
        synth(style, "hierarchy", tmp_path / style, RTL / "hierarchy.v")
        out = tmp_path / style / "hierarchy"
        d = kelmora.HardwareDesign(f"{out}.json", f"{out}.torder", config)
        d.eval_reset_clocked(2)
        d.ports.d = 5
        d.eval_clocked(3)
        warm = d.toggle_count()
        for j in range(40):
            d.ports.d = (j * 7) % 16
            d.eval_clocked(1)
        counts = d.toggle_count()
        names = {scope: {n for n in nets if not n.startswith("$")} for scope, nets in counts.items()}
        deltas = {(scope, n): counts[scope][n] - warm[scope][n] for scope, n in registers}
        seen[style] = names, deltas
    names, deltas = seen["word"]
    assert {"qa", "mixed"} <= names["p0"] and "total" in names["p1.acc"]
    assert all(deltas.values())
    for style in ("gate", "asap7"):
        assert seen[style][0] == names, style
        assert seen[style][1] == deltas, style


# Several asynchronous controls on one register, with their priority and
# per-bit values, driven at random so that they overlap, rise and fall in
# the same cycle and hold through clock edges. The word flow follows the RTL
# in every sample; the single-bit flows (async2sync) after each clock edge,
# where every control held through it.
PRIORITY_CASES = {
    "clear_over_set": (
        "module clear_over_set(input clk, input set, input clr, input [7:0] d, output reg [7:0] q);\n"
        "  always @(posedge clk or posedge set or posedge clr)\n"
        "    if (clr) q <= 8'h00; else if (set) q <= 8'hff; else q <= d;\n"
        "endmodule\n",
        STYLES,
    ),
    "low_reset_over_load": (
        "module low_reset_over_load(input clk, input rst_n, input load, input [7:0] d, output reg [7:0] q);\n"
        "  always @(posedge clk or negedge rst_n or posedge load)\n"
        "    if (!rst_n) q <= 8'h5a; else if (load) q <= 8'hc3; else q <= q + d;\n"
        "endmodule\n",
        STYLES,
    ),
    "two_registers_negedge": (
        "module two_registers_negedge(input clk, input a, input b, input [6:0] d,\n"
        "                             output reg [3:0] x, output reg [2:0] y);\n"
        "  always @(negedge clk or posedge a or negedge b)\n"
        "    if (!b) begin x <= 4'h9; y <= 3'h0; end\n"
        "    else if (a) begin x <= 4'h6; y <= 3'h7; end\n"
        "    else begin x <= d[3:0]; y <= d[6:4]; end\n"
        "endmodule\n",
        STYLES,
    ),
    "three_controls": (
        "module three_controls(input clk, input a, input b, input c, input [5:0] d, output reg [5:0] q);\n"
        "  always @(posedge clk or posedge a or posedge b or posedge c)\n"
        "    if (a) q <= 6'h2a; else if (b) q <= 6'h15; else if (c) q <= 6'h3f; else q <= d;\n"
        "endmodule\n",
        STYLES,
    ),
    "four_controls_two_registers": (
        "module four_controls_two_registers(input clk, input a, input b_n, input c, input e, input [5:0] d,\n"
        "                                   output reg [5:0] q, output reg [2:0] r);\n"
        "  always @(negedge clk or posedge a or negedge b_n or posedge c or posedge e)\n"
        "    if (a) begin q <= 6'h2a; r <= 3'd1; end\n"
        "    else if (!b_n) begin q <= 6'h15; r <= 3'd2; end\n"
        "    else if (c) begin q <= 6'h3f; r <= 3'd3; end\n"
        "    else if (e) begin q <= 6'h00; r <= 3'd4; end\n"
        "    else begin q <= d; r <= d[2:0] ^ r; end\n"
        "endmodule\n",
        STYLES,
    ),
}
PRIORITY_CORPUS = [pytest.param(case, style, id=f"{case}-{style}")
                   for case, (_, styles) in sorted(PRIORITY_CASES.items()) for style in styles]


@pytest.mark.parametrize("case,style", PRIORITY_CORPUS)
def test_several_asynchronous_controls_keep_their_priority(case, style, tmp_path):
    text, _ = PRIORITY_CASES[case]
    source = tmp_path / f"{case}.v"
    source.write_text(text)
    synth(style, case, tmp_path, source)
    json_path, torder_path = tmp_path / f"{case}.json", tmp_path / f"{case}.torder"
    inputs, outputs = ports_of(json_path, case)
    rng = random.Random(7)
    stim = {p["name"]: [rng.getrandbits(p["width"]) if p["width"] > 1 else int(rng.random() < 0.3)
                        for _ in range(CYCLES)] for p in inputs}
    icarus.write_stimulus(tmp_path, stim)
    meta = {"top": case, "inputs": inputs, "outputs": outputs}
    want = icarus.run(tmp_path, [source], meta, CYCLES, "rtl")
    got = simulate(json_path, torder_path, inputs, outputs, stim, CYCLES)
    phases = (0, 1) if style == "word" else (1,)
    # Cycle 0: a fresh active-low control is no edge for kelmora.
    bad = [f"cycle {j} {('pre', 'post')[k]} {p['name']}: icarus {a} kelmora {b}"
           for j in range(1, CYCLES) for k in phases
           for p, a, b in zip(outputs, want[j][k], got[j][k]) if a != b]
    assert not bad, f"{len(bad)} mismatches, first: " + "; ".join(bad[:5])


# What flows/synth cannot map fails in Yosys, naming the construct; and its
# own usage errors.
FAILURES = [
    ("word", "module top(input [3:0] a, b, output [7:0] y); assign y = a ** b; endmodule", 1,
     ["@unsupported", "$pow"]),
    # A register that one control sets in part: the other bits hold, so its value is not constant.
    ("gate", "module top(input clk, r, s, input [3:0] d, output reg [3:0] q);\n"
     "  always @(posedge clk or posedge r or posedge s) if (r) q <= 0; else if (s) q[3:2] <= 2'b11;\n"
     "  else q <= d;\nendmodule", 1, ["top.v:2", "control s sets q", "not constant"]),
    ("gate", "module top(input en, d, output reg q); always @* if (en) q = d; endmodule", 1,
     ["@latches", "word flow only"]),
    ("asap7", "module top(input a, output y); assign y = a endmodule", 1, ["syntax error"]),
    *[(style, "module top(input clk, input [3:0] d, output reg [3:0] q = 4'd5, output [3:0] y);\n"
       "  reg [3:0] mem [0:1]; initial mem[1] = 4'd9;\n"
       "  always @(posedge clk) begin q <= d; mem[d[0]] <= d; end\n"
       "  assign y = mem[q[0]];\nendmodule", 1, ["@initialized", "top/q", "top/mem[1]", "initial value"])
      for style in STYLES],
    ("word", "module other(input a, output y); assign y = a; endmodule", 1, ["top"]),
    ("vhdl", "module top(input a, output y); assign y = a; endmodule", 2, ["usage"]),
]


@pytest.mark.parametrize("style,text,status,words", FAILURES)
def test_what_the_flows_cannot_map_fails_in_yosys_by_name(style, text, status, words, tmp_path):
    (tmp_path / "top.v").write_text(text + "\n")
    done = synth(style, "top", tmp_path / "out", tmp_path / "top.v", check=False)
    assert done.returncode == status
    for word in words:
        assert word in done.stderr, done.stderr
    assert "Shell command returned" not in done.stderr
    assert not (tmp_path / "out" / "top.json").exists()


@pytest.mark.parametrize("style", STYLES)
def test_synth_reports_each_step_and_keeps_yosys_log(style, tmp_path):
    done = synth(style, "fsm", tmp_path, RTL / "fsm.v")
    labels = re.findall(r"^([a-z_]+):$", (REPO / "flows" / f"{style}.ys").read_text(), re.M)
    steps = re.findall(rf"^flows/synth: {style} ([a-z_]+) \(\d+ s\)$", done.stderr, re.M)
    assert steps == labels and len(labels) >= 4
    assert "flows/synth: writing" in done.stderr
    assert "Executing ABC pass" in (tmp_path / "fsm.yosys.log").read_text() or style == "word"


def test_usage_errors_name_the_problem(tmp_path):
    done = subprocess.run([str(SYNTH), "word", "top", str(tmp_path)], capture_output=True, text=True)
    assert done.returncode == 2 and "usage: flows/synth" in done.stderr
    done = synth("word", "top", tmp_path, tmp_path / "missing.v", check=False)
    assert done.returncode == 2 and "no such file" in done.stderr


def test_the_guides_example_runs_as_shown(tmp_path):
    # The README's shell and Python blocks after "The counter of", run from
    # a copy of the repository's layout, print what the README says.
    text = (REPO / "README.md").read_text()
    part = text[text.index("The counter of `examples/counter` in the three styles"):]
    shell = part.split("```sh\n", 1)[1].split("```", 1)[0]
    code = part.split("```python\n", 1)[1].split("```", 1)[0]
    (tmp_path / "flows").symlink_to(REPO / "flows")
    (tmp_path / "examples").symlink_to(REPO / "examples")
    for line in shell.splitlines():
        done = subprocess.run(line.split(), cwd=tmp_path, capture_output=True, text=True, timeout=600)
        assert done.returncode == 0, done.stderr
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    done = subprocess.run([sys.executable, "-c", code], cwd=tmp_path, capture_output=True, text=True,
                          env=env, timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout.split("\n")[:3] == ["word 7 1 1", "gate 7 1 1", "asap7 7 1 1"]
