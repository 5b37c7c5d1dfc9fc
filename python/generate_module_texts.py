"""Writes the header of the texts the extension module shows but does not
own: the docstrings of its classes, methods and attributes, taken from the
type stubs, and its version, taken from pyproject.toml. One source each, so
help() and the stubs cannot disagree.

    generate_module_texts.py STUBS.pyi PYPROJECT.toml OUT.hpp

Each docstring becomes a string-literal macro KELMORA_DOC_<Class>[_<name>];
a class or method without one is an error, so nothing goes undocumented.
"""

import ast
import sys
import tomllib
from pathlib import Path

# What the module documents: each class with its methods and attributes.
DOCUMENTED = {
    "PortConfig": ["shape", "dtype", "clock", "reset", "polarity"],
    "Ports": [],
    "HardwareDesign": ["reset", "eval", "eval_clocked", "eval_reset_clocked", "stick_signal",
                       "unstick_signal", "is_port_input", "toggle_count", "netlist", "netlist_graph"],
}


def c_literal(text: str) -> str:
    body = text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n")
    return f'"{body}"'


def class_docs(cls: ast.ClassDef) -> dict[str, str]:
    """The class's docstring under "", each method's (the first of its
    overloads that has one) and each attribute's, the string after it."""
    docs = {"": ast.get_docstring(cls)}
    body = cls.body
    for i, node in enumerate(body):
        if isinstance(node, ast.FunctionDef) and node.name not in docs:
            doc = ast.get_docstring(node)
            if doc:
                docs[node.name] = doc
        elif isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name) and i + 1 < len(body):
            after = body[i + 1]
            text = isinstance(after, ast.Expr) and isinstance(after.value, ast.Constant)
            if text and isinstance(after.value.value, str):
                docs[node.target.id] = ast.get_docstring(ast.Module([after], [])) or after.value.value
    return docs


def main() -> None:
    stubs, pyproject, out = map(Path, sys.argv[1:4])
    tree = ast.parse(stubs.read_text(), str(stubs))
    classes = {node.name: node for node in tree.body if isinstance(node, ast.ClassDef)}
    lines = ["// Written by python/generate_module_texts.py from the type stubs and", "// pyproject.toml.",
             "#pragma once", ""]
    missing = []
    for name, members in DOCUMENTED.items():
        docs = class_docs(classes[name])
        for member in ["", *members]:
            doc = docs.get(member)
            if not doc:
                missing.append(f"{name}.{member}" if member else name)
                continue
            macro = f"KELMORA_DOC_{name}" + (f"_{member}" if member else "")
            lines.append(f"#define {macro} {c_literal(doc)}")
    if missing:
        sys.exit(f"{stubs}: no docstring for {', '.join(missing)}")
    version = tomllib.loads(pyproject.read_text())["project"]["version"]
    lines += ["", f"#define KELMORA_VERSION {c_literal(version)}", ""]
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_text("\n".join(lines))


if __name__ == "__main__":
    main()
