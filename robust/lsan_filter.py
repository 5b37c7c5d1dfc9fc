"""Reads LeakSanitizer logs and keeps only the leaks that kelmora's own code
made: those whose allocation, once past CPython's object constructors, was
called from a source of this repository. CPython leaves a great deal
unreleased at exit (interned strings, code objects of imports); those leaks
reach the allocator through the eval loop, import or marshal machinery and
are dropped.

Usage: lsan_filter.py LOG... ; exits 1 when any leak of ours is found."""

import re
import sys
from pathlib import Path

ROOT = str(Path(__file__).resolve().parent.parent)
# Frames that only wrap the allocation: the sanitizer's interceptors, the C++
# allocator, and CPython's constructors of objects (Objects/, Include/).
_WRAPPER = re.compile(
    r"(asan_|libsanitizer|new_delete|operator new|libstdc\+\+|/c\+\+/|"
    r"Objects/|Include/|Python/pymem|obmalloc)"
)
# Keys that CPython interns for these calls stay interned (immortal) until
# the process ends: one object per distinct key, never freed, not a leak.
_INTERNING = re.compile(r"^(PyDict_SetItemString|PyDict_GetItemString|PyObject_SetAttrString|"
                        r"PyObject_GetAttrString|PyUnicode_InternFromString|PyUnicode_InternInPlace|"
                        r"_PyUnicode_InternImmortal|_PyUnicode_InternMortal)\b")
# Only the simulator's own sources count (the .venv lies under ROOT too).
_OURS = ("/core/", "/python/src/")
_FRAME = re.compile(r"^\s+#\d+ 0x[0-9a-f]+ in (.*)$")
_HEAD = re.compile(r"^(Direct|Indirect) leak of (\d+) byte\(s\) in (\d+) object")


def leak_blocks(text):
    block = None
    for line in text.splitlines():
        head = _HEAD.match(line)
        if head:
            if block:
                yield block
            block = [line]
        elif block is not None:
            if _FRAME.match(line):
                block.append(line)
            elif line.strip() == "" and len(block) > 1:
                yield block
                block = None
    if block:
        yield block


def is_ours(block):
    for line in block[1:]:
        frame = _FRAME.match(line).group(1)
        if _INTERNING.search(frame):
            return False
        if _WRAPPER.search(frame):
            continue
        return any(ROOT + d in frame for d in _OURS)
    return False


def main(paths):
    ours = []
    total = 0
    for path in paths:
        for block in leak_blocks(Path(path).read_text(errors="replace")):
            total += 1
            if is_ours(block):
                ours.append((path, block))
    for path, block in ours:
        print(f"{path}:")
        print("\n".join(block[:25]))
        print()
    print(f"lsan_filter: {len(ours)} leak(s) of kelmora's own code, {total - len(ours)} of the interpreter ignored")
    return 1 if ours else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
