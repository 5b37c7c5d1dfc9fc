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


@pytest.mark.parametrize("style", ["gate", "asap7"])
def test_every_single_bit_cell_on_its_truth_table(style, tmp_path):
    import cell_sweep
    import kelmora

    assert cell_sweep.run(style, tmp_path, kelmora) == []


def test_word_flipflop_shifting_into_itself_smears_bit0(tmp_path):
    # One $dff whose D bit j is its own Q bit j-1: kelmora copies D to Q bit
    # by bit, in place, so one clock edge moves bit 0 through the whole word.
    # Verilog shifts by one place. No order file can change this.
    import eval_order_demo
    import hazards
    import icarus
    import kelmora
    import kelmora_sim
    import synth

    text = eval_order_demo.DESIGNS["shift_in_word"]
    (tmp_path / "vtop.v").write_text(text)
    meta = eval_order_demo.meta_of(text)
    cycles = 12
    stim = {"rst": [0] * cycles, "d": [1] * cycles}
    icarus.write_stimulus(tmp_path, stim)
    rtl = icarus.run(tmp_path, [tmp_path / "vtop.v"], meta, cycles, "rtl")
    nl = synth.synthesize(tmp_path, "word", 0)
    assert [h.kind for h in hazards.Analysis(nl.json_path, nl.torder_path).find()] == ["intra-cell"] * 7
    plain = kelmora_sim.choose_layouts(meta, 0, plain=True)
    got, _ = kelmora_sim.simulate(kelmora, nl.json_path, nl.torder_path, meta, stim, cycles, plain)
    assert [post for _, post in got[:3]] == [[0xFF]] * 3
    assert [post for _, post in rtl[:3]] == [[None], [None], [None]]  # x shifted in from the left
    assert rtl[8][1] == [0xFF]
