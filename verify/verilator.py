"""Runs a design under Verilator on icarus.py's testbench and stimulus.

The second oracle, for designs where Icarus 11 computes a wrong value:
its unsigned division of a word wider than 64 bits whose top bit is set
by 1 gives 0 (Verilator, like kelmora, also gives 0 for a division by 0,
where Icarus gives x).
"""

from __future__ import annotations

from pathlib import Path

import icarus
import proc


def run(workdir: Path, sources: list[Path], meta: dict, cycles: int, tag: str,
        timeout: float = 600.0) -> list[tuple[icarus.Sample, icarus.Sample]]:
    """Simulates `sources` (which define meta['top']); returns (pre, post) per cycle."""
    workdir = workdir.resolve()
    tb = workdir / f"tb_{tag}.v"
    tb.write_text(icarus.testbench(meta, cycles))
    objdir = workdir / f"verilator_{tag}"
    cmd = ["verilator", "--binary", "-Wno-fatal", "-Wno-lint", "-Wno-style", "--top-module", "tb",
           "-Mdir", str(objdir), "-o", "sim", str(tb)] + [str(Path(s).resolve()) for s in sources]
    r = proc.run(cmd, workdir, timeout)
    if r.returncode != 0:
        raise RuntimeError(f"verilator ({tag}) failed:\n{r.stderr.strip()[-2000:]}")
    r = proc.run([str(objdir / "sim")], workdir, timeout)
    if r.returncode != 0:
        raise RuntimeError(f"verilated testbench ({tag}) failed:\n{r.stderr.strip()[-2000:]}")
    return icarus.samples(r.stdout, cycles, f"verilated testbench ({tag})")
