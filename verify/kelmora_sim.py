"""Drives a kelmora HardwareDesign through a stimulus, sampling like the
Icarus testbench: per cycle write every input, eval() and sample ("pre"),
then one clock cycle and sample again ("post"). The reset cycles go through
eval_reset_clocked (on `rst`, or on the active-low `rstn`), the rest through
eval_clocked.
"""

from __future__ import annotations

import random
from dataclasses import dataclass
from pathlib import Path

import numpy as np

import stimulus

# dtype name, element bits, signed
_DTYPES = [("uint8", 8, False), ("uint16", 16, False), ("uint32", 32, False),
           ("uint64", 64, False), ("int8", 8, True), ("int16", 16, True),
           ("int32", 32, True), ("int64", 64, True)]


@dataclass(frozen=True)
class Layout:
    """How one port's bits sit in its NumPy array."""
    dtype: str
    elems: int
    elem_bits: int  # W: port bits per element
    signed: bool

    @staticmethod
    def plain(width: int) -> "Layout":
        return Layout("uint64", 1, width, False)

    def encode(self, v: int) -> np.ndarray:
        if self.dtype == "bool":
            return np.array([(v >> i) & 1 for i in range(self.elems)], dtype=bool)
        w, mask = self.elem_bits, (1 << self.elem_bits) - 1
        vals = []
        for i in range(self.elems):
            c = (v >> (i * w)) & mask
            if self.signed and c >> (w - 1):
                c -= 1 << w
            vals.append(c)
        return np.array(vals, dtype=self.dtype)

    def decode(self, arr: np.ndarray) -> int:
        if self.dtype == "bool":
            return sum(int(bool(x)) << i for i, x in enumerate(arr))
        w, mask = self.elem_bits, (1 << self.elem_bits) - 1
        return sum((int(x) & mask) << (i * w) for i, x in enumerate(arr))


def choose_layouts(meta: dict, seed: int, plain: bool) -> dict[str, Layout]:
    rng = random.Random(seed * 31337 + 5)
    out: dict[str, Layout] = {}
    for p in meta["inputs"] + meta["outputs"]:
        w = p["width"]
        if plain or p["name"] in (meta["reset"], meta.get("rstn")) or rng.random() < 0.6:
            out[p["name"]] = Layout.plain(w)
            continue
        options = [Layout("bool", w, 1, False)] if w <= 16 else []
        for name, bits, signed in _DTYPES:
            for elems in range(1, w + 1):
                if w % elems == 0 and w // elems <= bits:
                    options.append(Layout(name, elems, w // elems, signed))
        out[p["name"]] = rng.choice(options)
    return out


def reset_role(meta: dict, seed: int) -> tuple[str, int]:
    """The port eval_reset_clocked drives, and its active level: `rst`, or
    in half of the designs that have it, the active-low `rstn`."""
    if meta.get("rstn") and random.Random(seed * 7 + 1).random() < 0.5:
        return meta["rstn"], 0
    return meta["reset"], 1


def port_config(kelmora, meta: dict, layouts: dict[str, Layout], reset: tuple[str, int]) -> dict:
    cfg = {meta["clock"]: kelmora.PortConfig(clock=True, polarity=1)}
    for name, lay in layouts.items():
        kw = {"shape": (1, lay.elems), "dtype": np.dtype(lay.dtype).type}
        if name == reset[0]:
            kw.update(reset=True, polarity=reset[1])
        cfg[name] = kelmora.PortConfig(**kw)
    return cfg


Sample = list[int]


def simulate(kelmora, json_path: Path, torder_path: Path, meta: dict,
             stim: dict[str, list[int]], cycles: int, layouts: dict[str, Layout],
             rerun: int = 0, reset: tuple[str, int] | None = None,
             ) -> tuple[list[tuple[Sample, Sample]], list[tuple[Sample, Sample]]]:
    """Returns the (pre, post) samples of the run, and of a second run of
    `rerun` cycles after reset() (which must give the same trace)."""
    cfg = port_config(kelmora, meta, layouts, reset or (meta["reset"], 1))
    d = kelmora.HardwareDesign(str(json_path), str(torder_path), cfg)
    ports = d.ports
    ins = [p["name"] for p in meta["inputs"]]
    outs = [p["name"] for p in meta["outputs"]]
    enc = {n: [layouts[n].encode(v) for v in stim[n]] for n in ins}
    dec = [(n, layouts[n].decode) for n in outs]

    def run(n: int) -> list[tuple[Sample, Sample]]:
        trace = []
        for j in range(n):
            for name in ins:
                setattr(ports, name, enc[name][j])
            d.eval()
            pre = [f(getattr(ports, name)) for name, f in dec]
            if j < stimulus.RESET_CYCLES:
                d.eval_reset_clocked(1)
            else:
                d.eval_clocked(1)
            post = [f(getattr(ports, name)) for name, f in dec]
            trace.append((pre, post))
        return trace

    first = run(cycles)
    second: list[tuple[Sample, Sample]] = []
    if rerun:
        d.reset()
        second = run(min(rerun, cycles))
    return first, second
