#!/usr/bin/env bash
# Installs what building and testing kelmora needs, idempotently:
# Debian packages (as root, only when missing) and the .venv with the
# Python 3.13 interpreter found on this machine.
set -euo pipefail
cd "$(dirname "$0")/.."

# KELMORA_SETUP=module: only what building the module and running the
# example need (make demo): no GoogleTest, no test tools in .venv.
module_only=0
[[ ${KELMORA_SETUP:-} == module ]] && module_only=1
APT_PACKAGES=(cmake ninja-build g++)
((module_only)) || APT_PACKAGES+=(libgtest-dev)
if [[ "${KELMORA_EXTRA_APT:-}" != "" ]]; then
  read -r -a extra <<<"$KELMORA_EXTRA_APT"
  APT_PACKAGES+=("${extra[@]}")
fi

missing=()
for p in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}" >&2
  if [[ $(id -u) -ne 0 ]]; then
    echo "setup: missing Debian packages (${missing[*]}); run as root or install them" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  # -q: apt's normal lines, without the progress meters a log cannot show.
  apt-get update -q
  apt-get install -y -q "${missing[@]}"
fi

# A Python 3.13 interpreter: Debian's, a working python3.13 on PATH, or
# pyenv's (whose shim fails while the global version is another one).
find_python() {
  local c
  for c in /usr/bin/python3.13 /usr/local/bin/python3.13; do
    [[ -x $c ]] && "$c" -c 'import sys; assert sys.version_info[:2] == (3, 13)' 2>/dev/null && { echo "$c"; return; }
  done
  if command -v python3.13 >/dev/null 2>&1 && python3.13 -c 'import sys; assert sys.version_info[:2] == (3, 13)' 2>/dev/null; then
    python3.13 -c 'import sys; print(sys.executable)'; return
  fi
  local root
  root=$( (command -v pyenv >/dev/null && pyenv root) 2>/dev/null || echo "${PYENV_ROOT:-$HOME/.pyenv}")
  for c in "$root"/versions/3.13*/bin/python3.13; do
    [[ -x $c ]] && "$c" -c 'import venv' 2>/dev/null && { echo "$c"; return; }
  done
  return 1
}

VENV=.venv
# Distribution names; mypy and types-networkx check the type stubs in make test.
want_pkgs="numpy networkx pytest mypy types-networkx"
((module_only)) && want_pkgs="numpy networkx"
# Tools one target needs (KELMORA_EXTRA_PIP="ruff" for make lint).
if [[ "${KELMORA_EXTRA_PIP:-}" != "" ]]; then
  want_pkgs="$want_pkgs $KELMORA_EXTRA_PIP"
fi
if [[ -x $VENV/bin/python ]] && $VENV/bin/python -c 'import sys; assert sys.version_info[:2] == (3, 13)' 2>/dev/null; then
  :
else
  py=$(find_python) || {
    echo "setup: no Python 3.13 interpreter found (tried /usr/bin/python3.13, python3.13 on PATH, \$(pyenv root)/versions/3.13*/bin)" >&2
    echo "setup: install one, e.g. 'apt-get install python3.13 python3.13-venv python3.13-dev'" >&2
    exit 1
  }
  echo "setup: creating $VENV from $py" >&2
  rm -rf "$VENV"
  "$py" -m venv "$VENV"
fi
if ! $VENV/bin/python -c 'import sys, importlib.metadata as m; [m.version(p) for p in sys.argv[1:]]' $want_pkgs 2>/dev/null; then
  echo "setup: installing $want_pkgs into $VENV" >&2
  # pip's own lines show what it fetches; progress bars only on a terminal.
  progress=()
  [[ -t 1 ]] || progress=(--progress-bar off)
  $VENV/bin/python -m pip install --disable-pip-version-check "${progress[@]}" $want_pkgs
fi
