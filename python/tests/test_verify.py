"""Differential check against Icarus Verilog on a few fixed random designs,
each in the word-level, single-bit and ASAP7 netlist styles (verify/).
The long batch is `make verify-long`."""

import argparse
import shutil
import sys
from pathlib import Path

import pytest

pytestmark = pytest.mark.skipif(
    not (shutil.which("yosys") and shutil.which("iverilog") and shutil.which("vvp")),
    reason="yosys and iverilog are needed for the differential tests",
)

VERIFY = Path(__file__).resolve().parents[2] / "verify"
sys.path.insert(0, str(VERIFY))


def _args(profile, cycles):
    return argparse.Namespace(no_kelmora=False, profile=profile, cycles=cycles,
                              styles=["word", "gate", "asap7"], netcheck=False,
                              plain_ports=False, rerun=50, yosys_timeout=300.0)


@pytest.mark.parametrize("seed,profile", [(1, "small"), (2, "small"), (3, "small"),
                                          (4, "small"), (7, "default")])
def test_random_design_matches_icarus(seed, profile, tmp_path):
    import case

    result = case.run_case(seed, tmp_path, _args(profile, 200))
    assert "rtl_undefined" not in result
    runs = {s["style"]: s for s in result["styles"]}
    assert sorted(runs) == ["asap7", "gate", "word"]
    for style, run in runs.items():
        assert run["status"] == "pass", (style, run)


@pytest.mark.parametrize("seed", [1, 2])
def test_every_word_level_kind_at_random_widths(seed, tmp_path):
    # All 30 kinds (31 names) and 9 more cells, widths 1-300, against Icarus
    # on Yosys' cell library.
    import kelmora
    import word_sweep

    result = word_sweep.run(seed, tmp_path, kelmora)
    assert {c.kind for c in result.cells} == set(word_sweep.KINDS)
    assert sum(result.compared.values()) > 3000
    assert result.bad == []


def test_ports_that_may_be_x_compare_only_where_icarus_gives_a_value():
    import case

    meta = {"outputs": [{"name": "q", "width": 4}, {"name": "y", "width": 4}], "maybe_x": ["y"]}
    first = case.FIRST_COMPARED
    pad = [([0, 0], [0, 0])] * first
    rows = [  # Icarus (pre, post), kelmora (pre, post), mismatches
        (([1, None], [1, 2]), ([1, 7], [1, 2]), 0),   # y undefined in Icarus: not compared
        (([1, 3], [1, 2]), ([1, 7], [1, 2]), 1),      # y defined: compared
        (([None, 3], [1, 2]), ([1, 3], [1, 2]), 1),   # q is not in maybe_x
    ]
    for want, got, n in rows:
        assert case.compare(meta, pad + [want], pad + [got])[0] == n, (want, got)
    assert case.undefined(meta, pad + [([1, None], [None, 0])]) == ["q"]


@pytest.mark.parametrize("style", ["gate", "asap7"])
def test_every_single_bit_cell_on_its_truth_table(style, tmp_path):
    import cell_sweep
    import kelmora

    assert cell_sweep.run(style, tmp_path, kelmora) == []


# Registers fed straight from registers: flip-flops whose D is another
# flip-flop's Q, or its own Q in another bit. Every one must behave as the
# RTL says with the plain torder file, in every style.
REGISTER_DESIGNS = {
    "delay4": ("""
module vtop(input clk, input rst, input [3:0] d, output [3:0] q);
  reg [3:0] r1, r2, r3, r4;
  always @(posedge clk)
    if (rst) begin r1 <= 0; r2 <= 0; r3 <= 0; r4 <= 0; end
    else begin r1 <= d; r2 <= r1; r3 <= r2; r4 <= r3; end
  assign q = r4;
endmodule
""", [("d", 4)], [("q", 4)]),
    # One flip-flop word whose D bits are its own Q bits (an asynchronous
    # reset keeps the word-level $adffe's D free of a reset multiplexer).
    "rotate_in_word": ("""
module vtop(input clk, input rst, input [3:0] d, output [7:0] q);
  reg [7:0] r;
  always @(posedge clk or posedge rst)
    if (rst) r <= 8'h2d; else r <= {r[6:0], r[7]};
  assign q = r;
endmodule
""", [("d", 4)], [("q", 8)]),
    "shift_in_word": ("""
module vtop(input clk, input rst, input [3:0] d, output [7:0] q);
  reg [7:0] r;
  always @(posedge clk or posedge rst)
    if (rst) r <= 0; else r <= {r[6:0], d[0]};
  assign q = r;
endmodule
""", [("d", 4)], [("q", 8)]),
    "swap_and_ring": ("""
module vtop(input clk, input rst, input [3:0] d, output [3:0] a, output [3:0] b,
            output [3:0] x, output [3:0] y, output [3:0] z);
  reg [3:0] ra, rb, rx, ry, rz;
  always @(posedge clk or posedge rst)
    if (rst) begin ra <= 4'h5; rb <= 4'ha; rx <= 4'h1; ry <= 4'h2; rz <= 4'h4; end
    else begin ra <= rb; rb <= ra; rx <= rz; ry <= rx; rz <= ry; end
  assign a = ra; assign b = rb; assign x = rx; assign y = ry; assign z = rz;
endmodule
""", [("d", 4)], [("a", 4), ("b", 4), ("x", 4), ("y", 4), ("z", 4)]),
    "fir4": ("""
module vtop(input clk, input rst, input [7:0] d, output [11:0] y);
  reg [7:0] x0, x1, x2, x3;
  reg [11:0] acc;
  always @(posedge clk)
    if (rst) begin x0 <= 0; x1 <= 0; x2 <= 0; x3 <= 0; acc <= 0; end
    else begin
      x0 <= d; x1 <= x0; x2 <= x1; x3 <= x2;
      acc <= x0 * 3 + x1 * 5 + x2 * 7 + x3 * 2;
    end
  assign y = acc;
endmodule
""", [("d", 8)], [("y", 12)]),
}


@pytest.mark.parametrize("style", ["word", "gate", "asap7"])
@pytest.mark.parametrize("name", sorted(REGISTER_DESIGNS))
def test_register_to_register_designs_match_icarus_with_plain_torder(name, style, tmp_path):
    import case
    import icarus
    import kelmora
    import kelmora_sim
    import stimulus
    import synth

    text, ins, outs = REGISTER_DESIGNS[name]
    (tmp_path / "vtop.v").write_text(text)
    meta = {"top": "vtop", "clock": "clk", "reset": "rst", "seed": 0,
            "inputs": [{"name": "rst", "width": 1, "signed": False}]
            + [{"name": n, "width": w, "signed": False} for n, w in ins],
            "outputs": [{"name": n, "width": w} for n, w in outs]}
    cycles = 60
    stim = stimulus.make_stimulus(meta, cycles, 5)
    icarus.write_stimulus(tmp_path, stim)
    rtl = icarus.run(tmp_path, [tmp_path / "vtop.v"], meta, cycles, "rtl")
    assert case.undefined(meta, rtl) == []
    nl = synth.synthesize(tmp_path, style, 0)
    plain = kelmora_sim.choose_layouts(meta, 0, plain=True)
    got, _ = kelmora_sim.simulate(kelmora, nl.json_path, nl.torder_path, meta, stim, cycles, plain)
    assert case.compare(meta, rtl, got) == (0, [])


@pytest.mark.parametrize("style", ["word", "gate", "asap7"])
def test_flows_run_in_a_directory_given_relative_to_the_callers(style, tmp_path, monkeypatch):
    # As `case.py --out rel/dir`: the tools run inside that directory, so
    # the paths handed to them (the flow script, the jittered Liberty file of
    # seed 1, the netlist read back) must not be relative to the caller's.
    import kelmora
    import synth

    monkeypatch.chdir(tmp_path)
    wd = Path("rel") / "dir"
    wd.mkdir(parents=True)
    (wd / "vtop.v").write_text(REGISTER_DESIGNS["delay4"][0])
    nl = synth.synthesize(wd, style, 1)
    assert sum(nl.cells.values()) > 0
    kelmora.HardwareDesign(nl.json_path, nl.torder_path, {})
