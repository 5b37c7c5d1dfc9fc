"""The example under examples/counter runs and shows what it promises."""

import json
import os
import pathlib
import shutil
import subprocess
import sys

import pytest

EXAMPLE = pathlib.Path(__file__).resolve().parents[2] / "examples" / "counter"


def run_demo():
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    done = subprocess.run(
        [sys.executable, str(EXAMPLE / "run_demo.py")], capture_output=True, text=True, env=env, timeout=120
    )
    assert done.returncode == 0, done.stderr
    return done.stdout.splitlines()


def test_demo_counts_adds_and_reports_toggles():
    lines = run_demo()
    assert lines[0] == "scopes: ['', 'u_adder', 'u_counter']"
    assert lines[1] == "inputs: ['clk', 'rst', 'en', 'offset']"
    rows = {line[:14].strip(): line[14:].split() for line in lines if "count=" in line}
    assert rows["after reset"] == ["count=", "0", "total=", "0", "carry=0"]
    assert rows["cycle 5"] == ["count=", "5", "total=255", "carry=0"]
    assert rows["cycle 6"] == ["count=", "6", "total=", "0", "carry=1"]  # 6 + 250 wraps
    assert rows["held 3 cycles"] == ["count=", "8", "total=", "2", "carry=1"]
    scopes = lines[lines.index("toggles per scope:") + 1 :][:3]
    assert [s.split()[0] for s in scopes] == ["(top)", "u_adder", "u_counter"]
    assert "  q          8" in lines  # the count rose bit by bit 8 times from 0 to 8
    assert any(line.startswith("netlist graph: 7 nodes") for line in lines)


@pytest.mark.skipif(shutil.which("yosys") is None, reason="needs yosys")
def test_committed_netlist_matches_the_verilog(tmp_path):
    synth = EXAMPLE.parents[1] / "flows" / "synth"
    subprocess.run([str(synth), "word", "counter_top", str(tmp_path), "counter.v"], cwd=EXAMPLE,
                   check=True, timeout=120)
    fresh = json.loads((tmp_path / "counter_top.json").read_text())
    committed = json.loads((EXAMPLE / "counter_top.json").read_text())
    if fresh["creator"] != committed["creator"]:
        pytest.skip(f"made by another Yosys: {committed['creator']}")
    assert fresh == committed
    assert (tmp_path / "counter_top.torder").read_text() == (EXAMPLE / "counter_top.torder").read_text()
