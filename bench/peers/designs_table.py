"""The benchmarked designs: where their sources live and their port lists.

Inputs are (name, width) or (name, 1, k) for a reset-like input, which the
harness holds active during its own reset and the two cycles after it, and
asserts whenever k stimulus bits are all zero. Ports are listed in the DUT's
port order; outputs are packed into the checksum word, the first at bit 0.
"""

from dataclasses import dataclass
from pathlib import Path

HERE = Path(__file__).resolve().parent
SHARED = HERE.parents[2] / "shared" / "bench"
SHARED_DESIGNS = SHARED / "designs"
LIBERTY = SHARED / "liberty" / "asap7_mini.lib"
ASAP7_MODELS = SHARED / "liberty" / "asap7_mini_cells.v"
OWN_DESIGNS = HERE / "designs"
WORK = HERE / "work"


@dataclass(frozen=True)
class Design:
    name: str
    styles: tuple[str, ...]
    inputs: tuple[tuple, ...]
    outputs: tuple[tuple[str, int], ...]
    own: bool = False  # written here; its netlists are made under work/
    cycles: int = 2000  # cycles of the checksum run (full mode)

    @property
    def rtl(self) -> Path:
        base = OWN_DESIGNS if self.own else SHARED_DESIGNS / self.name
        return base / f"{self.name}.v"

    def netlist(self, style: str, ext: str) -> Path:
        """The DUT's own netlist (.json, .v, .torder) of one style."""
        base = WORK / "dut" / self.name if self.own else SHARED_DESIGNS / self.name
        return base / f"{self.name}.{style}.{ext}"


DESIGNS = (
    Design("mac32", ("word", "gate", "asap7"),
           (("rst", 1, 6), ("en", 1), ("clr", 1), ("a", 32), ("b", 32)),
           (("acc", 64), ("hi_gt_lo", 1), ("diff", 32))),
    Design("lfsr_bank", ("word", "gate", "asap7"),
           (("rst", 1, 6), ("load", 1), ("seed", 32), ("cnt_en", 4), ("limit", 16)),
           (("mix", 32), ("counters", 64), ("any_cnt", 1), ("all_ones", 1), ("flags", 1))),
    Design("alu_fsm", ("word", "gate", "asap7"),
           (("rst", 1, 6), ("start", 1), ("op", 4), ("rd", 2), ("rs1", 2), ("rs2", 2), ("imm", 32)),
           (("state", 3), ("result", 32), ("busy", 1), ("zero", 1), ("neg", 1))),
    Design("arst_regs", ("word",),
           (("arst", 1, 4), ("en", 1), ("aload", 1, 4), ("d", 16), ("ad", 16)),
           (("q_arst", 16), ("q_aload", 16), ("q_plain", 16), ("sum", 16))),
    Design("lane_mix", ("gate",),
           (("rst", 1, 6), ("load", 1), ("seed", 32), ("coef", 16)),
           (("mix", 32), ("acc_fold", 64), ("parity", 1)),
           own=True, cycles=300),
    Design("pe_grid", ("gate",),
           (("rst", 1, 6), ("clr", 1, 5), ("din_a", 8), ("din_b", 8), ("op", 2)),
           (("fold", 32), ("east", 16), ("south", 16)),
           own=True, cycles=60),
)

# Small word-level netlists run many more cycles for the same wall time.
WORD_CYCLE_FACTOR = 10


def by_name(name: str) -> Design:
    for d in DESIGNS:
        if d.name == name:
            return d
    raise KeyError(name)
