"""Reading the two files of a design from places other than regular files
(FIFOs, devices), within a memory limit, and stopping on Ctrl-C: while a
read waits for a writer, and while a large netlist is parsed and built.
KELMORA_MEMORY_LIMIT makes the limit small enough for a test."""

import json
import os
import resource
import signal
import threading
import time

import pytest

import kelmora

ENOMEM = "Cannot allocate memory (os error 12)"


def alarm_interrupt(seconds, call):
    """Runs call() with a KeyboardInterrupt raised after `seconds`; returns
    how long it took to stop, or None when call() returned first."""
    def interrupt(signum, frame):
        raise KeyboardInterrupt

    old = signal.signal(signal.SIGALRM, interrupt)
    try:
        signal.setitimer(signal.ITIMER_REAL, seconds)
        start = time.monotonic()
        try:
            call()
        except KeyboardInterrupt:
            return time.monotonic() - start
        return None
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, old)


@pytest.fixture
def fifo(tmp_path):
    path = tmp_path / "stream.fifo"
    os.mkfifo(path)
    return path


class Writer(threading.Thread):
    """Writes chunks into a FIFO until done or the reader goes away."""

    def __init__(self, path, chunks):
        super().__init__(daemon=True)
        self.path, self.chunks = path, chunks

    def run(self):
        try:
            with open(self.path, "wb") as f:
                for chunk in self.chunks:
                    f.write(chunk)
        except BrokenPipeError:
            pass


def test_ctrl_c_stops_a_read_that_waits_for_a_writer(fifo, nl, write_files):
    _, order = write_files(nl.and_gate())
    for netlist, torder in ((fifo, order), (order.with_suffix(".json"), fifo)):
        stopped = alarm_interrupt(0.3, lambda n=netlist, t=torder: kelmora.HardwareDesign(n, t, {}))
        assert stopped is not None and stopped < 0.3 + 1.0


def test_both_files_can_come_through_fifos(tmp_path, nl):
    paths = []
    for name in ("netlist.fifo", "order.fifo"):
        paths.append(tmp_path / name)
        os.mkfifo(paths[-1])
    text = json.dumps(nl.and_gate(), indent=1).encode()
    writers = [Writer(paths[0], [text[i:i + 7] for i in range(0, len(text), 7)]),
               Writer(paths[1], [b"module top\n", b"cell g\n"])]
    for w in writers:
        w.start()
    design = kelmora.HardwareDesign(*paths, {})
    for w in writers:
        w.join(30)
    design.ports.a = design.ports.b = 1
    design.eval()
    assert design.ports.y[0] == 1


@pytest.mark.parametrize("source", ["/dev/zero", "fifo", "regular"])
def test_reads_stop_at_the_memory_limit(source, fifo, tmp_path, write_files, nl, monkeypatch):
    limit = 16 << 20  # reads may take half
    monkeypatch.setenv("KELMORA_MEMORY_LIMIT", str(limit))
    _, order = write_files(nl.and_gate())
    writer = None
    if source == "fifo":
        writer = Writer(fifo, [b" " * (1 << 20)] * 64)
        writer.start()
        path = fifo
    elif source == "regular":
        path = tmp_path / "big.json"
        with open(path, "wb") as f:
            f.truncate(limit)  # a sparse file of zeros, twice what a read may take
    else:
        path = source
    peak_before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
    with pytest.raises(RuntimeError) as e:
        kelmora.HardwareDesign(path, order, {})
    assert str(e.value) == ENOMEM
    grown = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024 - peak_before
    assert grown < limit
    if writer is not None:
        writer.join(30)


def test_memory_limit_setting_must_be_a_number(build, nl, monkeypatch):
    for text in ("16M", "-1", "0", "1e9", "12 "):
        monkeypatch.setenv("KELMORA_MEMORY_LIMIT", text)
        with pytest.raises(ValueError) as e:
            build(nl.and_gate())
        assert str(e.value) == f"KELMORA_MEMORY_LIMIT must be a positive number of bytes, not `{text}`"
    monkeypatch.setenv("KELMORA_MEMORY_LIMIT", "")
    build(nl.and_gate())


def test_read_errors_keep_the_system_texts(tmp_path, write_files, nl):
    net, order = write_files(nl.and_gate())
    cases = [
        (tmp_path, order, "Is a directory (os error 21)"),
        (tmp_path / "missing.json", order, "No such file or directory (os error 2)"),
        (net, tmp_path, "Is a directory (os error 21)"),
        (str(net) + "\0x", order, "file name contained an unexpected NUL byte"),
    ]
    for netlist, torder, text in cases:
        with pytest.raises(RuntimeError) as e:
            kelmora.HardwareDesign(netlist, torder, {})
        assert str(e.value) == text


def chain_netlist_text(n):
    """n inverters in a chain, written straight as JSON text."""
    cells = ",".join(
        f'"g{i}":{{"type":"$_NOT_","port_directions":{{"A":"input","Y":"output"}},'
        f'"connections":{{"A":[{2 + i}],"Y":[{3 + i}]}}}}'
        for i in range(n))
    return ('{"modules":{"top":{"attributes":{"top":1},'
            '"ports":{"a":{"direction":"input","bits":[2]},"y":{"direction":"output","bits":[%d]}},'
            '"cells":{%s},"netnames":{"a":{"bits":[2]},"y":{"bits":[%d]}}}}}' % (2 + n, cells, 2 + n))


def test_ctrl_c_stops_building_a_large_netlist(tmp_path):
    net, order = tmp_path / "chain.json", tmp_path / "chain.torder"
    n = 200_000
    net.write_text(chain_netlist_text(n))
    order.write_text("module top\n" + "".join(f"cell g{i}\n" for i in range(n)))
    start = time.monotonic()
    kelmora.HardwareDesign(net, order, {})
    took = time.monotonic() - start
    if took < 0.1:
        pytest.skip(f"construction took only {took:.3f} s")
    # Stopped a third of the way in: while parsing, flattening or building.
    stopped = alarm_interrupt(took / 3, lambda: kelmora.HardwareDesign(net, order, {}))
    assert stopped is not None, "construction finished before the interrupt"
    assert stopped < took / 3 + 1.0
