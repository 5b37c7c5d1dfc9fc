"""Small netlist analyses for the benchmark: logic depth."""

import json
from collections import defaultdict, deque
from pathlib import Path

FLOPS = {"$_DFF_P_", "$_SDFF_PP0_", "$dff", "$adffe", "$aldff",
         "DFFHQNx1_ASAP7_75t_R", "DFFHQNx2_ASAP7_75t_R", "DFFHQNx3_ASAP7_75t_R"}


def load(netlist: Path, top: str = "bench_wrap") -> dict:
    return json.loads(Path(netlist).read_text())["modules"][top]["cells"]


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
        if c["type"] in FLOPS:
            continue
        ps = set()
        for port, bits in c["connections"].items():
            if c.get("port_directions", {}).get(port) == "input":
                for b in _bits(bits):
                    d = drv.get(b)
                    if d is not None and cells[d]["type"] not in FLOPS and d != name:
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
