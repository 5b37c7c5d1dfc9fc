"""Ctrl-C stops a long evaluation promptly and leaves the design usable."""

import os
import signal
import subprocess
import sys
import textwrap
import time

import pytest

from kelmora import HardwareDesign, PortConfig

CHAIN = 10_000


@pytest.fixture
def chain_files(nl, write_files):
    """A chain of inverters from clk to out, ordered so that each pass moves
    a change one inverter further: one clock edge takes CHAIN passes of
    CHAIN cells, so a long run spends its time inside single settles."""
    ports, nets = nl.io(clk=("input", [2]), out=("output", [2 + CHAIN]))
    cells = {f"g{i}": nl.cell("$_NOT_", {"A": [2 + i], "Y": [3 + i]}) for i in range(CHAIN)}
    return write_files(nl.netlist({"top": nl.module(ports, cells, nets)}))


WIDE = 1 << 16


@pytest.fixture
def wide_files(nl, write_files):
    """One 65536-bit $xor whose every output bit follows clk: each clock
    edge costs one wide evaluation in a settle of two passes, so a long run
    spends its time inside that one cell."""
    ports, nets = nl.io(clk=("input", [2]), out=("output", [3]))
    params = {"A_SIGNED": 0, "B_SIGNED": 0, "A_WIDTH": WIDE, "B_WIDTH": WIDE, "Y_WIDTH": WIDE}
    conns = {"A": ["0"] * WIDE, "B": [2] * WIDE, "Y": list(range(3, 3 + WIDE))}
    cells = {"x": nl.cell("$xor", conns, parameters=params)}
    nets["y"] = nl.net(conns["Y"])
    return write_files(nl.netlist({"top": nl.module(ports, cells, nets)}))


def load(files):
    return HardwareDesign(*files, {"clk": PortConfig(clock=True, polarity=1)})


def settled_out(design):
    # An even number of inverters: out follows clk once the chain has settled.
    design.eval()
    return int(design.ports.out[0])


def test_keyboard_interrupt_stops_eval_clocked_within_a_second(chain_files):
    design = load(chain_files)

    def interrupt(signum, frame):
        raise KeyboardInterrupt

    old = signal.signal(signal.SIGALRM, interrupt)
    try:
        signal.setitimer(signal.ITIMER_REAL, 0.3)
        start = time.monotonic()
        with pytest.raises(KeyboardInterrupt):
            design.eval_clocked(2**32 - 1)
        stopped = time.monotonic() - start
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, old)
    assert stopped < 0.3 + 1.0

    # Not left borrowed, and the nets are consistent again after settling.
    assert design.toggle_count(by_net=False)[""] > 0
    design.stick_signal(2, 0)
    assert settled_out(design) == 0
    design.stick_signal(2, 1)
    assert settled_out(design) == 1


CHILD = textwrap.dedent(
    """
    import signal, sys, time
    from kelmora import HardwareDesign, PortConfig

    # Python keeps SIGINT ignored when it starts so (a script's background
    # job), and the SIGINT below would then never arrive.
    signal.signal(signal.SIGINT, signal.default_int_handler)
    design = HardwareDesign(sys.argv[1], sys.argv[2], {"clk": PortConfig(clock=True, polarity=1)})
    print("ready", flush=True)
    try:
        design.eval_clocked(2**32 - 1)
        print("finished", flush=True)
    except KeyboardInterrupt:
        print("interrupted", flush=True)
    design.reset()
    design.eval()
    print("usable", int(design.ports.out[0]), flush=True)
    """
)


@pytest.mark.parametrize("design", ["chain_files", "wide_files"])
def test_sigint_interrupts_a_child_process(design, request):
    chain_files = request.getfixturevalue(design)
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    child = subprocess.Popen(
        [sys.executable, "-c", CHILD, *map(str, chain_files)],
        stdout=subprocess.PIPE,
        text=True,
        env=env,
    )
    try:
        assert child.stdout.readline() == "ready\n"
        time.sleep(0.3)
        child.send_signal(signal.SIGINT)
        sent = time.monotonic()
        assert child.stdout.readline() == "interrupted\n"
        assert time.monotonic() - sent < 1.0
        assert child.stdout.readline() == "usable 0\n"
        assert child.wait(timeout=30) == 0
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
