"""Word-level designs for the kernel bench, made by the word flow (flows/synth).

Each is a ring of LANES registers of one width, every lane's next value a
mix of the word-level operators on its own register, its neighbour's and
the inputs: adds, subtractions, a product, bitwise operators, shifts by an
input, comparisons driving multiplexers, a divider by a never-zero byte
(kernels before the multi-word path stopped at a zero divisor, even a
passing one), a case statement and reductions. The width picks the
kernel's path: 32 (one 64-bit word), 100 (one 128-bit word), 256 (limbs).

    python bench/kernel/word_designs.py OUTDIR    # writes word_w{32,100,256}.{json,torder}
"""

from __future__ import annotations

import subprocess
import sys
from pathlib import Path

LANES = 24
WIDTHS = (32, 100, 256)

ROOT = Path(__file__).resolve().parents[2]


def verilog(name: str, w: int) -> str:
    v = [f"module {name}(input clk, input rst, input [{w - 1}:0] a, input [{w - 1}:0] b, input [7:0] k,",
         f"  output [{w - 1}:0] y, output flag);"]
    for i in range(LANES):
        v.append(f"  reg [{w - 1}:0] r{i};")
    for i in range(LANES):
        n = f"r{(i + 1) % LANES}"
        r = f"r{i}"
        v += [
            f"  wire [{w - 1}:0] s{i} = {r} + {n} - (a ^ {r});",
            f"  wire [{w - 1}:0] m{i} = ({r}[{min(15, w - 1)}:0] * b[{min(15, w - 1)}:0]) | ({n} & ~b);",
            f"  wire [{w - 1}:0] h{i} = ({r} << k[{i % 5 + 2}:0]) ^ ({n} >> k[{i % 4 + 3}:0]);",
            f"  wire [{w - 1}:0] g{i} = $signed({r}) >>> k[2:0];",
            f"  wire [{w - 1}:0] d{i} = {r} / {{{n}[7:1], 1'b1}};",
            f"  reg [{w - 1}:0] c{i};",
            f"  always @* case ({r}[1:0] ^ k[1:0]) 2'd0: c{i} = s{i}; 2'd1: c{i} = m{i}; "
            f"2'd2: c{i} = h{i}; default: c{i} = g{i}; endcase",
            f"  always @(posedge clk) if (rst) {r} <= a + {i}; "
            f"else {r} <= ({r} < {n}) ? c{i} : (({r} == b) ? d{i} : c{i} ^ {n});",
        ]
    v.append("  assign y = " + " ^ ".join(f"r{i}" for i in range(LANES)) + ";")
    v.append("  assign flag = " + " | ".join(f"(&r{i}[3:0])" for i in range(LANES)) + ";")
    v.append("endmodule")
    return "\n".join(v) + "\n"


def main() -> int:
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    for w in WIDTHS:
        name = f"word_w{w}"
        (out / f"{name}.v").write_text(verilog(name, w))
        subprocess.run([str(ROOT / "flows" / "synth"), "word", name, str(out), str(out / f"{name}.v")], check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
