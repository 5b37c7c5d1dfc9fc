"""help() shows the documentation of the type stubs: each class, method and
attribute docstring of kelmora-stubs is the module's own, and __version__ is
the version pyproject.toml gives."""

import ast
import inspect
import pathlib
import pydoc
import tomllib

import pytest

import kelmora

ROOT = pathlib.Path(__file__).resolve().parents[2]
STUBS = ROOT / "python" / "kelmora-stubs" / "__init__.pyi"


def stub_docstrings():
    """(class, member or "", docstring) for every docstring of the stubs."""
    found = []
    for cls in ast.parse(STUBS.read_text()).body:
        if not isinstance(cls, ast.ClassDef):
            continue
        found.append((cls.name, "", ast.get_docstring(cls)))
        seen = set()
        for node, after in zip(cls.body, cls.body[1:] + [None]):
            if isinstance(node, ast.FunctionDef) and ast.get_docstring(node) and node.name not in seen:
                seen.add(node.name)
                found.append((cls.name, node.name, ast.get_docstring(node)))
            elif (isinstance(node, ast.AnnAssign) and isinstance(after, ast.Expr)
                  and isinstance(after.value, ast.Constant)):
                found.append((cls.name, node.target.id, inspect.cleandoc(after.value.value)))
    return found


DOCS = stub_docstrings()


@pytest.mark.parametrize("cls, member, doc", DOCS, ids=[f"{c}.{m}" if m else c for c, m, _ in DOCS])
def test_the_runtime_docstring_is_the_stubs(cls, member, doc):
    obj = getattr(kelmora, cls)
    if member:
        obj = vars(obj)[member]
    assert obj.__doc__ == doc


def test_every_class_and_method_is_documented():
    documented = {(c, m) for c, m, _ in DOCS}
    for name in kelmora.__all__:
        cls = getattr(kelmora, name)
        assert (name, "") in documented
        for member, value in vars(cls).items():
            if not member.startswith("_") and (callable(value) or inspect.isgetsetdescriptor(value)):
                assert (name, member) in documented, f"{name}.{member}"


def test_help_shows_signature_and_text():
    text = pydoc.render_doc(kelmora.HardwareDesign, renderer=pydoc.plaintext)
    assert "eval_clocked(self, /, cycles=None)" in text
    assert "Run clock cycles (one when cycles is None)." in text
    assert "a key that names no port warns" in " ".join(text.split())


def test_version_is_pyprojects():
    version = tomllib.loads((ROOT / "pyproject.toml").read_text())["project"]["version"]
    assert kelmora.__version__ == version
