"""Writes a large synthetic netlist in the layout Yosys's write_json uses
(two-space indentation, one member per line): one flat top module with
gate, word-level and flip-flop cells, their connections, parameters and
source attributes, and the named nets."""
import random
import sys

GATES = [
    ("$_AND_", ["A", "B"], ["Y"]),
    ("$_OR_", ["A", "B"], ["Y"]),
    ("$_XOR_", ["A", "B"], ["Y"]),
    ("$_MUX_", ["A", "B", "S"], ["Y"]),
    ("$_NOT_", ["A"], ["Y"]),
    ("$_DFF_P_", ["C", "D"], ["Q"]),
    ("NAND2x1_ASAP7_75t_R", ["A", "B"], ["Y"]),
    ("AOI21xp5_ASAP7_75t_R", ["A1", "A2", "B"], ["Y"]),
]


def bits(ids):
    return "[ " + ", ".join(f'"{i}"' if isinstance(i, str) else str(i) for i in ids) + " ]"


def main():
    out_path = sys.argv[1]
    cells = int(sys.argv[2]) if len(sys.argv) > 2 else 300_000
    rng = random.Random(1)
    next_net = 2
    w = open(out_path, "w", buffering=1 << 20).write

    w('{\n  "creator": "Yosys 0.38 (git sha1 543faed9c8c)",\n  "modules": {\n    "top": {\n')
    w('      "attributes": {\n        "top": "00000000000000000000000000000001",\n'
      '        "src": "top.v:1.1-900.10"\n      },\n')
    w('      "ports": {\n')
    ports = []
    for p in range(64):
        ids = list(range(next_net, next_net + 8))
        next_net += 8
        ports.append((f"io{p}", "input" if p < 32 else "output", ids))
    w(",\n".join(f'        "{n}": {{\n          "direction": "{d}",\n          "bits": {bits(ids)}\n        }}'
                 for n, d, ids in ports))
    w("\n      },\n")

    w('      "cells": {\n')
    netnames = []
    for c in range(cells):
        line = rng.randrange(1, 900)
        src = f"top.v:{line}.{rng.randrange(1, 60)}-{line}.{rng.randrange(60, 99)}"
        if c % 10 == 9:  # a word-level adder
            width = 8
            a = [rng.randrange(2, next_net) for _ in range(width)]
            b = [rng.randrange(2, next_net) if rng.random() < 0.9 else "0" for _ in range(width)]
            y = list(range(next_net, next_net + width))
            next_net += width
            name = f"$add$top.v:{line}${c}"
            params = {"A_SIGNED": "00000000000000000000000000000000", "A_WIDTH": "00000000000000000000000000001000",
                      "B_SIGNED": "00000000000000000000000000000000", "B_WIDTH": "00000000000000000000000000001000",
                      "Y_WIDTH": "00000000000000000000000000001000"}
            dirs = {"A": "input", "B": "input", "Y": "output"}
            conns = {"A": a, "B": b, "Y": y}
            ctype, hide = "$add", 1
            netnames.append((f"$add$top.v:{line}${c}_Y", y, 1, src))
        else:
            ctype, ins, outs = GATES[c % len(GATES)]
            name = f"$abc${c // 7}$auto$blifparse.cc:396:parse_blif${c}"
            if c % 5 == 0:
                name = f"u{c % 97}.sub{c % 13}.g{c}"
            params = {}
            dirs = {p: "input" for p in ins} | {p: "output" for p in outs}
            conns = {p: [rng.randrange(2, next_net)] for p in ins}
            for p in outs:
                conns[p] = [next_net]
                netnames.append((f"n{next_net}", [next_net], 0 if c % 3 == 0 else 1, src))
                next_net += 1
            hide = 0 if name.startswith("u") else 1
        body = [f'          "hide_name": {hide}', f'          "type": "{ctype}"']
        body.append('          "parameters": {\n' +
                    ",\n".join(f'            "{k}": "{v}"' for k, v in params.items()) +
                    ("\n" if params else "") + "          }")
        body.append(f'          "attributes": {{\n            "src": "{src}"\n          }}')
        body.append('          "port_directions": {\n' +
                    ",\n".join(f'            "{k}": "{v}"' for k, v in dirs.items()) + "\n          }")
        body.append('          "connections": {\n' +
                    ",\n".join(f'            "{k}": {bits(v)}'
                               for k, v in conns.items()) + "\n          }")
        w(f'        "{name}": {{\n' + ",\n".join(body) + "\n        }" + (",\n" if c + 1 < cells else "\n"))
    w("      },\n")

    w('      "netnames": {\n')
    for n, _, ids in ports:
        netnames.append((n, ids, 0, "top.v:2.10-2.14"))
    w(",\n".join(f'        "{n}": {{\n          "hide_name": {h},\n          "bits": {bits(ids)},\n'
                 f'          "attributes": {{\n            "src": "{src}"\n          }}\n        }}'
                 for n, ids, h, src in netnames))
    w("\n      }\n    }\n  }\n}\n")


if __name__ == "__main__":
    main()
