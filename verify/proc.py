"""Running a tool under a time limit that also ends its children (yosys
starts abc, which outlives a killed yosys and holds its output pipes)."""

from __future__ import annotations

import os
import signal
import subprocess
from pathlib import Path


class ToolTimeout(RuntimeError):
    pass


def run(cmd: list[str], cwd: Path, timeout: float,
        env: dict[str, str] | None = None) -> subprocess.CompletedProcess:
    p = subprocess.Popen(cmd, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         text=True, start_new_session=True)
    try:
        out, err = p.communicate(timeout=timeout)
    except BaseException as e:
        try:
            os.killpg(p.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        p.communicate()
        if isinstance(e, subprocess.TimeoutExpired):
            raise ToolTimeout(f"{cmd[0]} timed out after {timeout:.0f} s") from None
        raise
    return subprocess.CompletedProcess(cmd, p.returncode, out, err)
