"""The shared benchmark netlists through the module, replayed on the Icarus
traces made from them: per line, write the inputs, eval(), compare the
outputs (from line 2 on, where Icarus has no x), eval_clocked(1). Then
reset() and the same replay again, which must give the same outputs and
the same toggle counts. Skipped where ../shared is not beside the checkout.
KELMORA_BENCH_LINES sets how many lines (all: 0).
"""

import os
from pathlib import Path

import numpy as np
import pytest

import kelmora

LINES = int(os.environ.get("KELMORA_BENCH_LINES") or 300)
DESIGNS = Path(__file__).resolve().parents[2].parent / "shared" / "bench" / "designs"


def cases():
    if not DESIGNS.is_dir():
        return []
    out = []
    for netlist in sorted(DESIGNS.glob("*/*.json")):
        stem = netlist.name[: -len(".json")]
        variant = stem.split(".", 1)[1]
        trace = netlist.parent / f"trace.{variant}.txt"
        order = netlist.parent / f"{stem}.torder"
        if trace.exists() and order.exists():
            out.append(pytest.param(netlist, order, trace, id=stem))
    return out


def read_trace(path):
    headers = [line for line in path.read_text().splitlines() if line.startswith("#")]
    fields = headers[1].split()[2:]
    cut = fields.index("|")

    def ports(words):
        return [(w[: w.index("[")], int(w[w.index("[") + 1 : -1])) for w in words]

    rows = []
    for line in path.read_text().splitlines():
        if line.startswith("#") or "|" not in line:
            continue
        words = line.split()[1:]
        words.remove("|")
        rows.append(words)
    return ports(fields[:cut]), ports(fields[cut + 1 :]), rows


def elements(width):
    return next(n for n in range(1, width + 1) if width % n == 0 and width // n <= 64)


def replay(d, inputs, outputs, rows):
    layout = {name: (elements(w), w // elements(w)) for name, w in inputs + outputs}
    got = []
    for row in rows:
        for (name, _), text in zip(inputs, row):
            n, w = layout[name]
            v = int(text, 16)
            setattr(d.ports, name, np.array([(v >> (i * w)) & ((1 << w) - 1) for i in range(n)], dtype=np.uint64))
        d.eval()
        sample = []
        for name, _ in outputs:
            _, w = layout[name]
            sample.append(sum(int(e) << (i * w) for i, e in enumerate(getattr(d.ports, name))))
        got.append(sample)
        d.eval_clocked(1)
    return got


@pytest.mark.parametrize("netlist,order,trace", cases())
def test_netlist_replays_its_icarus_trace(netlist, order, trace):
    inputs, outputs, rows = read_trace(trace)
    rows = rows[:LINES] if LINES else rows
    config = {"clk": kelmora.PortConfig(clock=True, polarity=1)}
    for name, w in inputs + outputs:
        config[name] = kelmora.PortConfig(shape=(1, elements(w)), dtype=np.uint64)
    d = kelmora.HardwareDesign(str(netlist), str(order), config)
    first = replay(d, inputs, outputs, rows)
    bad = []
    for j, (row, sample) in enumerate(zip(rows, first)):
        if j < 2:
            continue
        for (name, w), text, value in zip(outputs, row[len(inputs) :], sample):
            if "x" not in text and int(text, 16) != value:
                bad.append(f"line {j} {name}: icarus {text} kelmora {value:0{(w + 3) // 4}x}")
    assert not bad, "\n".join(bad[:20])
    toggles = d.toggle_count("total", by_net=True)
    d.reset()
    assert all(v == 0 for scope in d.toggle_count("total", by_net=True).values() for v in scope.values())
    assert replay(d, inputs, outputs, rows) == first
    assert d.toggle_count("total", by_net=True) == toggles
