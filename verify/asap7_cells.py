"""The ASAP7 cell vocabulary that kelmora simulates: names, pins, functions.

One table; gen_liberty.py turns it into a Liberty file and Verilog models,
and the verification runner uses it to check mapped netlists.
"""

from __future__ import annotations

import re
from dataclasses import dataclass

SUFFIX = "_ASAP7_75t_R"


@dataclass(frozen=True)
class CellFunc:
    stem: str
    endings: tuple[str, ...]
    inputs: tuple[str, ...]
    # output pin -> boolean function in Liberty syntax over the inputs
    outputs: tuple[tuple[str, str], ...]
    sequential: bool = False

    @property
    def names(self) -> list[str]:
        return [self.stem + e + SUFFIX for e in self.endings]


def _and(pins):
    return "(" + "&".join(pins) + ")"


def _or(pins):
    return "(" + "|".join(pins) + ")"


def _maj(a, b, c):
    return f"(({a}&{b})|({a}&{c})|({b}&{c}))"


# Pins of a single-pin group that carry the index 1 in these families.
_INDEXED_SINGLE = {
    "OA31": {"B"},
    "OA331": {"C"},
    "OAI311": {"B", "C"},
    "OAI331": {"C"},
    "AOI331": {"C"},
}


def _group_pins(stem: str, digits: str) -> list[list[str]]:
    groups = []
    for letter, d in zip("ABC", digits):
        n = int(d)
        if n == 1:
            pin = letter + "1" if letter in _INDEXED_SINGLE.get(stem, ()) else letter
            groups.append([pin])
        else:
            groups.append([f"{letter}{i}" for i in range(1, n + 1)])
    return groups


def _and_or(stem: str, family: str, digits: str, endings) -> CellFunc:
    groups = _group_pins(stem, digits)
    pins = tuple(p for g in groups for p in g)
    if family in ("AO", "AOI"):
        f = _or([_and(g) if len(g) > 1 else g[0] for g in groups])
    else:
        f = _and([_or(g) if len(g) > 1 else g[0] for g in groups])
    if family.endswith("I"):
        f = "!" + f
    return CellFunc(stem, tuple(endings), pins, (("Y", f),))


def _simple(stem, endings, inputs, func, out="Y"):
    return CellFunc(stem, tuple(endings.split()), tuple(inputs.split()), ((out, func),))


def _build() -> list[CellFunc]:
    cells: list[CellFunc] = []
    s = cells.append
    s(_simple("BUF", "x10 x12 x12f x16f x24 x2 x3 x4 x4f x5 x6f x8", "A", "A"))
    for hb in ("HB1", "HB2", "HB3", "HB4"):
        s(_simple(hb, "xp67", "A", "A"))
    s(_simple("CKINVDC", "x10 x11 x12 x14 x16 x20 x5p33 x6p67 x8 x9p33", "A", "!A"))
    s(_simple("INV", "x11 x13 x1 x2 x3 x4 x5 x6 x8 xp33 xp67", "A", "!A"))
    five = "A B C D E".split()
    for n, ends in ((2, "x2 x4 x6"), (3, "x1 x2 x4"), (4, "x1 x2"), (5, "x1 x2")):
        ins = " ".join(five[:n])
        s(_simple(f"AND{n}", ends, ins, _and(five[:n])))
        s(_simple(f"OR{n}", ends, ins, _or(five[:n])))
    for n, ends in ((2, "x1 x1p5 x2 xp33 xp5 xp67"), (3, "x1 x2 xp33"), (4, "xp25 xp75"), (5, "xp2")):
        s(_simple(f"NAND{n}", ends, " ".join(five[:n]), "!" + _and(five[:n])))
    for n, ends in ((2, "x1 x1p5 x2 xp33 xp67"), (3, "x1 x2 xp33"), (4, "xp25 xp75"), (5, "xp2")):
        s(_simple(f"NOR{n}", ends, " ".join(five[:n]), "!" + _or(five[:n])))
    s(CellFunc("FA", ("x1",), ("A", "B", "CI"),
               (("SN", "!(A^B^CI)"), ("CON", "!" + _maj("A", "B", "CI")))))
    s(CellFunc("HA", ("xp5",), ("A", "B"), (("SN", "!(A^B)"), ("CON", "!(A&B)"))))
    s(_simple("MAJI", "xp5", "A B C", "!" + _maj("A", "B", "C")))
    s(_simple("MAJ", "x2 x3", "A B C", _maj("A", "B", "C")))
    s(CellFunc("TIEHI", ("x1",), (), (("H", "1"),)))
    s(CellFunc("TIELO", ("x1",), (), (("L", "0"),)))
    s(_simple("XNOR2", "x1 x2 xp5", "A B", "!(A^B)"))
    s(_simple("XOR2", "x1 x2 xp5", "A B", "(A^B)"))
    s(_simple("O2A1O1I", "xp33 xp5", "A1 A2 B C", "!((((A1|A2)&B))|C)"))
    s(_simple("A2O1A1I", "xp33", "A1 A2 B C", "!((((A1&A2)|B))&C)"))
    s(_simple("A2O1A1O1I", "xp25", "A1 A2 B C D", "!((((((A1&A2)|B))&C))|D)"))
    families = {
        "OA": [("211", "x2"), ("21", "x2"), ("221", "x2"), ("222", "x2"), ("22", "x2"),
               ("31", "x2"), ("331", "x1 x2"), ("332", "x1 x2"), ("333", "x1 x2"), ("33", "x2")],
        "OAI": [("211", "xp5"), ("21", "x1 xp33 xp5"), ("221", "xp5"), ("222", "xp33"),
                ("22", "x1 xp33 xp5"), ("311", "xp33"), ("31", "xp33 xp67"), ("321", "xp33"),
                ("322", "xp33"), ("32", "xp33"), ("331", "xp33"), ("332", "xp33"),
                ("333", "xp33"), ("33", "xp33")],
        "AO": [("211", "x2"), ("21", "x1 x2"), ("221", "x1 x2"), ("222", "x2"), ("22", "x1 x2"),
               ("31", "x2"), ("322", "x2"), ("32", "x1 x2"), ("331", "x1 x2"), ("332", "x1 x2"),
               ("333", "x1 x2"), ("33", "x2")],
        "AOI": [("211", "x1 xp5"), ("21", "x1 xp33 xp5"), ("221", "x1 xp5"), ("222", "xp33"),
                ("22", "x1 xp33 xp5"), ("311", "xp33"), ("31", "xp33 xp67"), ("321", "xp33"),
                ("322", "xp5"), ("32", "xp33"), ("331", "xp33"), ("332", "xp33"),
                ("333", "xp33"), ("33", "xp33")],
    }
    for fam, rows in families.items():
        for digits, ends in rows:
            s(_and_or(fam + digits, fam, digits, ends.split()))
    s(CellFunc("DFFHQN", ("x1", "x2", "x3"), ("CLK", "D"), (("QN", "IQN"),), sequential=True))
    return cells


CELLS: list[CellFunc] = _build()
NAMES: list[str] = [n for c in CELLS for n in c.names]
BY_NAME: dict[str, CellFunc] = {n: c for c in CELLS for n in c.names}
FF_NAMES: list[str] = [n for c in CELLS if c.sequential for n in c.names]


def drive_strength(ending: str) -> float:
    """x1p5 -> 1.5, xp33 -> 0.33, x12f -> 12."""
    m = re.fullmatch(r"x(\d*)(?:p(\d+))?f?", ending)
    if not m:
        raise ValueError(ending)
    whole = int(m.group(1)) if m.group(1) else 0
    frac = float("0." + m.group(2)) if m.group(2) else 0.0
    return whole + frac


def evaluate(func: str, env: dict[str, int]) -> int:
    """Evaluates a Liberty function over 0/1 pin values (used by self-checks)."""
    expr = func
    for pin in sorted(env, key=len, reverse=True):
        expr = re.sub(rf"\b{pin}\b", str(env[pin]), expr)
    expr = expr.replace("!", " 1^").replace("&", " & ").replace("|", " | ")
    return int(eval(expr, {"__builtins__": {}})) & 1  # noqa: S307 (our own table)


assert len(NAMES) == 172, len(NAMES)
assert len(CELLS) == 85  # 80 kinds; the BUF/HB and INV/CKINVDC kinds are split by stem here
