"""Small netlist analyses for the benchmark: logic depth and a flip-flop-safe
cell order.

kelmora evaluates the listed cells from the last listed to the first and
updates each flip-flop in place, so a flip-flop whose D comes straight from
another flip-flop's Q must be evaluated before that one, or it captures the
new value in the same edge (through D, or through the AD, EN or reset
inputs that it samples). The safe order lists the flip-flops last (so
they are evaluated first, before any combinational cell of the pass sees a
new Q) with the driver of every such pair listed before its user.
"""

import json
from collections import defaultdict, deque
from pathlib import Path

FLOP_Q = {"$_DFF_P_": "Q", "$_SDFF_PP0_": "Q", "$dff": "Q", "$adffe": "Q", "$aldff": "Q",
          "DFFHQNx1_ASAP7_75t_R": "QN", "DFFHQNx2_ASAP7_75t_R": "QN", "DFFHQNx3_ASAP7_75t_R": "QN"}


CLOCK_PINS = {"CLK", "C"}


def load(netlist: Path, top: str = "bench_wrap") -> dict:
    return json.loads(Path(netlist).read_text())["modules"][top]["cells"]


def read_order(torder: Path, top: str = "bench_wrap") -> list[str]:
    names, current = [], None
    for line in Path(torder).read_text().splitlines():
        line = line.strip()
        if line.startswith("module "):
            current = line[7:]
        elif line.startswith("cell ") and current == top:
            names.append(line[5:])
    return names


def _bits(conn) -> list[int]:
    return [b for b in conn if isinstance(b, int)]


def _drivers(cells: dict) -> dict[int, str]:
    drv = {}
    for name, c in cells.items():
        for port, bits in c["connections"].items():
            if c.get("port_directions", {}).get(port) == "output":
                for b in _bits(bits):
                    drv[b] = name
    return drv


def logic_depth(cells: dict) -> int:
    """Longest chain of combinational cells between flip-flops or ports."""
    drv = _drivers(cells)
    preds: dict[str, set] = {}
    succs = defaultdict(list)
    for name, c in cells.items():
        if c["type"] in FLOP_Q:
            continue
        ps = set()
        for port, bits in c["connections"].items():
            if c.get("port_directions", {}).get(port) == "input":
                for b in _bits(bits):
                    d = drv.get(b)
                    if d is not None and cells[d]["type"] not in FLOP_Q and d != name:
                        ps.add(d)
        preds[name] = ps
        for p in ps:
            succs[p].append(name)
    indeg = {n: len(p) for n, p in preds.items()}
    depth = {n: 1 for n in preds}
    queue = deque(n for n, k in indeg.items() if k == 0)
    seen = 0
    while queue:
        n = queue.popleft()
        seen += 1
        for s in succs[n]:
            depth[s] = max(depth[s], depth[n] + 1)
            indeg[s] -= 1
            if indeg[s] == 0:
                queue.append(s)
    if seen != len(preds):
        return -1  # combinational loop
    return max(depth.values(), default=0)


def flop_safe_order(cells: dict, order: list[str]) -> tuple[list[str], int, int]:
    """The order with the flip-flops moved to its end, drivers of direct
    flip-flop-to-flip-flop pairs before their users. Also returns the number
    of such direct pairs and of those that the given order lists user first
    (evaluates driver first)."""
    pos = {n: i for i, n in reversed(list(enumerate(order)))}
    flops = [n for n in order if cells.get(n, {}).get("type") in FLOP_Q]
    flop_set = set(flops)
    q_of = {}
    for n in flops:
        for b in _bits(cells[n]["connections"][FLOP_Q[cells[n]["type"]]]):
            q_of[b] = n
    users = defaultdict(list)
    indeg = {n: 0 for n in flops}
    pairs = misordered = 0
    for n in flops:
        c = cells[n]
        srcs = set()
        for port, bits in c["connections"].items():
            # Every input a flip-flop samples, not its clock.
            if port not in CLOCK_PINS and c.get("port_directions", {}).get(port) == "input":
                srcs.update(q_of[b] for b in _bits(bits) if b in q_of)
        srcs.discard(n)
        for src in srcs:
            users[src].append(n)
            indeg[n] += 1
            pairs += 1
            misordered += pos[n] < pos[src]
    queue = deque(n for n in flops if indeg[n] == 0)
    ordered = []
    while queue:
        n = queue.popleft()
        ordered.append(n)
        for u in users[n]:
            indeg[u] -= 1
            if indeg[u] == 0:
                queue.append(u)
    ordered += [n for n in flops if n not in set(ordered)]  # direct swap rings stay as they were
    return [n for n in order if n not in flop_set] + ordered, pairs, misordered


def write_flop_safe(netlist: Path, torder: Path, out: Path, top: str = "bench_wrap") -> tuple[int, int]:
    """Writes the safe order; returns (direct ff->ff pairs, pairs misordered before)."""
    cells = load(netlist, top)
    order, pairs, misordered = flop_safe_order(cells, read_order(torder, top))
    out.write_text(f"module {top}\n" + "".join(f"  cell {n}\n" for n in order))
    return pairs, misordered
