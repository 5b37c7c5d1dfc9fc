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
- divisors have bit 0 forced to 1, so no divide by zero exists even in the
  transient values of a settling netlist; signed dividends are at most 63
  bits wide, so the signed remainder never overflows;
- shift amounts are at most 6 bits wide (below 64); part-selects with a
  variable base never leave their vector;
- a register's next value is always produced by logic (an adder, an XOR with
  a full-width second operand, a state-machine multiplexer), never a bare
  copy of another register's bits, and an enable is always a comparison with
  a primary input, so in-place flip-flop updates cannot make a register see
  a neighbour's new value in the same clock edge;
- asynchronous-load data comes straight from primary inputs and the load is
  pulsed for single cycles, which keeps `async2sync` netlists equivalent.
"""

from __future__ import annotations

import argparse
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


PROFILES = {
    "small": Profile(max_width=16, max_mul_width=8, max_div_width=8, n_regs=(1, 3), n_wires=(2, 6)),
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
    kind: str  # data, counter, fsm, pipe, aload
    edge: str  # posedge / negedge
    reset: str  # sync, sync_n, async, async_n, aload, aload_n, none
    reset_value: str = ""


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

    # ----- helpers -------------------------------------------------------

    def width(self, lo: int = 1, hi: int | None = None) -> int:
        hi = min(hi or self.p.max_width, self.p.max_width)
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
        else:
            w = 64
        return max(lo, min(hi, w))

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
        if self.rng.random() < 0.2:
            return Expr(f"{self.rng.randint(0, 63)}", 7, False)
        s = self.pick()
        return self.slice_of(s, self.rng.randint(1, min(6, s.width)))

    def divisor(self, width: int, signed: bool) -> Expr:
        s = self.pick(min_width=1)
        width = min(width, s.width)
        if width <= 1:
            text = "1'b1"
        else:
            lo = self.rng.randint(0, s.width - width)
            hi = lo + width - 1
            text = "{" + (f"{s.name}[{hi}]" if hi == lo + 1 else f"{s.name}[{hi}:{lo + 1}]") + ", 1'b1}"
        if signed:
            return Expr(f"$signed({text})", width, True)
        return Expr(text, width, False)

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
            width = min(64, a.width + b.width if rg.random() < 0.5 else max(a.width, b.width))
            return self.sized(f"{a.text} * {b.text}", width, a.signed and b.signed)
        if r < 0.33:
            cap = self.arith_cap(self.p.max_div_width, self.p.wide_div_width)
            signed = rg.random() < 0.4
            s = self.pick()
            a = self.slice_of(s, rg.randint(1, min(cap, s.width, 63)))
            if signed:
                a = Expr(f"$signed({a.text})", a.width, True)
            d = self.divisor(rg.randint(1, cap), signed)
            op = rg.choice(["/", "%"])
            self.features.add("div" if op == "/" else "mod")
            return self.sized(f"{a.text} {op} {d.text}", max(a.width, d.width), signed)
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
                e = self.atom(max_width=max(1, 64 - total - 1))
                if total + e.width > 64:
                    break
                parts.append(e.text)
                total += e.width
            if len(parts) < 2:
                return self.atom()
            self.features.add("concat")
            return Expr("{" + ", ".join(parts) + "}", total, False)
        if r < 0.93:
            a = self.atom(max_width=16)
            n = rg.randint(2, max(2, 64 // a.width))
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
        sel_bits = rg.randint(1, 3)
        elem = rg.choice([1, 2, 4, 8, 16])
        while elem << sel_bits > 64:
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

    # ----- structure -----------------------------------------------------

    def make_inputs(self) -> None:
        for _ in range(self.rng.randint(*self.p.n_inputs)):
            s = Sig(self.name("a"), self.width(), self.rng.random() < 0.3, "in")
            self.inputs.append(s)
            self.pool.append(s)

    def make_regs(self) -> None:
        for i in range(self.rng.randint(*self.p.n_regs)):
            kind = self.rng.choices(["data", "counter", "fsm", "pipe", "aload"],
                                    [45, 20, 15, 10, 10 if self.has_ald else 0])[0]
            if kind == "fsm":
                width = self.rng.randint(2, 4)
            elif kind == "counter":
                width = self.width(2, 32)
            else:
                width = self.width()
            s = Sig(self.name("r"), width, self.rng.random() < 0.3 and kind != "fsm", "reg")
            edge = "negedge" if self.rng.random() < 0.08 else "posedge"
            if kind == "pipe":
                reset = "none"
            elif kind == "aload":
                reset = "aload_n" if self.has_aldn and self.rng.random() < 0.5 else "aload"
            else:
                opts = ["sync", "async"] + (["sync_n", "async_n"] if self.has_rstn else [])
                reset = self.rng.choice(opts)
            self.regs.append(Reg(s, kind, edge, reset))
            self.pool.append(s)

    def make_wires(self) -> None:
        n = self.rng.randint(*self.p.n_wires)
        n_combs = self.rng.randint(*self.p.n_combs)
        slots = ["w"] * n + ["c"] * n_combs
        self.rng.shuffle(slots)
        for slot in slots:
            if slot == "w":
                e = self.expr(self.rng.randint(1, 2))
                w = e.width if self.rng.random() < 0.6 else self.width()
                s = Sig(self.name("w"), max(1, min(64, w)), self.rng.random() < 0.35, "wire")
                self.wires.append((s, e.text))
            else:
                s = Sig(self.name("c"), self.width(), self.rng.random() < 0.3, "comb")
                self.combs.append((s, self.comb_body(s)))
            self.pool.append(s)

    def comb_body(self, s: Sig) -> list[str]:
        rg = self.rng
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
        """Logic that feeds a register: never a plain copy of register bits."""
        s, rg = reg.sig, self.rng
        kind = reg.kind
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
        # Where `first` is narrower or has constant bits, bits of `second`
        # (or of `first`) come through unchanged; with a full-width second
        # operand of primary inputs, every bit passes through a cell.
        second = self.exact(s.width, kinds={"in"})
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
        for i, c in enumerate(codes):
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
        if kind in ("data", "counter", "aload") and rg.random() < 0.5:
            # Compared against a primary input: a bare register bit as the
            # enable pin of a word-level flip-flop would be read in place.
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
        outs: list[tuple[Sig, str]] = []
        for reg in self.regs:
            s = reg.sig
            outs.append((Sig(self.name("y"), s.width, False, "out"), s.name))
        loose = [s for s, _ in self.wires + self.combs if s.name not in self.used]
        loose += [s for s, _ in self.wires + self.combs if s.name in self.used and self.rng.random() < 0.2]
        group: list[Sig] = []
        width = 0
        for s in loose + [None]:  # type: ignore[list-item]
            if s is None or width + s.width > 64:
                if group:
                    text = group[0].name if len(group) == 1 else "{" + ", ".join(g.name for g in group) + "}"
                    outs.append((Sig(self.name("y"), width, False, "out"), text))
                group, width = [], 0
                if s is None:
                    break
            group.append(s)
            width += s.width
        extra = self.expr(2)
        outs.append((Sig(self.name("y"), max(1, min(64, extra.width)), False, "out"), extra.text))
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
        for s, body in self.combs:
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
        }
        return "\n".join(v) + "\n", meta


def generate(seed: int, profile: str | Profile = "default") -> tuple[str, dict]:
    prof = PROFILES[profile] if isinstance(profile, str) else profile
    return DesignGen(seed, prof).build()


def write_design(seed: int, out: Path, profile: str = "default") -> dict:
    text, meta = generate(seed, profile)
    out.mkdir(parents=True, exist_ok=True)
    (out / f"{TOP}.v").write_text(text)
    (out / f"{TOP}.meta.json").write_text(json.dumps(meta, indent=1))
    return meta


def main() -> None:
    ap = argparse.ArgumentParser(description="random Verilog design for differential testing")
    ap.add_argument("seed", type=int)
    ap.add_argument("--out", type=Path, default=Path("."))
    ap.add_argument("--profile", choices=sorted(PROFILES), default="default")
    args = ap.parse_args()
    write_design(args.seed, args.out, args.profile)


if __name__ == "__main__":
    main()
