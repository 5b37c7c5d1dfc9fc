"""Icarus Verilog and Verilator on a harness: build, run, time.

Builds are cached under the harness directory, keyed by a digest of their
sources and flags; the stored compile time is reported again on reuse.
"""

import hashlib
import json
import os
import re
import subprocess
import time
from dataclasses import dataclass
from pathlib import Path

from harness import Harness

HERE = Path(__file__).resolve().parent
TB_IVERILOG = HERE / "tb_iverilog.v"
SIM_MAIN = HERE / "sim_main.cpp"
VERILATOR_FLAGS = ["-O3", "--x-assign", "fast", "--x-initial", "fast"]
QUIET = ["-Wno-fatal", "-Wno-lint", "-Wno-style", "--timescale", "1ns/1ps"]


@dataclass
class Run:
    checksum: str | None
    wall_s: float
    maxrss_kb: int
    output: str


def run(cmd: list, cwd: Path | None = None) -> Run:
    """Runs a command; waits with wait4 so that the child's own peak RSS is known."""
    t0 = time.perf_counter()
    p = subprocess.Popen(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    out = p.stdout.read()
    _, status, ru = os.wait4(p.pid, 0)
    wall = time.perf_counter() - t0
    p.returncode = os.waitstatus_to_exitcode(status)
    if p.returncode != 0:
        raise RuntimeError(f"failed ({p.returncode}): {' '.join(map(str, cmd))}\n{out[-3000:]}")
    m = re.search(r"checksum ([0-9a-fA-Fxz]+)", out)
    return Run(m.group(1).lower() if m else None, wall, ru.ru_maxrss, out)


def _digest(parts: list, files: list[Path]) -> str:
    h = hashlib.sha256(json.dumps(parts).encode())
    for f in files:
        h.update(f.read_bytes())
    return h.hexdigest()


def _cached_build(stamp: Path, digest: str, target: Path, build) -> tuple[float, bool]:
    """Runs build() unless the stamp matches; returns (compile seconds, reused)."""
    if os.environ.get("BENCH_FRESH") != "1" and stamp.exists() and target.exists():
        info = json.loads(stamp.read_text())
        if info.get("digest") == digest:
            return info["compile_s"], True
    t0 = time.perf_counter()
    build()
    dt = time.perf_counter() - t0
    stamp.write_text(json.dumps({"digest": digest, "compile_s": dt}))
    return dt, False


def verilator_jobs() -> int:
    return int(os.environ.get("BENCH_VL_JOBS", str(os.cpu_count() or 1)))


def build_verilator(h: Harness, opt: str = "-O3") -> tuple[Path, float, bool]:
    suffix = "" if opt == "-O3" else opt.replace("-", "_")
    mdir = h.dir / f"verilator{suffix}"
    binary = mdir / "Vbench_wrap"
    jobs = verilator_jobs()
    srcs = [SIM_MAIN] + h.peer_sources
    flags = [opt if f == "-O3" else f for f in VERILATOR_FLAGS]
    cmd = (["verilator"] + flags + QUIET +
           ["--cc", "--exe", "--build", "-j", str(jobs), "--top-module", "bench_wrap",
            "-Mdir", str(mdir)] + [str(s) for s in srcs])

    def build():
        subprocess.run(["rm", "-rf", str(mdir)], check=True)
        log = h.dir / f"verilator{suffix}.log"
        with open(log, "w") as f:
            r = subprocess.run(cmd, stdout=f, stderr=subprocess.STDOUT)
        if r.returncode != 0:
            raise RuntimeError(f"verilator failed; see {log}")

    dt, reused = _cached_build(h.dir / f"verilator{suffix}.stamp", _digest(cmd, srcs), binary, build)
    return binary, dt, reused


def build_icarus(h: Harness) -> tuple[Path, float, bool]:
    out = h.dir / "tb.vvp"
    srcs = [TB_IVERILOG] + h.peer_sources
    cmd = ["iverilog", "-g2005", "-o", str(out)] + [str(s) for s in srcs]

    def build():
        r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if r.returncode != 0:
            raise RuntimeError(f"iverilog failed:\n{r.stdout[-3000:]}")

    dt, reused = _cached_build(h.dir / "icarus.stamp", _digest(cmd, srcs), out, build)
    return out, dt, reused


@dataclass
class PeerResult:
    checksum: str
    cycles: int
    compile_s: float
    compile_reused: bool
    startup_s: float       # the process with 0 cycles
    rate: float            # cycles per second, startup excluded
    rate_cycles: int
    maxrss_kb: int


def measure(cmd_for, cycles: int, min_s: float, compile_s: float, reused: bool) -> PeerResult:
    """Checksum run of `cycles`, a 0-cycle run for the start-up, and a longer
    run when the checksum run was too short to time."""
    check = run(cmd_for(cycles))
    zero = run(cmd_for(0))
    startup = zero.wall_s
    n, t = cycles, check.wall_s - startup
    if t < min_s:
        per = max(t, 1e-4) / max(cycles, 1)
        n = max(cycles, min(int(min_s / per * 1.2), 200_000_000))
        t = run(cmd_for(n)).wall_s - startup
    return PeerResult(check.checksum, cycles, compile_s, reused, startup, n / max(t, 1e-9), n,
                      check.maxrss_kb)


def icarus(h: Harness, cycles: int, min_s: float) -> PeerResult:
    vvp, dt, reused = build_icarus(h)
    return measure(lambda n: ["vvp", "-n", str(vvp), f"+N={n}"], cycles, min_s, dt, reused)


def verilator(h: Harness, cycles: int, min_s: float) -> PeerResult:
    binary, dt, reused = build_verilator(h)
    return measure(lambda n: [str(binary), str(n)], cycles, min_s, dt, reused)


def verilator_checksum(h: Harness, cycles: int, opt: str) -> str | None:
    """Checksum of a Verilator build at another optimisation level."""
    binary, _, _ = build_verilator(h, opt)
    return run([str(binary), str(cycles)]).checksum
