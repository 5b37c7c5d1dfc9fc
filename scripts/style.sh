#!/usr/bin/env bash
# Formatting and lint for `make format` and `make lint`.
#
#   scripts/style.sh format [FILE...]   rewrite C++ files in the layout of .clang-format
#   scripts/style.sh lint BUILD [FILE...]
#                                       clang-format check, clang-tidy (.clang-tidy, on the
#                                       compile commands of BUILD) and ruff (pyproject.toml)
#
# Without files, format takes the C++ files this branch changed against
# origin/main (committed or not) and lint takes every tracked source; clang-tidy
# then reads the units of the libraries, the module and the tools (the headers
# they include are checked with them) but not the tests: those take twice as
# long again, mostly in GoogleTest's macros. Name a test in FILES to check it.
set -euo pipefail
cd "$(dirname "$0")/.."

CLANG_FORMAT=${CLANG_FORMAT:-clang-format-19}
RUN_CLANG_TIDY=${RUN_CLANG_TIDY:-run-clang-tidy-19}
CLANG_TIDY=${CLANG_TIDY:-clang-tidy-19}
RUFF=${RUFF:-.venv/bin/ruff}

mode=${1:?usage: style.sh format|lint [BUILD] [FILE...]}
shift

changed_files() {
  local base
  base=$(git merge-base HEAD origin/main 2>/dev/null || git rev-parse HEAD)
  { git diff --name-only --diff-filter=AMR "$base" -- "$@"; git ls-files --others --exclude-standard -- "$@"; } | sort -u
}

# Files of the list (or of the default) matching the patterns, one per line.
pick() {
  local list=$1
  shift
  if [[ -n $list ]]; then
    tr ' ' '\n' <<<"$list" | grep -E "$1" || true
  else
    git ls-files -- "${@:2}"
  fi
}

case $mode in
  format)
    if (($#)); then files=("$@"); else mapfile -t files < <(changed_files '*.cpp' '*.hpp'); fi
    mapfile -t files < <(printf '%s\n' "${files[@]}" | grep -E '\.(cpp|hpp)$' || true)
    ((${#files[@]})) || { echo "format: no C++ files to format"; exit 0; }
    "$CLANG_FORMAT" -i "${files[@]}"
    echo "format: ${#files[@]} files"
    ;;
  lint)
    build=${1:?lint needs the build directory}
    shift
    list="$*"
    status=0
    mapfile -t cxx < <(pick "$list" '\.(cpp|hpp)$' '*.cpp' '*.hpp')
    mapfile -t py < <(pick "$list" '\.pyi?$' '*.py' '*.pyi')
    if ((${#cxx[@]})); then
      echo "lint: clang-format on ${#cxx[@]} files"
      "$CLANG_FORMAT" --dry-run -Werror "${cxx[@]}" || status=1
      mapfile -t units < <(printf '%s\n' "${cxx[@]}" | grep -E '\.cpp$' || true)
      if [[ -z $list ]]; then
        echo "lint: clang-tidy on the source units of $build/compile_commands.json"
        "$RUN_CLANG_TIDY" -p "$build" -quiet -j "$(nproc)" "$PWD/(core/src|python/src|bench|fuzz|examples)/" \
          >"$build/clang-tidy.log" 2>&1 \
          || status=1
        grep -E "(warning|error):" "$build/clang-tidy.log" | sort -u || true
      elif ((${#units[@]})); then
        echo "lint: clang-tidy on ${#units[@]} units"
        "$CLANG_TIDY" -p "$build" --quiet "${units[@]}" 2>/dev/null || status=1
      fi
    fi
    if ((${#py[@]})); then
      echo "lint: ruff on ${#py[@]} files"
      "$RUFF" check --no-cache --quiet "${py[@]}" || status=1
    fi
    ((status == 0)) && echo "lint: clean"
    exit $status
    ;;
  *)
    echo "style.sh: unknown mode $mode" >&2
    exit 2
    ;;
esac
