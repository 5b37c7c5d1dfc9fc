"""Seeded input sequences, the same for Icarus and kelmora.

Cycle j applies values[name][j]. The reset is held in cycles 0 and 1 and
pulsed now and then later; `rstn` is always its inverse; the asynchronous
load `ald` fires in cycle 0 and otherwise only for single cycles, and
`aldn` is its inverse.
"""

from __future__ import annotations

import random

RESET_CYCLES = 2


def _value(rng: random.Random, width: int, prev: int, others: list[int]) -> int:
    mask = (1 << width) - 1
    r = rng.random()
    if r < 0.3:
        return prev
    if r < 0.5:
        return rng.getrandbits(width)
    if r < 0.6:
        return rng.randint(0, min(7, mask))
    if r < 0.66:
        return mask
    if r < 0.71:
        return 0
    if r < 0.77:
        top = 1 << (width - 1)
        return rng.choice([top, top - 1, top + 1, mask - 1]) & mask
    if r < 0.85 and others:
        return rng.choice(others) & mask
    if r < 0.92:
        return (prev + rng.choice([1, -1, 2])) & mask
    dense = rng.random() < 0.5
    v = 0
    for i in range(width):
        if (rng.random() < 0.85) == dense:
            v |= 1 << i
    return v


def make_stimulus(meta: dict, cycles: int, seed: int) -> dict[str, list[int]]:
    rng = random.Random(seed * 104729 + 3)
    names = [p["name"] for p in meta["inputs"]]
    widths = {p["name"]: p["width"] for p in meta["inputs"]}
    out: dict[str, list[int]] = {n: [] for n in names}
    special = {meta["reset"], meta.get("rstn"), meta.get("aload"), meta.get("aloadn")}
    prev = {n: 0 for n in names}
    for j in range(cycles):
        rst = 1 if j < RESET_CYCLES else int(rng.random() < 0.015)
        out[meta["reset"]].append(rst)
        if meta.get("rstn"):
            out[meta["rstn"]].append(1 - rst)
        if meta.get("aload"):
            last = out[meta["aload"]][-1] if j else 0
            ald = 1 if j == 0 else (0 if j == 1 or last else int(rng.random() < 0.06))
            out[meta["aload"]].append(ald)
            if meta.get("aloadn"):
                out[meta["aloadn"]].append(1 - ald)
        values = list(prev.values())
        for n in names:
            if n in special:
                continue
            v = _value(rng, widths[n], prev[n], values)
            out[n].append(v)
            prev[n] = v
    return out
