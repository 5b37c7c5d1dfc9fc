"""The type stubs (python/kelmora-stubs) agree with the built module and
type user code the way the guide uses it: stubtest against the imported
module, and mypy --strict over the typed example (which must also run) and
a set of uses with their expected types and errors."""

import importlib.metadata
import os
import pathlib
import re
import shutil
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
STUBS = ROOT / "python" / "kelmora-stubs" / "__init__.pyi"
TYPED_EXAMPLE = ROOT / "examples" / "typed_usage.py"


def _installed(name):
    try:
        importlib.metadata.version(name)
    except importlib.metadata.PackageNotFoundError:
        return False
    return True


needs_mypy = pytest.mark.skipif(
    not (_installed("mypy") and _installed("types-networkx")), reason="needs mypy and types-networkx"
)

# "# R: text": the revealed type contains text. "# E: code": mypy reports
# an error of that code on the line. Lines without a mark must be clean.
USES = '''
import numpy as np
import kelmora

def uses(d: kelmora.HardwareDesign, flag: bool) -> None:
    reveal_type(d.ports.any_port)  # R: numpy.ndarray[
    reveal_type(d.toggle_count())  # R: "dict[str, dict[str, int]]"
    reveal_type(d.toggle_count("falling", False))  # R: "dict[str, int]"
    reveal_type(d.toggle_count(by_net=False))  # R: "dict[str, int]"
    reveal_type(d.toggle_count("rising", flag))  # R: "dict[str, dict[str, int]] | dict[str, int]"
    reveal_type(d.toggle_count(by_net=np.False_))  # R: "dict[str, dict[str, int]] | dict[str, int]"
    reveal_type(d.is_port_input("a"))  # R: "bool"
    reveal_type(d.netlist_graph())  # R: networkx.classes.digraph.DiGraph[int
    reveal_type(d.modules)  # R: "list[str]"
    reveal_type(kelmora.PortConfig().shape)  # R: "tuple[int, int]"
    reveal_type(kelmora.PortConfig().polarity)  # R: "int | None"
    d.ports.a = 1234
    d.ports.a = [1, 0, 1]
    d.ports.a = np.arange(4, dtype=np.uint8)
    d.ports.a = object()  # E: assignment
    d.toggle_count("Rising")  # E: call-overload
    d.stick_signal(np.uint64(3), True)
    d.eval_clocked(1.0)  # E: arg-type
    d.eval_reset_clocked(None)
    kelmora.PortConfig(shape=[1, 4])  # E: arg-type
    kelmora.PortConfig((1, 4), "uint8", np.True_, False, np.uint8(1))
    kelmora.PortConfig(clock=1)  # E: arg-type
    kelmora.HardwareDesign("d.json", b"d.torder", {}, "/", "top", {"MYAND": ("$_AND_", {"I0": "A"})})
    kelmora.HardwareDesign("d.json", "d.torder", {}, cell_mapping={"MYAND": ("$_AND_", None)})
    kelmora.HardwareDesign("d.json", "d.torder", {}, cell_mapping={"MYAND": "$_AND_"})  # E: dict-item
    kelmora.HardwareDesign("d.json", "d.torder", {"a": {"shape": (1, 1)}})  # E: dict-item

class Sub(kelmora.HardwareDesign): ...  # E: misc
'''


@pytest.fixture(scope="module")
def mypy_env(tmp_path_factory):
    """Environment in which mypy finds the stubs of this tree and Python the
    kelmora module under test."""
    stub_dir = tmp_path_factory.mktemp("stubs")
    shutil.copy(STUBS, stub_dir / "kelmora.pyi")
    # One cache for both runs, so numpy's stubs are analysed once.
    config = stub_dir / "mypy.ini"
    config.write_text(f"[mypy]\ncache_dir = {tmp_path_factory.mktemp('mypy_cache')}\n")
    env = dict(os.environ, MYPYPATH=str(stub_dir), PYTHONPATH=os.pathsep.join(sys.path))
    return env, config


def run(args, env, cwd):
    return subprocess.run(
        [sys.executable, "-m", *args], capture_output=True, text=True, env=env, cwd=cwd, timeout=300
    )


def test_typed_example_runs():
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    done = subprocess.run(
        [sys.executable, str(TYPED_EXAMPLE)], capture_output=True, text=True, env=env, timeout=120
    )
    assert done.returncode == 0, done.stderr
    assert "count after 5 cycles: 5" in done.stdout.splitlines()


@needs_mypy
def test_stubs_match_the_module(mypy_env, tmp_path):
    env, config = mypy_env
    done = run(["mypy.stubtest", "kelmora", "--mypy-config-file", str(config)], env, tmp_path)
    assert done.returncode == 0, done.stdout + done.stderr


@needs_mypy
def test_strict_mypy_types_the_example_and_the_uses(mypy_env, tmp_path):
    env, config = mypy_env
    uses = tmp_path / "uses.py"
    uses.write_text(USES)
    args = ["mypy", "--strict", "--no-color-output", "--config-file", str(config)]
    done = run([*args, str(TYPED_EXAMPLE), str(uses)], env, tmp_path)
    assert "error: Cannot find implementation or library stub" not in done.stdout, done.stdout

    reported_errors, revealed = set(), {}
    for line in done.stdout.splitlines():
        m = re.match(r"(.+?):(\d+): (error|note): (.*?)(?:  \[([\w-]+)\])?$", line)
        if not m:
            continue
        path, lineno, kind, text, code = m.groups()
        where = (pathlib.Path(path).name, int(lineno))
        if kind == "error":
            reported_errors.add((*where, code))
        elif text.startswith("Revealed type is "):
            revealed[where] = text.removeprefix("Revealed type is ")

    expected_errors, expected_reveals = set(), {}
    for lineno, line in enumerate(USES.splitlines(), start=1):
        if m := re.search(r"# E: ([\w-]+)$", line):
            expected_errors.add(("uses.py", lineno, m.group(1)))
        if m := re.search(r"# R: (.+)$", line):
            expected_reveals[("uses.py", lineno)] = m.group(1)

    assert reported_errors == expected_errors, done.stdout
    for where, text in expected_reveals.items():
        assert text in revealed.get(where, ""), (where, revealed.get(where))
