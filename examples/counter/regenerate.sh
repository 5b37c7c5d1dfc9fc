#!/usr/bin/env bash
# Rebuilds counter.json and counter.torder from counter.v with Yosys, then
# checks that every cell is of a word-level type kelmora simulates.
set -euo pipefail
cd "$(dirname "$0")"

yosys -q counter.ys

python=../../.venv/bin/python
[[ -x $python ]] || python=python3
"$python" - counter.json <<'PY'
import json
import sys

SUPPORTED = {
    "$add", "$div", "$eq", "$ge", "$gt", "$le", "$lt", "$mod", "$mul", "$neg", "$ne", "$sub",
    "$aldff", "$adffe", "$bmux", "$logic_and", "$logic_not", "$logic_or", "$mux", "$not",
    "$pmux", "$pos", "$and", "$or", "$xor", "$reduce_and", "$reduce_or", "$reduce_bool",
    "$dff", "$shl", "$shr",
}
netlist = json.load(open(sys.argv[1]))
bad = sorted(
    f"{module}: {name} ({cell['type']})"
    for module, body in netlist["modules"].items()
    for name, cell in body["cells"].items()
    if cell["type"] not in SUPPORTED
)
if bad:
    sys.exit("cells kelmora cannot simulate:\n  " + "\n  ".join(bad))
print(f"{sys.argv[1]}: every cell type is supported")
PY
