"""Robustness: a short fixed-seed run of the netlist fuzzer, designs that never
settle, and interrupts of evaluations that test_interrupt.py leaves out."""

import json
import os
import re
import signal
import subprocess
import sys
import time
from pathlib import Path

import pytest

import kelmora

ROOT = Path(__file__).resolve().parents[2]
FUZZER = ROOT / "robust" / "fuzz_netlists.py"
NOT_SETTLED = re.compile(r"Design did not settle after \d+ passes")


def test_fuzzer_fixed_seeds_give_results_or_exceptions(tmp_path):
    # Each case runs in a worker process, so a crash or a hang shows up as a
    # failure of this test instead of killing pytest.
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    done = subprocess.run(
        [sys.executable, str(FUZZER), "--cases", "200", "--workers", "2", "--seed", "1",
         "--timeout", "60", "--out", str(tmp_path)],
        capture_output=True, text=True, env=env, timeout=300,
    )
    summary = json.loads((tmp_path / "summary.json").read_text())
    assert summary["failures"] == [], done.stdout[-4000:]
    assert done.returncode == 0, done.stdout[-4000:] + done.stderr[-2000:]
    assert summary["cases"] == 200
    # The generator must keep producing designs that build, or the
    # operations never reach the kernel.
    assert summary["built"] >= 60


def ring(nl, n, extra_cells=None):
    """n inverters in a ring on nets 2..n+1 (odd n never settles); `o` shows
    net 2, `a` and `y` are a spare AND gate beside it."""
    ports, nets = nl.io(o=("output", [2]), a=("input", [n + 2]), y=("output", [n + 3]))
    cells = {f"g{i}": nl.cell("$_NOT_", {"A": [2 + i], "Y": [2 + (i + 1) % n]}) for i in range(n)}
    cells["and"] = nl.cell("$_AND_", {"A": [n + 2], "B": [1], "Y": [n + 3]})
    cells.update(extra_cells or {})
    nets["ring"] = nl.net(list(range(2, 2 + n)))
    return nl.netlist({"top": nl.module(ports, cells, nets)})


@pytest.mark.parametrize("n", [1, 3, 101])
def test_non_settling_ring_reports_and_stays_usable(build, nl, n):
    design = build(ring(nl, n))
    with pytest.raises(RuntimeError) as first:
        design.eval()
    assert NOT_SETTLED.fullmatch(str(first.value))
    assert type(first.value) is RuntimeError  # an ordinary error, not an internal failure
    with pytest.raises(RuntimeError) as again:
        design.eval()
    assert str(again.value) == str(first.value)

    # Not left borrowed; the rest of the design still works.
    assert design.toggle_count(by_net=False)[""] > 0
    design.ports.a = 1
    design.stick_signal(2, 0)  # breaks the ring
    design.eval()
    assert design.ports.y[0] == 1
    assert design.ports.o[0] == 0
    design.reset()
    design.unstick_signal(2)
    with pytest.raises(RuntimeError, match=NOT_SETTLED):
        design.eval()
    assert design.netlist()["modules"]["top"]["cells"].keys() >= {"g0", "and"}


def test_non_settling_design_fails_every_clocked_driver(build, nl):
    ports, nets = nl.io(clk=("input", [10]), rst=("input", [11]))
    netlist = ring(nl, 3)
    top = netlist["modules"]["top"]
    top["ports"].update(ports)
    top["netnames"].update(nets)
    design = build(netlist, {"clk": kelmora.PortConfig(clock=True, polarity=1),
                             "rst": kelmora.PortConfig(reset=True, polarity=1)})
    for run in (design.eval_clocked, design.eval_reset_clocked):
        with pytest.raises(RuntimeError, match=NOT_SETTLED):
            run(5)
    # The first settle failed: the clock was never driven.
    assert design.toggle_count("rising")[""]["clk"] == 0
    # The reset was asserted before the clocked part failed, and stays so.
    assert design.toggle_count("rising")[""]["rst"] == 1
    design.stick_signal(2, 1)
    design.eval_clocked(2)
    assert design.toggle_count("rising")[""]["clk"] == 2


def alarm_interrupt(seconds, call):
    """Runs call() with a KeyboardInterrupt raised after `seconds`; returns
    how long it took to stop."""
    def interrupt(signum, frame):
        raise KeyboardInterrupt

    old = signal.signal(signal.SIGALRM, interrupt)
    try:
        signal.setitimer(signal.ITIMER_REAL, seconds)
        start = time.monotonic()
        with pytest.raises(KeyboardInterrupt):
            call()
        return time.monotonic() - start
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, old)


# Long enough that reaching the pass limit takes seconds even on a fast
# machine; the interrupt comes after 0.3 s.
LONG_RING = 10_001


def ordered_ring(nl, write_files, n):
    # Listed so that one pass runs round the whole ring: every pass then
    # evaluates every cell, and the pass limit takes seconds to reach.
    netlist = ring(nl, n)
    names = [f"g{i}" for i in range(n)][::-1] + ["and"]
    return write_files(netlist, nl.order({"top": names}))


def test_keyboard_interrupt_stops_a_non_settling_eval(nl, write_files):
    design = kelmora.HardwareDesign(*ordered_ring(nl, write_files, LONG_RING), {})
    stopped = alarm_interrupt(0.3, design.eval)
    assert stopped < 0.3 + 1.0
    # The interrupt is no settle error, and the design runs on afterwards.
    design.stick_signal(2, 1)
    design.ports.a = 1
    design.eval()
    assert design.ports.y[0] == 1


def test_keyboard_interrupt_in_eval_reset_clocked_leaves_reset_asserted(nl, write_files):
    n = LONG_RING
    netlist = ring(nl, n)
    top = netlist["modules"]["top"]
    ports, nets = nl.io(clk=("input", [n + 10]), rst=("input", [n + 11]), rst_seen=("output", [n + 11]))
    top["ports"].update(ports)
    top["netnames"].update(nets)
    names = [f"g{i}" for i in range(n)][::-1] + ["and"]
    files = write_files(netlist, nl.order({"top": names}))
    design = kelmora.HardwareDesign(*files, {"clk": kelmora.PortConfig(clock=True, polarity=1),
                                             "rst": kelmora.PortConfig(reset=True, polarity=1)})
    stopped = alarm_interrupt(0.3, lambda: design.eval_reset_clocked(2**32 - 1))
    assert stopped < 0.3 + 1.0
    assert design.ports.rst_seen[0] == 1
    design.reset()
    assert design.ports.rst_seen[0] == 0
    design.stick_signal(2, 0)
    design.eval_reset_clocked(1)
    assert design.ports.rst_seen[0] == 0
    assert design.toggle_count("rising")[""]["clk"] == 1
