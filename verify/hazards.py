"""Where kelmora's in-place flip-flop updates can differ from Verilog.

kelmora evaluates the cells in one fixed order (the reverse of the order
file, unlisted cells first) and a flip-flop writes its output in the middle
of the pass. So when flip-flop F reads, at a clock edge, a net written by
flip-flop G of the same clock and G comes first in that order, F captures
G's new value, where Verilog's nonblocking assignments give the old one.
The same happens inside one word-level flip-flop whose D bit j is its own
Q bit i < j (copy_bits writes Q[i] before it reads D[j]).

`find` lists such places; `safe_order` writes an order file that puts every
flip-flop first in the pass, readers before the flip-flops they read from,
which removes every hazard that is not a cycle of flip-flops.
"""

from __future__ import annotations

import json
from dataclasses import dataclass
from pathlib import Path

import asap7_cells

# Flip-flop kinds: (clock pin, output pin, pins read at the clock edge).
FF_PINS = {
    "$dff": ("CLK", "Q", ("D",)),
    "$aldff": ("CLK", "Q", ("D", "AD")),
    "$adffe": ("CLK", "Q", ("D", "EN")),
    "$_DFF_P_": ("C", "Q", ("D",)),
    "$_SDFF_PP0_": ("C", "Q", ("D", "R")),
    **{n: ("CLK", "QN", ("D",)) for n in asap7_cells.FF_NAMES},
}
INVERTERS = {"$_NOT_", "$not", *(n for n in asap7_cells.NAMES if n.startswith(("INV", "CKINVDC")))}
BUFFERS = {"$_BUF_", "$pos", *(n for n in asap7_cells.NAMES if n.startswith(("BUF", "HB")))}


@dataclass
class Hazard:
    kind: str  # "ff-to-ff", "intra-cell", "clock-skew"
    reader: str
    writer: str
    detail: str

    def __str__(self) -> str:
        return f"{self.kind}: {self.reader} reads {self.writer} ({self.detail})"


def eval_order(cells: dict, torder_text: str, top: str) -> list[str]:
    """Cell names in kelmora's evaluation order."""
    listed: list[str] = []
    current = None
    orders: dict[str, list[str]] = {}
    for raw in torder_text.split("\n"):
        line = raw.strip()
        if line.startswith("module "):
            rest = line[7:]
            current = rest.split("$", 1)[1] if "$" in rest else rest
            orders[current] = []
        elif line.startswith("cell ") and current is not None:
            orders[current].append(line[5:])
    seen: set[str] = set()
    for name in orders.get(top, []):
        if name in cells and name not in seen:
            seen.add(name)
            listed.append(name)
    unlisted = [n for n in cells if n not in seen and cells[n]["type"] != "$scopeinfo"]
    return list(reversed(unlisted)) + list(reversed(listed))


def _bits(cell: dict, pin: str) -> list:
    return cell["connections"].get(pin, [])


class Analysis:
    def __init__(self, json_path: Path, torder_path: Path, top: str = "vtop"):
        data = json.loads(json_path.read_text())
        self.top = top
        self.cells: dict = data["modules"][top]["cells"]
        self.order = eval_order(self.cells, torder_path.read_text(), top)
        self.index = {n: i for i, n in enumerate(self.order)}
        self.driver: dict[int, tuple[str, str]] = {}
        for name, c in self.cells.items():
            dirs = c.get("port_directions", {})
            for pin, bits in c["connections"].items():
                if dirs.get(pin) == "output":
                    for b in bits:
                        if isinstance(b, int):
                            self.driver[b] = (name, pin)

    def clock_domain(self, name: str) -> tuple[object, int, int]:
        """(root net, inversions, cells on the way) of a flip-flop's clock."""
        c = self.cells[name]
        clk_pin, _, _ = FF_PINS[c["type"]]
        net = _bits(c, clk_pin)[0]
        inv = depth = 0
        while isinstance(net, int) and net in self.driver and depth < 64:
            drv, _ = self.driver[net]
            t = self.cells[drv]["type"]
            ins = [p for p, d in self.cells[drv].get("port_directions", {}).items() if d == "input"]
            if t not in INVERTERS | BUFFERS or len(ins) != 1:
                break
            inv += t in INVERTERS
            depth += 1
            net = _bits(self.cells[drv], ins[0])[0]
        polarity = c["parameters"].get("CLK_POLARITY", "1")
        if isinstance(polarity, str):
            polarity = int(polarity, 2) if polarity.strip("01") == "" else 1
        return net, (inv + (0 if polarity else 1)) % 2, depth

    def find(self) -> list[Hazard]:
        out: list[Hazard] = []
        ffs = [n for n in self.order if self.cells[n]["type"] in FF_PINS]
        domains = {n: self.clock_domain(n) for n in ffs}
        depth_by_domain: dict[tuple, set[int]] = {}
        for n in ffs:
            root, par, depth = domains[n]
            depth_by_domain.setdefault((root, par), set()).add(depth)
        for key, depths in depth_by_domain.items():
            if len(depths) > 1:
                out.append(Hazard("clock-skew", str(key[0]), "", f"clock depths {sorted(depths)}"))
        for n in ffs:
            c = self.cells[n]
            _, qpin, reads = FF_PINS[c["type"]]
            q = _bits(c, qpin)
            qpos = {b: i for i, b in enumerate(q) if isinstance(b, int)}
            for pin in reads:
                for j, b in enumerate(_bits(c, pin)):
                    if not isinstance(b, int):
                        continue
                    if pin in ("D", "AD") and b in qpos and qpos[b] < j:
                        out.append(Hazard("intra-cell", n, n, f"{pin}[{j}] is Q[{qpos[b]}]"))
                        continue
                    drv = self.driver.get(b)
                    if drv is None or drv[0] == n or self.cells[drv[0]]["type"] not in FF_PINS:
                        continue
                    g = drv[0]
                    if self.index[g] < self.index[n] and domains[g][:2] == domains[n][:2]:
                        out.append(Hazard("ff-to-ff", n, g, f"{pin}[{j}]"))
        return out

    def safe_order_text(self) -> str:
        """An order file with flip-flops first, each before those it reads."""
        ffs = [n for n in self.order if self.cells[n]["type"] in FF_PINS]
        ffset = set(ffs)
        reads_from: dict[str, set[str]] = {n: set() for n in ffs}
        for n in ffs:
            c = self.cells[n]
            for pin in FF_PINS[c["type"]][2]:
                for b in _bits(c, pin):
                    drv = self.driver.get(b) if isinstance(b, int) else None
                    if drv and drv[0] in ffset and drv[0] != n:
                        reads_from[n].add(drv[0])
        # Kahn's order on "reader before the flip-flop it reads"; a cycle of
        # flip-flops cannot be ordered and is broken at the earliest one.
        indeg = {n: 0 for n in ffs}
        for n in ffs:
            for m in reads_from[n]:
                indeg[m] += 1
        placed: list[str] = []
        done: set[str] = set()
        while len(placed) < len(ffs):
            ready = [n for n in ffs if n not in done and indeg[n] == 0]
            n = min(ready or [x for x in ffs if x not in done], key=self.index.__getitem__)
            placed.append(n)
            done.add(n)
            for m in reads_from[n]:
                indeg[m] -= 1
        rest = [n for n in self.order if n not in ffset]
        evaluation = placed + rest
        lines = [f"module {self.top}"] + [f"  cell {n}" for n in reversed(evaluation)]
        return "\n".join(lines) + "\n"
