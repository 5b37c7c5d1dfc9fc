"""Random synthesizable Verilog designs for differential testing.

    gen_design.py SEED [--out DIR] [--profile small|default|wide]

Writes DIR/vtop.v and DIR/vtop.meta.json (ports and the roles of the special
inputs). Every design has a clock `clk` and an active-high `rst`; some also
have `rstn` (always the inverse of `rst`), `ald` (asynchronous load) and
`aldn` (its inverse, for active-low loads).

The designs are built so that both simulators must agree once the reset has
been applied for the first two cycles:
- every register holding state has a reset (or an asynchronous load pulsed
  in cycle 0); registers without either only pipeline primary inputs;
- registers may be fed straight from registers: bare copies, delay lines,
  swaps, shift registers and rotations inside one word, enables that are a
  bare register bit;
- divisors have bit 0 forced to 1, or (with `zero_divisors`) are guarded
  (`b == 0 ? 1 : b`) or may be 0: such a quotient goes only to an output
  port, listed in the meta's `maybe_x`, whose samples are compared only where
  Icarus gives a defined value;
- shift amounts are at most 6 bits wide (9 with `wide_words`); part-selects
  with a variable base never leave their vector;
- words are at most 64 bits wide; with `wide_words` the word-level operators
  reach 300 bits (ports stay at 64 bits: wide values are built from inputs
  and cut into several outputs) and `case` statements have 65 to 300 arms;
- asynchronous-load data comes straight from primary inputs and the load is
  pulsed for single cycles, which keeps `async2sync` netlists equivalent.
"""

from __future__ import annotations

import argparse
import dataclasses
import json
import random
from dataclasses import dataclass
from pathlib import Path

TOP = "vtop"


@dataclass(frozen=True)
class Profile:
    max_width: int = 64
    max_mul_width: int = 24  # operand width of * (gate netlists grow with its square)
    max_div_width: int = 12
    wide_arith_chance: float = 0.06  # chance that one * or / goes beyond its cap
    wide_div_width: int = 32  # a 60-bit divider keeps abc busy for many minutes
    n_inputs: tuple[int, int] = (2, 6)
    n_regs: tuple[int, int] = (2, 7)
    n_wires: tuple[int, int] = (4, 14)
    n_combs: tuple[int, int] = (0, 3)
    # Constructs beyond 64-bit words: operands to 300 bits, shift amounts to
    # 9 bits, case statements of 65-300 arms.
    wide_words: bool = True
    wide_max: int = 300
    # Guarded divisors and divisors that may be 0; signed dividends of 64 bits.
    zero_divisors: bool = True
    # Registers fed straight from registers (copies, chains, swaps, shifts,
    # rotations).
    reg_to_reg: bool = True


PROFILES = {
    "small": Profile(max_width=16, max_mul_width=8, max_div_width=8, n_regs=(1, 3), n_wires=(2, 6),
                     wide_max=130),
    "default": Profile(),
    "wide": Profile(max_mul_width=32, max_div_width=16, wide_arith_chance=0.15, wide_div_width=64),
}


@dataclass
class Sig:
    name: str
    width: int
    signed: bool
    kind: str  # in, reg, wire, comb


@dataclass
class Expr:
    text: str
    width: int
    signed: bool


@dataclass
class Reg:
    sig: Sig
    kind: str  # data, counter, fsm, pipe, aload, copy, shift, rotate, chain, swap
    edge: str  # posedge / negedge
    reset: str  # sync, sync_n, async, async_n, aload, aload_n, none
    reset_value: str = ""
    src: str = ""  # chain: the stage before; swap: the partner


class DesignGen:
    def __init__(self, seed: int, profile: Profile):
        self.rng = random.Random(seed)
        self.seed = seed
        self.p = profile
        self.inputs: list[Sig] = []
        self.pool: list[Sig] = []  # what expressions may read
        self.regs: list[Reg] = []
        self.wires: list[tuple[Sig, str]] = []
        self.combs: list[tuple[Sig, list[str]]] = []
        self.used: set[str] = set()
        self.features: set[str] = set()
        self.counter = 0
        self.has_rstn = self.rng.random() < 0.4
        self.has_ald = self.rng.random() < 0.3
        self.has_aldn = self.has_ald and self.rng.random() < 0.5
        self.maybe_x: list[str] = []  # outputs that Icarus may show as x
        # Widest word of the design; ports stay within max_width.
        self.limit = profile.wide_max if profile.wide_words else profile.max_width

    # ----- helpers -------------------------------------------------------

    def width(self, lo: int = 1, hi: int | None = None) -> int:
        hi = min(hi or self.limit, self.limit)
        lo = min(lo, hi)
        r = self.rng.random()
        if r < 0.12:
            w = 1
        elif r < 0.45:
            w = self.rng.randint(2, 8)
        elif r < 0.65:
            w = self.rng.randint(9, 16)
        elif r < 0.83:
            w = self.rng.randint(17, 32)
        elif r < 0.93:
            w = self.rng.randint(33, 63)
        elif r < 0.97 or not self.p.wide_words or hi <= 64:
            w = 64
        else:
            w = self.rng.randint(65, self.p.wide_max)
        return max(lo, min(hi, w))

    def wide_width(self) -> int:
        """A width beyond 64 bits, for the word-level operators."""
        r = self.rng.random()
        if r < 0.4:
            return self.rng.choice([65, 96, 127, 128, 129, 192, 255, 256, 257, self.p.wide_max])
        return self.rng.randint(65, self.p.wide_max)

    def name(self, prefix: str) -> str:
        self.counter += 1
        return f"{prefix}{self.counter}"

    def const(self, width: int, signed: bool = False) -> Expr:
        r = self.rng.random()
        if r < 0.2:
            v = 0
        elif r < 0.35:
            v = (1 << width) - 1
        elif r < 0.5:
            v = self.rng.randint(0, min(7, (1 << width) - 1))
        else:
            v = self.rng.getrandbits(width)
        s = "s" if signed else ""
        return Expr(f"{width}'{s}h{v:x}", width, signed)

    def pick(self, kinds=None, min_width: int = 1, exclude: set[str] | None = None) -> Sig:
        cands = [s for s in self.pool if s.width >= min_width
                 and (kinds is None or s.kind in kinds)
                 and (exclude is None or s.name not in exclude)]
        if not cands:
            cands = [s for s in self.inputs if s.width >= min_width] or self.inputs
        s = self.rng.choice(cands)
        self.used.add(s.name)
        return s

    def slice_of(self, s: Sig, width: int) -> Expr:
        """Exactly `width` bits of s (width <= s.width), unsigned."""
        if width >= s.width:
            return Expr(s.name, s.width, s.signed)
        lo = self.rng.randint(0, s.width - width)
        if width == 1:
            return Expr(f"{s.name}[{lo}]", 1, False)
        return Expr(f"{s.name}[{lo + width - 1}:{lo}]", width, False)

    def exact(self, width: int, kinds=None) -> Expr:
        """A concatenation of pool bits that is exactly `width` bits wide."""
        parts, need = [], width
        while need > 0:
            s = self.pick(kinds)
            take = min(need, s.width, self.rng.randint(1, need))
            if take == need or self.rng.random() < 0.6:
                take = min(need, s.width)
            parts.append(self.slice_of(s, take).text)
            need -= take
        text = parts[0] if len(parts) == 1 else "{" + ", ".join(parts) + "}"
        return Expr(text, width, False)

    def atom(self, kinds=None, max_width: int | None = None) -> Expr:
        s = self.pick(kinds)
        r = self.rng.random()
        if max_width is not None and s.width > max_width:
            e = self.slice_of(s, self.rng.randint(1, max_width))
        elif r < 0.55:
            e = Expr(s.name, s.width, s.signed)
        elif r < 0.8 and s.width > 1:
            e = self.slice_of(s, self.rng.randint(1, s.width))
        else:
            e = Expr(s.name, s.width, s.signed)
        if self.rng.random() < 0.15:
            if e.signed:
                e = Expr(f"$unsigned({e.text})", e.width, False)
            else:
                e = Expr(f"$signed({e.text})", e.width, True)
        return e

    def operand(self, depth: int, max_width: int | None = None) -> Expr:
        if depth <= 0 or self.rng.random() < 0.55:
            if self.rng.random() < 0.1 and max_width is None:
                return self.const(self.width(1, 16), self.rng.random() < 0.3)
            return self.atom(max_width=max_width)
        e = self.expr(depth - 1)
        if max_width is not None and e.width > max_width:
            return self.atom(max_width=max_width)
        return e

    def cond(self, depth: int = 1) -> Expr:
        """A one-bit condition."""
        r = self.rng.random()
        if r < 0.35:
            s = self.pick()
            return self.slice_of(s, 1)
        if r < 0.75:
            a, b = self.operand(depth), self.operand(depth)
            op = self.rng.choice(["==", "!=", "<", "<=", ">", ">="])
            self.features.add("cmp")
            return Expr(f"({a.text} {op} {b.text})", 1, False)
        if r < 0.9:
            op = self.rng.choice(["&", "|", "^", "~&", "~|", "~^"])
            self.features.add("reduce")
            return Expr(f"({op}{self.operand(depth).text})", 1, False)
        op = self.rng.choice(["&&", "||"])
        self.features.add("logic")
        return Expr(f"({self.operand(depth).text} {op} {self.operand(depth).text})", 1, False)

    def shift_amount(self) -> Expr:
        bits = 9 if self.p.wide_words else 6
        if self.rng.random() < 0.2:
            v = self.rng.randint(0, (1 << bits) - 1)
            return Expr(f"{v}", v.bit_length() or 1, False)
        s = self.pick()
        return self.slice_of(s, self.rng.randint(1, min(bits, s.width)))

    def divisor(self, width: int, signed: bool, guard: str = "odd") -> Expr:
        """odd: bit 0 forced to 1; guarded: `b == 0 ? 1 : b` through a wire
        of its own (so a netlist may evaluate the divider before the guard);
        bare: any bits, 0 included."""
        s = self.pick(min_width=1)
        width = min(width, s.width)
        if guard != "odd":
            text = self.slice_of(s, width).text
            if guard == "guarded":
                name = self.name("g")
                self.wires.append((Sig(name, width, False, "wire"), f"({text} == 0) ? {width}'d1 : {text}"))
                self.used.add(name)
                text = name
        elif width <= 1:
            text = "1'b1"
        else:
            lo = self.rng.randint(0, s.width - width)
            hi = lo + width - 1
            text = "{" + (f"{s.name}[{hi}]" if hi == lo + 1 else f"{s.name}[{hi}:{lo + 1}]") + ", 1'b1}"
        if signed:
            return Expr(f"$signed({text})", width, True)
        return Expr(text, width, False)

    def division(self, guard: str) -> tuple[str, int, bool]:
        rg = self.rng
        cap = self.arith_cap(self.p.max_div_width, self.p.wide_div_width)
        signed = rg.random() < 0.4
        s = self.pick()
        # A signed remainder of the most negative 64-bit value by -1 is 0 in
        # Verilog; below 64 bits it never reaches the kernel's word limit.
        top = 64 if self.p.zero_divisors else 63
        a = self.slice_of(s, rg.randint(1, min(cap, s.width, top)))
        if signed:
            a = Expr(f"$signed({a.text})", a.width, True)
        d = self.divisor(rg.randint(1, cap), signed, guard)
        op = rg.choice(["/", "%"])
        self.features.add(("div" if op == "/" else "mod") + ("" if guard == "odd" else f"_{guard}"))
        return f"{a.text} {op} {d.text}", max(a.width, d.width), signed

    def arith_cap(self, cap: int, wide: int | None = None) -> int:
        if self.rng.random() < self.p.wide_arith_chance:
            return min(self.p.max_width, wide or self.p.max_width)
        return cap

    def expr(self, depth: int = 2) -> Expr:
        """A random expression of every operator the word-level cells cover."""
        r = self.rng.random()
        rg = self.rng
        if r < 0.2:
            a, b = self.operand(depth), self.operand(depth)
            op = rg.choice(["+", "-", "+", "-"])
            self.features.add("addsub")
            return Expr(f"({a.text} {op} {b.text})", max(a.width, b.width), a.signed and b.signed)
        if r < 0.27:
            cap = self.arith_cap(self.p.max_mul_width)
            a, b = self.operand(depth, cap), self.operand(depth, cap)
            self.features.add("mul")
            # A full product of two wide operands is far too big for abc in
            # the gate flows; wide operands keep a product of 64 bits.
            top = self.limit if max(a.width, b.width) <= self.p.max_mul_width else 64
            width = min(top, a.width + b.width if rg.random() < 0.5 else max(a.width, b.width))
            return self.sized(f"{a.text} * {b.text}", width, a.signed and b.signed)
        if r < 0.33:
            guard = "guarded" if self.p.zero_divisors and rg.random() < 0.5 else "odd"
            return self.sized(*self.division(guard))
        if r < 0.37:
            a = self.operand(depth)
            op = rg.choice(["-", "~", "-"])
            self.features.add("neg" if op == "-" else "not")
            return Expr(f"({op}{a.text})", a.width, a.signed)
        if r < 0.5:
            a, b = self.operand(depth), self.operand(depth)
            op = rg.choice(["&", "|", "^", "~^"])
            self.features.add("bitwise")
            return Expr(f"({a.text} {op} {b.text})", max(a.width, b.width), a.signed and b.signed)
        if r < 0.6:
            a = self.operand(depth)
            amt = self.shift_amount()
            kind = rg.random()
            self.features.add("shift")
            if kind < 0.35:
                return Expr(f"({a.text} << {amt.text})", a.width, a.signed)
            if kind < 0.65:
                return Expr(f"({a.text} >> {amt.text})", a.width, a.signed)
            if kind < 0.9:
                self.features.add("sshr")
                return Expr(f"($signed({a.text}) >>> {amt.text})", a.width, True)
            return Expr(f"({a.text} <<< {amt.text})", a.width, a.signed)
        if r < 0.68:
            return self.cond(depth)
        if r < 0.72:
            self.features.add("logic")
            return Expr(f"(!{self.operand(depth).text})", 1, False)
        if r < 0.84:
            c = self.cond(max(0, depth - 1))
            a, b = self.operand(depth), self.operand(depth)
            self.features.add("mux")
            return Expr(f"({c.text} ? {a.text} : {b.text})", max(a.width, b.width), a.signed and b.signed)
        if r < 0.9:
            parts, total = [], 0
            for _ in range(rg.randint(2, 3)):
                e = self.atom(max_width=max(1, self.limit - total - 1))
                if total + e.width > self.limit:
                    break
                parts.append(e.text)
                total += e.width
            if len(parts) < 2:
                return self.atom()
            self.features.add("concat")
            return Expr("{" + ", ".join(parts) + "}", total, False)
        if r < 0.93:
            a = self.atom(max_width=16)
            n = rg.randint(2, max(2, self.limit // a.width))
            self.features.add("replicate")
            return Expr(f"{{{n}{{{a.text}}}}}", n * a.width, False)
        return self.indexed()

    def sized(self, text: str, width: int, signed: bool) -> Expr:
        """The expression through a wire of its own width: a wider context
        would otherwise widen the multiplier or divider along with it."""
        name = self.name("t")
        self.wires.append((Sig(name, width, signed, "wire"), text))
        self.used.add(name)
        return Expr(name, width, signed)

    def indexed(self) -> Expr:
        """Variable part-select: aligned ones become $bmux, the rest $shr."""
        rg = self.rng
        sel_bits = rg.randint(1, 5 if self.p.wide_words else 3)
        elem = rg.choice([1, 2, 4, 8, 16, 32] if self.p.wide_words else [1, 2, 4, 8, 16])
        while elem << sel_bits > self.limit:
            elem //= 2
        s = self.pick()
        sel = self.slice_of(s, min(sel_bits, s.width))
        sel_bits = sel.width
        if sel.signed:
            # a signed base could point below the vector
            sel = Expr(f"$unsigned({sel.text})", sel.width, False)
        if rg.random() < 0.6:
            tw = elem << sel_bits
            base = f"{sel.text} * {elem}" if elem > 1 else sel.text
            self.features.add("bmux")
        else:
            tw = (1 << sel_bits) - 1 + elem + rg.randint(0, 3)
            base = sel.text
            self.features.add("shiftx")
        tbl = self.name("t")
        sig = Sig(tbl, tw, False, "wire")
        self.used.add(tbl)
        self.wires.append((sig, self.exact(tw).text))
        return Expr(f"{tbl}[{base} +: {elem}]", elem, False)

    def wide_expr(self, w: int) -> Expr:
        """One word-level operator whose operands (concatenations of pool
        bits) or result are w > 64 bits wide."""
        rg = self.rng

        def opnd(width: int | None = None) -> Expr:
            e = self.exact(width or (w if rg.random() < 0.6 else rg.randint(1, w)))
            if rg.random() < 0.3:
                return Expr(f"$signed({e.text})", e.width, True)
            return e

        a, b = opnd(), opnd()
        signed = a.signed and b.signed
        r = rg.random()
        self.features.add("wide")
        if r < 0.3:
            op = rg.choice(["+", "-", "&", "|", "^", "~^"])
            return Expr(f"({a.text} {op} {b.text})", w, signed)
        if r < 0.45:
            amt = self.shift_amount()
            op = rg.choice(["<<", ">>", ">>>", "<<<"])
            if op == ">>>" and not a.signed:
                a = Expr(f"$signed({a.text})", a.width, True)
            self.features.add("shift")
            return Expr(f"({a.text} {op} {amt.text})", w, a.signed)
        if r < 0.6:
            op = rg.choice(["==", "!=", "<", "<=", ">", ">="])
            self.features.add("cmp")
            return Expr(f"({a.text} {op} {b.text})", 1, False)
        if r < 0.68:
            op = rg.choice(["-", "~"])
            return Expr(f"({op}{a.text})", w, a.signed)
        if r < 0.76:
            op = rg.choice(["&", "|", "^", "!"])
            self.features.add("reduce")
            return Expr(f"({op}{a.text})", 1, False)
        if r < 0.82:
            op = rg.choice(["&&", "||"])
            self.features.add("logic")
            return Expr(f"({a.text} {op} {b.text})", 1, False)
        if r < 0.92:
            c = self.cond(1)
            self.features.add("mux")
            return Expr(f"({c.text} ? {a.text} : {b.text})", w, signed)
        # Multiplier operands stay narrow (gate netlists grow with the
        # product of the widths, and abc takes many minutes over a full
        # 40 x 60-bit product); the product is widened to w.
        cap = self.p.max_mul_width
        x, y = opnd(rg.randint(1, cap)), opnd(rg.randint(1, cap))
        self.features.add("mul")
        return self.sized(f"{x.text} * {y.text}", w, x.signed and y.signed)

    # ----- structure -----------------------------------------------------

    def make_inputs(self) -> None:
        for _ in range(self.rng.randint(*self.p.n_inputs)):
            s = Sig(self.name("a"), self.width(1, self.p.max_width), self.rng.random() < 0.3, "in")
            self.inputs.append(s)
            self.pool.append(s)

    def reset_kind(self) -> str:
        opts = ["sync", "async"] + (["sync_n", "async_n"] if self.has_rstn else [])
        return self.rng.choice(opts)

    def make_regs(self) -> None:
        r2r = 1 if self.p.reg_to_reg else 0
        for _ in range(self.rng.randint(*self.p.n_regs)):
            kind = self.rng.choices(["data", "counter", "fsm", "pipe", "aload", "copy", "shift", "rotate"],
                                    [40, 15, 12, 8, 10 if self.has_ald else 0, 10 * r2r, 7 * r2r, 6 * r2r])[0]
            if kind == "fsm":
                width = self.rng.randint(2, 4)
            elif kind == "counter":
                width = self.width(2, 32)
            else:
                width = self.width()
            if kind in ("shift", "rotate"):
                width = max(2, width)
            s = Sig(self.name("r"), width, self.rng.random() < 0.3 and kind != "fsm", "reg")
            edge = "negedge" if self.rng.random() < 0.08 else "posedge"
            if kind == "pipe":
                reset = "none"
            elif kind == "aload":
                reset = "aload_n" if self.has_aldn and self.rng.random() < 0.5 else "aload"
            else:
                reset = self.reset_kind()
            self.regs.append(Reg(s, kind, edge, reset))
            self.pool.append(s)
        if r2r and self.rng.random() < 0.4:
            self.make_chain()
        if r2r and self.rng.random() < 0.25:
            self.make_swap()

    def make_chain(self) -> None:
        """A delay line: stage k takes stage k-1 as it is."""
        width, prev = self.width(), ""
        edge = "negedge" if self.rng.random() < 0.1 else "posedge"
        for _ in range(self.rng.randint(2, 5)):
            s = Sig(self.name("r"), width, self.rng.random() < 0.2, "reg")
            reg = Reg(s, "chain", edge, self.reset_kind(), src=prev)
            self.regs.append(reg)
            self.pool.append(s)
            prev = s.name

    def make_swap(self) -> None:
        width = self.width()
        a = Reg(Sig(self.name("r"), width, False, "reg"), "swap", "posedge", self.reset_kind())
        b = Reg(Sig(self.name("r"), width, False, "reg"), "swap", "posedge", self.reset_kind(), src=a.sig.name)
        a.src = b.sig.name
        self.regs += [a, b]
        self.pool += [a.sig, b.sig]

    def make_wires(self) -> None:
        n = self.rng.randint(*self.p.n_wires)
        n_combs = self.rng.randint(*self.p.n_combs)
        slots = ["w"] * n + ["c"] * n_combs
        self.rng.shuffle(slots)
        for slot in slots:
            if slot == "w":
                e = self.expr(self.rng.randint(1, 2))
                w = e.width if self.rng.random() < 0.6 else self.width()
                if self.p.wide_words and self.rng.random() < 0.3:
                    # An operator over wide operands: concatenations of inputs
                    # widened to a multi-word width.
                    w = self.wide_width()
                    e = self.wide_expr(w)
                s = Sig(self.name("w"), max(1, min(self.limit, w)), self.rng.random() < 0.35, "wire")
                self.wires.append((s, e.text))
            else:
                s = Sig(self.name("c"), self.width(), self.rng.random() < 0.3, "comb")
                self.combs.append((s, self.comb_body(s)))
            self.pool.append(s)

    def comb_body(self, s: Sig) -> list[str]:
        rg = self.rng
        if self.p.wide_words and rg.random() < 0.3:
            # A table of 65-300 arms (an S-box, a decoder): a $pmux with more
            # select bits than a word holds.
            self.features.add("case_wide")
            bits = rg.randint(7, 9)
            sel = self.exact(bits)
            n = rg.randint(65, min(300, (1 << bits) - 1))
            lines = [f"case ({sel.text})"]
            for v in rg.sample(range(1 << bits), n):
                arm = self.const(s.width).text if rg.random() < 0.6 else self.atom().text
                lines.append(f"  {bits}'d{v}: {s.name} = {arm};")
            lines.append(f"  default: {s.name} = {self.operand(1).text};")
            lines.append("endcase")
            return lines
        if rg.random() < 0.6:
            self.features.add("case")
            src = self.pick()
            sel = self.slice_of(src, rg.randint(1, min(4, src.width)))
            values = list(range(1 << sel.width))
            rg.shuffle(values)
            items = values[: rg.randint(1, min(len(values), 6))]
            lines = [f"case ({sel.text})"]
            for v in items:
                lines.append(f"  {sel.width}'d{v}: {s.name} = {self.operand(1).text};")
            lines.append(f"  default: {s.name} = {self.operand(1).text};")
            lines.append("endcase")
            return lines
        self.features.add("ifchain")
        lines = [f"{s.name} = {self.operand(1).text};"]
        for _ in range(rg.randint(1, 3)):
            lines.append(f"if ({self.cond(1).text}) {s.name} = {self.operand(1).text};")
        return lines

    def next_value(self, reg: Reg) -> str:
        """What feeds a register: logic, or register bits as they are."""
        s, rg = reg.sig, self.rng
        kind, w = reg.kind, reg.sig.width
        if kind == "chain":
            self.features.add("delay_line")
            return reg.src or self.exact(w, kinds={"in"}).text
        if kind == "swap":
            self.features.add("swap")
            return reg.src
        if kind == "copy":
            self.features.add("reg_copy")
            text = self.exact(w, kinds={"reg"}).text
            if rg.random() < 0.3:
                text = f"{self.cond(1).text} ? {text} : {self.exact(w).text}"
            return text
        if kind == "shift":
            k = rg.randint(1, w - 1) if rg.random() < 0.3 else 1
            self.features.add("shift_register")
            fill = self.exact(k).text
            if rg.random() < 0.7:
                return f"{{{s.name}[{w - 1 - k}:0], {fill}}}"
            return f"{{{fill}, {s.name}[{w - 1}:{k}]}}"
        if kind == "rotate":
            k = rg.randint(1, w - 1)
            self.features.add("rotate")
            return f"{{{s.name}[{w - 1 - k}:0], {s.name}[{w - 1}:{w - k}]}}"
        if kind == "pipe":
            a = self.atom(kinds={"in"})
            b = self.exact(s.width, kinds={"in"})
            op = rg.choice(["+", "-", "^"])
            self.features.add("pipeline")
            return f"{a.text} {op} {b.text}"
        if kind == "counter":
            self.features.add("counter")
            step = rg.random()
            one = f"{s.width}'d1"
            if step < 0.4:
                return f"{s.name} + {one}"
            if step < 0.6:
                return f"{s.name} - {one}"
            if step < 0.8:
                lim = self.const(s.width).text
                return f"({s.name} == {lim}) ? {s.width}'d0 : {s.name} + {one}"
            return f"{self.cond(0).text} ? {s.name} + {one} : {s.name} - {one}"
        first = self.operand(1)
        op = rg.choices(["+", "-", "^", "|", "*"], [35, 20, 30, 5, 10])[0]
        if op == "*" and s.width > self.p.max_mul_width:
            op = "+"
        second = self.exact(s.width, kinds={"in"} if rg.random() < 0.6 else None)
        text = f"{first.text} {op} {second.text}"
        if rg.random() < 0.25:
            other = self.atom()
            alt = self.exact(s.width, kinds={"in"})
            text = f"{self.cond(1).text} ? ({text}) : ({other.text} ^ {alt.text})"
        return text

    def fsm_lines(self, reg: Reg, prefix: str) -> list[str]:
        s, rg = reg.sig, self.rng
        n = rg.randint(3, min(6, 1 << s.width))
        codes = rg.sample(range(1 << s.width), n)
        reg.reset_value = f"{s.width}'d{codes[0]}"
        self.features.add("fsm")
        lines = [f"{prefix}case ({s.name})"]
        for c in codes:
            t1, t2 = rg.choice(codes), rg.choice(codes)
            lines.append(f"{prefix}  {s.width}'d{c}: {s.name} <= {self.cond(1).text} ? "
                         f"{s.width}'d{t1} : {s.width}'d{t2};")
        lines.append(f"{prefix}  default: {s.name} <= {s.width}'d{codes[0]};")
        lines.append(f"{prefix}endcase")
        return lines

    def reg_block(self, reg: Reg) -> list[str]:
        s, rg = reg.sig, self.rng
        kind = reg.kind
        sens = f"{reg.edge} clk"
        if reg.reset == "async":
            sens += " or posedge rst"
        elif reg.reset == "async_n":
            sens += " or negedge rstn"
        elif reg.reset == "aload":
            sens += " or posedge ald"
        elif reg.reset == "aload_n":
            sens += " or negedge aldn"
        self.features.add(f"reset_{reg.reset}")
        if reg.edge == "negedge":
            self.features.add("negedge")
        if kind == "fsm":
            body = self.fsm_lines(reg, "      ")
        else:
            body = [f"      {s.name} <= {self.next_value(reg)};"]
            reg.reset_value = self.const(s.width).text
        enable = None
        if kind in ("data", "counter", "aload", "copy", "shift", "rotate", "chain") and rg.random() < 0.4:
            if rg.random() < 0.4 and self.p.reg_to_reg:
                enable = self.slice_of(self.pick(kinds={"reg"}), 1).text  # a bare register bit
            else:
                op = rg.choice(["==", "!=", "<", "<=", ">", ">="])
                enable = f"({self.atom(kinds={'in'}).text} {op} {self.operand(1).text})"
            self.features.add("enable")
        lines = [f"  always @({sens})"]
        cond = {"sync": "rst", "async": "rst", "sync_n": "!rstn", "async_n": "!rstn"}.get(reg.reset)
        if reg.reset in ("aload", "aload_n"):
            ad = self.exact(s.width, kinds={"in"}).text
            load = "ald" if reg.reset == "aload" else "!aldn"
            lines.append(f"    if ({load}) {s.name} <= {ad};")
            lead = "    else"
        elif cond:
            lines.append(f"    if ({cond}) {s.name} <= {reg.reset_value};")
            lead = "    else"
        else:
            lead = "   "
        if enable:
            lines.append(f"{lead} if ({enable}) begin")
        else:
            lines.append(f"{lead} begin")
        lines += body
        lines.append("    end")
        return lines

    def outputs(self) -> list[tuple[Sig, str]]:
        """Every register, the signals nothing reads and a few more, grouped
        into ports of at most max_width bits (wider values in slices)."""
        limit = self.p.max_width
        items: list[tuple[str, int]] = []

        def add(name: str, width: int) -> None:
            if width <= limit:
                items.append((name, width))
                return
            for lo in range(0, width, limit):
                hi = min(width, lo + limit) - 1
                items.append((f"{name}[{hi}:{lo}]" if hi > lo else f"{name}[{lo}]", hi - lo + 1))

        outs: list[tuple[Sig, str]] = []
        for reg in self.regs:
            add(reg.sig.name, reg.sig.width)
        ungrouped = len(items)
        loose = [s for s, _ in self.wires + self.combs if s.name not in self.used]
        loose += [s for s, _ in self.wires + self.combs if s.name in self.used and self.rng.random() < 0.2]
        for s in loose:
            add(s.name, s.width)
        for text, width in items[:ungrouped]:
            outs.append((Sig(self.name("y"), width, False, "out"), text))
        group: list[str] = []
        width = 0
        for item in items[ungrouped:] + [None]:  # type: ignore[list-item]
            if item is None or width + item[1] > limit:
                if group:
                    text = group[0] if len(group) == 1 else "{" + ", ".join(group) + "}"
                    outs.append((Sig(self.name("y"), width, False, "out"), text))
                group, width = [], 0
                if item is None:
                    break
            group.append(item[0])
            width += item[1]
        extra = self.expr(2)
        outs.append((Sig(self.name("y"), max(1, min(limit, extra.width)), False, "out"), extra.text))
        if self.p.zero_divisors:
            # Quotients of a divisor that may be 0 go straight to a port:
            # Icarus gives x for them, so only the defined samples compare.
            for _ in range(self.rng.randint(1, 2)):
                text, w, _signed = self.division("bare")
                y = Sig(self.name("y"), w, False, "out")
                outs.append((y, text))
                self.maybe_x.append(y.name)
        return outs

    def build(self) -> tuple[str, dict]:
        self.make_inputs()
        self.make_regs()
        self.make_wires()
        blocks = [self.reg_block(r) for r in self.regs]
        outs = self.outputs()
        ports = [("clk", 1, False), ("rst", 1, False)]
        if self.has_rstn:
            ports.append(("rstn", 1, False))
        if self.has_ald:
            ports.append(("ald", 1, False))
        if self.has_aldn:
            ports.append(("aldn", 1, False))
        ports += [(s.name, s.width, s.signed) for s in self.inputs]

        def decl(w: int, signed: bool) -> str:
            sg = "signed " if signed else ""
            return sg + (f"[{w - 1}:0] " if w > 1 else "")

        v = [f"// Generated by gen_design.py, seed {self.seed}.", f"module {TOP} ("]
        plines = [f"  input {decl(w, sg)}{n}" for n, w, sg in ports]
        plines += [f"  output {decl(s.width, False)}{s.name}" for s, _ in outs]
        v.append(",\n".join(plines))
        v.append(");")
        for reg in self.regs:
            v.append(f"  reg {decl(reg.sig.width, reg.sig.signed)}{reg.sig.name};")
        for s, _ in self.combs:
            v.append(f"  reg {decl(s.width, s.signed)}{s.name};")
        for s, text in self.wires:
            v.append(f"  wire {decl(s.width, s.signed)}{s.name} = {text};")
        for _, body in self.combs:
            v.append("  always @* begin")
            v += ["    " + ln for ln in body]
            v.append("  end")
        for b in blocks:
            v += b
        for s, text in outs:
            v.append(f"  assign {s.name} = {text};")
        v.append("endmodule")
        meta = {
            "top": TOP,
            "seed": self.seed,
            "inputs": [{"name": n, "width": w, "signed": sg} for n, w, sg in ports if n != "clk"],
            "outputs": [{"name": s.name, "width": s.width} for s, _ in outs],
            "clock": "clk",
            "reset": "rst",
            "rstn": "rstn" if self.has_rstn else None,
            "aload": "ald" if self.has_ald else None,
            "aloadn": "aldn" if self.has_aldn else None,
            "features": sorted(self.features),
            "maybe_x": self.maybe_x,
        }
        return "\n".join(v) + "\n", meta


def generate(seed: int, profile: str | Profile = "default", **options) -> tuple[str, dict]:
    """options override the profile's fields (wide_words=False, ...)."""
    prof = PROFILES[profile] if isinstance(profile, str) else profile
    return DesignGen(seed, dataclasses.replace(prof, **options)).build()


def write_design(seed: int, out: Path, profile: str = "default", **options) -> dict:
    text, meta = generate(seed, profile, **options)
    out.mkdir(parents=True, exist_ok=True)
    (out / f"{TOP}.v").write_text(text)
    (out / f"{TOP}.meta.json").write_text(json.dumps(meta, indent=1))
    return meta


def add_options(ap: argparse.ArgumentParser) -> None:
    """The generator switches that case.py and run_batch.py pass on."""
    ap.add_argument("--no-wide-words", action="store_true",
                    help="words of at most 64 bits, 6-bit shift amounts, case statements of few arms")
    ap.add_argument("--no-zero-divisors", action="store_true",
                    help="divisors with bit 0 forced to 1 only")
    ap.add_argument("--no-reg-to-reg", action="store_true",
                    help="no registers fed straight from registers")


# Switch name -> the profile field it turns off; for narrowing a failure down.
SWITCHES = {"no_wide_words": "wide_words", "no_zero_divisors": "zero_divisors", "no_reg_to_reg": "reg_to_reg"}


def options_of(args) -> dict:
    return {field: False for switch, field in SWITCHES.items() if getattr(args, switch, False)}


def main() -> None:
    ap = argparse.ArgumentParser(description="random Verilog design for differential testing")
    ap.add_argument("seed", type=int)
    ap.add_argument("--out", type=Path, default=Path("."))
    ap.add_argument("--profile", choices=sorted(PROFILES), default="default")
    add_options(ap)
    args = ap.parse_args()
    write_design(args.seed, args.out, args.profile, **options_of(args))


if __name__ == "__main__":
    main()
