"""Runs a design (the RTL or a netlist) under Icarus Verilog on a stimulus.

The testbench follows kelmora's two drivers cycle by cycle: apply the
inputs, settle, sample ("pre", what eval() shows), raise and lower the clock,
sample again ("post", what eval_clocked(1) leaves).
"""

from __future__ import annotations

from pathlib import Path

import proc

# One sample: per output its value, or None where Icarus shows x or z bits.
Sample = list[int | None]


def testbench(meta: dict, cycles: int) -> str:
    ins = [p for p in meta["inputs"]]
    outs = meta["outputs"]
    v = ["`timescale 1ns/1ps", "module tb;", "  reg clk;"]
    for p in ins:
        w = p["width"]
        rng = f"[{w - 1}:0] " if w > 1 else ""
        v.append(f"  reg {rng}i_{p['name']};")
        v.append(f"  reg {rng}s_{p['name']} [0:{cycles - 1}];")
    for p in outs:
        w = p["width"]
        v.append(f"  wire {f'[{w - 1}:0] ' if w > 1 else ''}o_{p['name']};")
    conns = [".clk(clk)"] + [f".{p['name']}(i_{p['name']})" for p in ins]
    conns += [f".{p['name']}(o_{p['name']})" for p in outs]
    v.append(f"  {meta['top']} dut({', '.join(conns)});")
    fmt = " ".join(["%h"] * len(outs))
    args = ", ".join(f"o_{p['name']}" for p in outs)
    v += ["  integer j;", "  initial begin"]
    for p in ins:
        v.append(f'    $readmemh("stim_{p["name"]}.hex", s_{p["name"]});')
    v.append("    clk = 1'b0;")
    v.append(f"    for (j = 0; j < {cycles}; j = j + 1) begin")
    for p in ins:
        v.append(f"      i_{p['name']} = s_{p['name']}[j];")
    v.append(f'      #1 $display("P {fmt}", {args});')
    v.append("      clk = 1'b1;")
    v.append("      #1 clk = 1'b0;")
    v.append(f'      #1 $display("Q {fmt}", {args});')
    v += ["    end", "    $finish;", "  end", "endmodule"]
    return "\n".join(v) + "\n"


def write_stimulus(workdir: Path, stim: dict[str, list[int]]) -> None:
    for name, values in stim.items():
        (workdir / f"stim_{name}.hex").write_text("\n".join(f"{v:x}" for v in values) + "\n")


def _parse(tok: str) -> int | None:
    if any(c in tok for c in "xXzZ"):
        return None
    return int(tok, 16)


def run(workdir: Path, sources: list[Path], meta: dict, cycles: int, tag: str,
        timeout: float = 600.0) -> list[tuple[Sample, Sample]]:
    """Simulates `sources` (which define meta['top']); returns (pre, post) per cycle."""
    workdir = workdir.resolve()
    sources = [Path(s).resolve() for s in sources]
    tb = workdir / f"tb_{tag}.v"
    tb.write_text(testbench(meta, cycles))
    exe = workdir / f"sim_{tag}.vvp"
    cmd = ["iverilog", "-g2005", "-s", "tb", "-o", str(exe), str(tb)] + [str(s) for s in sources]
    r = proc.run(cmd, workdir, timeout)
    if r.returncode != 0:
        raise RuntimeError(f"iverilog ({tag}) failed:\n{r.stderr.strip()[-2000:]}")
    r = proc.run(["vvp", "-n", str(exe)], workdir, timeout)
    if r.returncode != 0:
        raise RuntimeError(f"vvp ({tag}) failed:\n{r.stderr.strip()[-2000:]}")
    return samples(r.stdout, cycles, f"vvp ({tag})")


def samples(stdout: str, cycles: int, what: str) -> list[tuple[Sample, Sample]]:
    """The (pre, post) samples the testbench printed."""
    pre: list[Sample] = []
    post: list[Sample] = []
    for line in stdout.splitlines():
        if line.startswith("P "):
            pre.append([_parse(t) for t in line.split()[1:]])
        elif line.startswith("Q "):
            post.append([_parse(t) for t in line.split()[1:]])
    if len(pre) != cycles or len(post) != cycles:
        raise RuntimeError(f"{what} printed {len(pre)}/{len(post)} samples, wanted {cycles}")
    return list(zip(pre, post))
