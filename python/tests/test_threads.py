"""Designs used from several threads: a call on a busy design waits for it
instead of failing, evaluations let other threads run, re-entrant calls on
one thread still meet the borrow, waits end on Ctrl-C or when they could
never end, and a fork's child can use its designs.

Every loop here is bounded by a count, and every wait by a timeout."""

import os
import signal
import subprocess
import sys
import threading
import time
import traceback
import warnings

import pytest

from kelmora import HardwareDesign, PortConfig

CHAIN = 1500
CLOCK = {"clk": PortConfig(clock=True, polarity=1)}


@pytest.fixture
def chain_files(nl, write_files):
    """Inverters from clk to out, ordered so that a clock edge takes CHAIN
    passes: every clock cycle is slow, so a run's length is set by its
    cycle count."""
    ports, nets = nl.io(clk=("input", [2]), out=("output", [2 + CHAIN]), a=("input", [3 + CHAIN]),
                        y=("output", [4 + CHAIN]))
    cells = {f"g{i}": nl.cell("$_NOT_", {"A": [2 + i], "Y": [3 + i]}) for i in range(CHAIN)}
    cells["buf"] = nl.cell("$_BUF_", {"A": [3 + CHAIN], "Y": [4 + CHAIN]})
    return write_files(nl.netlist({"top": nl.module(ports, cells, nets)}))


def load(files):
    return HardwareDesign(*files, CLOCK)


def cycles_for(design, seconds):
    """Clock cycles that take about `seconds` on this machine now."""
    design.eval_clocked(1)  # the first settle evaluates every cell
    k = 1
    while True:
        start = time.monotonic()
        design.eval_clocked(k)
        took = time.monotonic() - start
        if took > 0.05 or k >= 2**24:
            break
        k *= 2
    design.reset()
    return max(2, int(seconds * k / max(took, 1e-9)))


class Runner(threading.Thread):
    """Runs fn in a thread and keeps what it raised."""

    def __init__(self, fn):
        super().__init__(daemon=True)
        self.fn = fn
        self.error = None
        self.started_run = threading.Event()

    def run(self):
        self.started_run.set()
        try:
            self.fn()
        except BaseException as e:  # noqa: B036 - reported by the test
            self.error = e

    def finish(self, timeout=60):
        self.join(timeout)
        assert not self.is_alive(), "thread did not finish"
        if self.error is not None:
            raise self.error


def test_calls_from_other_threads_wait_for_a_busy_design(nl, build):
    # Methods, port reads and writes and exports from four threads at once
    # on one design: each waits its turn, none sees a borrow error.
    design = build(nl.and_gate())
    errors = []

    def work(k):
        try:
            for i in range(150):
                design.ports.a = (i + k) & 1
                design.ports.b = 1
                design.eval()
                assert design.ports.y[0] in (0, 1)
                design.toggle_count(by_net=False)
                if i % 25 == 0:
                    assert "top" in design.netlist()["modules"]
                    design.netlist_graph()
        except BaseException as e:  # noqa: B036
            errors.append(e)

    threads = [threading.Thread(target=work, args=(k,)) for k in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(120)
    assert not any(t.is_alive() for t in threads)
    assert errors == []
    design.ports.a = 1
    design.eval()
    assert design.ports.y[0] == 1


def test_a_long_run_lets_other_threads_run(chain_files):
    # The run releases the interpreter lock: a Python thread keeps ticking.
    design = load(chain_files)
    n = cycles_for(design, 1.0)
    ticks = []
    stop = threading.Event()

    def heartbeat():
        while not stop.is_set():
            ticks.append(time.monotonic())
            time.sleep(0.005)

    beat = threading.Thread(target=heartbeat)
    beat.start()
    try:
        start = time.monotonic()
        design.eval_clocked(n)
        end = time.monotonic()
    finally:
        stop.set()
        beat.join(10)
    during = [t for t in ticks if start <= t <= end]
    # About 200 ticks in 1 s; with the lock held throughout there would be
    # one or two. Far fewer than 200 still shows it on a loaded machine.
    assert len(during) >= 10, f"{len(during)} ticks in {end - start:.2f} s"


def test_a_waiting_thread_gets_the_design_when_the_run_ends(chain_files):
    design = load(chain_files)
    n = cycles_for(design, 0.5)
    run = Runner(lambda: design.eval_clocked(n))
    run.start()
    run.started_run.wait(10)
    time.sleep(0.05)
    design.ports.a = 1  # waits for the run if it is still going
    design.eval()
    assert design.ports.y[0] == 1
    run.finish()
    assert design.toggle_count("rising")[""]["clk"] == n


def test_independent_designs_in_threads_give_the_serial_results(chain_files):
    designs = [load(chain_files) for _ in range(4)]
    counts = [3, 5, 8, 13]

    def run(d, k):
        for _ in range(k):
            d.eval_clocked(2)
            d.eval()

    threads = [Runner(lambda d=d, k=k: run(d, k)) for d, k in zip(designs, counts)]
    for t in threads:
        t.start()
    for t in threads:
        t.finish()
    serial = load(chain_files)
    for d, k in zip(designs, counts):
        serial.reset()
        run(serial, k)
        assert d.toggle_count() == serial.toggle_count()


def test_environment_writes_from_another_thread_leave_construction_alone(chain_files, capfd, monkeypatch):
    # Construction runs without the interpreter lock while a Python thread
    # keeps setting and deleting KELMORA_DEBUG and other variables (so the
    # environment block is reallocated): no crash, and each build writes its
    # debug lines for all its cells or for none.
    noise = [f"KELMORA_TEST_NOISE_{i}" for i in range(64)]
    for name in noise:
        monkeypatch.delenv(name, raising=False)
    monkeypatch.setenv("KELMORA_DEBUG", "1")
    load(chain_files)
    full = capfd.readouterr().out
    assert full.count("Parsing cell `") == CHAIN + 1
    stop = threading.Event()

    def rewrite():
        i = 0
        while not stop.is_set():
            os.environ["KELMORA_DEBUG"] = "1"
            os.environ[noise[i % 64]] = "x" * (i % 300)
            os.environ.pop("KELMORA_DEBUG")
            os.environ.pop(noise[(i + 32) % 64], None)
            i += 1

    writer = Runner(rewrite)
    writer.start()
    try:
        deadline = time.monotonic() + 10
        for _ in range(40):
            load(chain_files)
            out = capfd.readouterr().out
            whole = out in ("", full)  # not compared by pytest: its diff of 200 kB texts says less
            assert whole, f"{out.count('Parsing cell `')} of {CHAIN + 1} cells printed"
            if time.monotonic() > deadline:
                break
    finally:
        stop.set()
        writer.finish()


def test_ctrl_c_ends_a_wait_for_a_busy_design(chain_files):
    design = load(chain_files)
    n = cycles_for(design, 1.5)
    run = Runner(lambda: design.eval_clocked(n))
    run.start()
    run.started_run.wait(10)
    time.sleep(0.1)

    def interrupt(signum, frame):
        raise KeyboardInterrupt

    old = signal.signal(signal.SIGALRM, interrupt)
    try:
        signal.setitimer(signal.ITIMER_REAL, 0.2)
        start = time.monotonic()
        try:
            design.eval()
        except KeyboardInterrupt:
            pass
        stopped = time.monotonic() - start
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, old)
    run.finish()
    # Either the wait was interrupted promptly, or the run had already ended.
    assert stopped < 0.2 + 1.0
    design.eval()  # neither lock nor borrow left behind


def test_a_signal_handler_meets_the_borrow_of_the_run_it_interrupts(chain_files):
    design = load(chain_files)
    seen = []

    def handler(signum, frame):
        for call in (design.eval, lambda: design.ports.out, lambda: design.toggle_count()):
            try:
                call()
            except RuntimeError as e:
                seen.append(str(e))
        raise KeyboardInterrupt

    old = signal.signal(signal.SIGALRM, handler)
    try:
        signal.setitimer(signal.ITIMER_REAL, 0.2)
        with pytest.raises(KeyboardInterrupt):
            design.eval_clocked(2**32 - 1)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, old)
    assert seen == ["Already borrowed", "Already borrowed", "Already mutably borrowed"]
    design.eval()


class CallsBack:
    """An integer index whose conversion runs a callback first."""

    def __init__(self, value, callback):
        self.value = value
        self.callback = callback

    def __index__(self):
        self.callback()
        return self.value


def test_a_wait_that_could_never_end_is_refused(nl, build):
    # Each thread holds one design (its argument is being converted) and
    # asks for the other's: the second to ask would wait for ever.
    first, second = build(nl.and_gate()), build(nl.and_gate())
    both_hold = threading.Barrier(2, timeout=30)
    refused = []

    def cross(other):
        def callback():
            both_hold.wait()
            try:
                other.eval()
            except RuntimeError as e:
                refused.append(str(e))
        return callback

    threads = [Runner(lambda d=d, o=o: d.stick_signal(CallsBack(2, cross(o)), 1))
               for d, o in ((first, second), (second, first))]
    for t in threads:
        t.start()
    for t in threads:
        t.finish()
    assert len(refused) == 1 and refused[0].startswith("Already borrowed")
    for d in (first, second):
        d.eval()
        assert d.toggle_count("rising")[""]["a"] == 0  # net 2 stuck, never toggled


SHUTDOWN_CHILD = """
import sys, threading, time
from kelmora import HardwareDesign

class CallsBack:
    def __init__(self, callback):
        self.callback = callback
    def __index__(self):
        self.callback()
        return 2

design = HardwareDesign(sys.argv[1], sys.argv[2], {})
holding = threading.Event()
def hold():
    holding.set()
    time.sleep(600)  # the design stays locked by this daemon thread
threading.Thread(target=lambda: design.stick_signal(CallsBack(hold), 1), daemon=True).start()
holding.wait(30)

class Report:
    def __init__(self, design, out):
        self.design, self.out = design, out
    def __del__(self):  # runs while the interpreter shuts down
        try:
            self.design.toggle_count()
            self.out.write("read\\n")
        except RuntimeError as e:
            self.out.write(f"{e}\\n")
        self.out.flush()
sys.modules["report"] = Report(design, sys.stdout)
"""


def test_a_wait_at_shutdown_for_a_stopped_thread_is_refused(nl, write_files):
    # Shutting down, the interpreter never lets the daemon thread that holds
    # the design run again: a finalizer that waited for it would hang the exit.
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    child = subprocess.run([sys.executable, "-c", SHUTDOWN_CHILD, *map(str, write_files(nl.and_gate()))],
                           capture_output=True, text=True, env=env, timeout=30)
    assert child.returncode == 0, child.stderr
    assert child.stdout == "Already borrowed (by a thread that the interpreter's shutdown has stopped)\n"


def fork_and_check(child):
    """Runs child() in a forked child; its failure fails the test."""
    read_end, write_end = os.pipe()
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)  # forking with threads running
        pid = os.fork()
    if pid == 0:
        os.close(read_end)
        status = 0
        try:
            child()
        except BaseException:  # noqa: B036
            os.write(write_end, traceback.format_exc().encode())
            status = 1
        finally:
            os._exit(status)
    os.close(write_end)
    deadline = time.monotonic() + 60
    while True:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            break
        if time.monotonic() > deadline:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            pytest.fail("the forked child hung")
        time.sleep(0.01)
    with os.fdopen(read_end, "rb") as f:
        report = f.read().decode()
    assert os.waitstatus_to_exitcode(status) == 0, report


@pytest.mark.skipif(sys.platform != "linux", reason="fork")
def test_a_fork_child_can_use_designs_busy_in_other_threads(chain_files, nl, tmp_path, write_files):
    busy = load(chain_files)
    n = cycles_for(busy, 1.0)
    run = Runner(lambda: busy.eval_clocked(n))

    # A construction in another thread that waits for its netlist holds
    # its PortConfig borrowed meanwhile.
    fifo = tmp_path / "netlist.fifo"
    os.mkfifo(fifo)
    _, order = write_files(nl.and_gate())
    config = PortConfig()
    building = Runner(lambda: HardwareDesign(str(fifo), order, {"a": config}))

    run.start()
    building.start()
    run.started_run.wait(10)
    building.started_run.wait(10)
    time.sleep(0.1)

    def child():
        busy.reset()
        busy.ports.a = 1
        busy.eval()
        assert busy.ports.y[0] == 1
        busy.eval_clocked(1)
        assert busy.toggle_count("rising")[""]["clk"] == 1
        config.polarity = 1  # no borrow left by the vanished thread

    try:
        fork_and_check(child)
    finally:
        import json

        with open(fifo, "w") as f:
            json.dump(nl.and_gate(), f)
        run.finish()
        building.finish()
