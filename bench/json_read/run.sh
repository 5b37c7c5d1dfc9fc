#!/usr/bin/env bash
# Generates the synthetic netlist (once) and compares read_netlist with
# Python's json.load on it. Usage: run.sh BUILD_DIR [CELLS]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
cells="${2:-300000}"
py="$root/.venv/bin/python"
file="$build/bench/json_read_${cells}.json"
if [[ ! -s $file ]]; then
  echo "generating $file ($cells cells)" >&2
  "$py" "$root/bench/json_read/gen_netlist.py" "$file.tmp" "$cells"
  mv "$file.tmp" "$file"
fi
"$py" "$root/bench/json_read/compare.py" "$build/bench/json_read_bench" "$py" "$file" 3
