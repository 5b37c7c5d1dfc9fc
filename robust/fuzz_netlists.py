"""Structure-aware fuzzer of kelmora: random but well-formed netlists (cell
types from the 219 accepted names and some others, pins missing, extra,
empty or too wide, net ids out of range or huge, parameters that are no
binary numbers, odd port configurations, cell mappings, separators), each
built and then driven through a random sequence of operations.

Every outcome must be a result or a Python exception. A crash (the worker
dies), a hang (no answer within the per-case timeout), a SystemError (the
C API misused), a failed sanity check or resident memory that keeps
growing in a long-lived worker is a failure.

    fuzz_netlists.py --minutes 30 --workers 4      # campaign
    fuzz_netlists.py --cases 200 --workers 2       # short fixed-seed run
    fuzz_netlists.py --repro SEED                  # one case, in process, verbose
    fuzz_netlists.py --in-process --cases 100      # no workers (sanitizer runs)

The case of a seed is the same on every run, so a reported seed reproduces
its failure."""

import argparse
import collections
import json
import os
import random
import re
import resource
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

from cell_kinds import ALL_TYPES, SINGLE_BIT_PINS, WORD_LEVEL_PINS  # noqa: E402

U64 = 2**64 - 1
# A named net with this id makes the net store ~12 GiB: refused by the
# workers' address-space limit (std::bad_alloc -> MemoryError). Without
# that limit (in-process runs) the id is raised past physical memory.
OOM_PROBE_ID = 2**29
WORKER_ADDRESS_SPACE = 4 * 2**30

PORT_NAMES = ["clk", "rst", "a", "b", "d", "q", "y", "sum", "data_in", "out", "en", "p q", "ü", "x.y", "bus[3]", ""]
NET_NAMES = ["n", "w", "u1.n", "u1.u2.w", "$flatten\\u1.w", " sp ace", "tab\tn", "top.sub.x", "_0_", "é"]
UNKNOWN_TYPES = ["$dlatch", "$mem_v2", "$_DFF_N_", "$_SDFF_PN0_", "nand2xp5_ASAP7_75t_R", "INVx1", "$add ",
                 "", "$ADD", "NAND2xp5_ASAP7_75t_R ", "$scopeinfo"]
WORD_WIDTHS = [0, 1, 1, 2, 3, 4, 5, 7, 8, 8, 16, 31, 32, 33, 63, 64, 65, 100, 127, 128, 129, 200]
DTYPES = ["u1", "u2", "u4", "u8", "i1", "i2", "i4", "i8", "b1", "f2", "f4", "V1",
          "f8", ">u4", "O", "c8", "notatype", "int", "default", "none"]
PARAM_TEXTS = ["", "0", "1", "0101", "+101", "-1", "+", "-", "12", "1_0", "x01", "zzzz", "1" + "0" * 64,
               "1" * 64, "0" * 80 + "1", "ab", "é", " 1", "1 "]


class Gen:
    """Draws one case from its own random stream."""

    def __init__(self, seed):
        self.r = random.Random(seed)
        # A hostile case mutates freely; a clean one builds, so that its
        # operations reach the kernel.
        self.hostile = self.r.random() < 0.55
        self.mut = self.r.choice([0.01, 0.03, 0.08, 0.2]) if self.hostile else 0.0

    def chance(self, p):
        return self.r.random() < p

    def m(self, factor=1.0):
        return self.r.random() < self.mut * factor

    # -- nets ------------------------------------------------------------

    def net_id(self):
        r = self.r
        if self.m(0.5):
            return r.choice([self.n_nets + 2 + r.randrange(4), self.n_nets + 1000, 2**32, 2**63, U64])
        if self.m(0.3):
            return r.choice(["0", "1", "0", "1", "x", "z", {"x": None}, {"1": None}])
        if self.chance(0.03):
            return r.choice(["0", "1"])
        return 2 + r.randrange(self.n_nets)

    def bits(self, width):
        return [self.net_id() for _ in range(width)]

    # A DAG case draws cell inputs from nets already driven (input ports and
    # earlier cells) and gives every output a net of its own, so that it
    # settles and its flip-flops and ports carry values; other cases wire at
    # random, loops and multiple drivers included.
    def fresh(self):
        self.next_net += 1
        return self.next_net - 1

    def in_bits(self, width, pin=""):
        if not self.dag or self.m():
            return self.bits(width)
        out = []
        for _ in range(width):
            if pin in ("C", "CLK") and self.clk is not None and self.chance(0.9):
                out.append(self.clk)
            elif pin in ("R", "ARST") and self.rst is not None and self.chance(0.8):
                out.append(self.rst)
            elif not self.pool or self.chance(0.04):
                out.append(self.r.choice(["0", "1"]))
            else:
                out.append(self.r.choice(self.pool[-64:] if self.chance(0.6) else self.pool))
        return out

    def out_bits(self, width):
        if not self.dag or self.m():
            return self.bits(width)
        ids = [self.fresh() for _ in range(width)]
        self.pool.extend(ids)
        return ids

    def param_value(self):
        r = self.r
        roll = r.random()
        if roll < 0.35:
            return r.choice([0, 1, 0, 1, 2, 3])
        if roll < 0.5:
            return r.choice([r.getrandbits(8), r.getrandbits(64), U64])
        if roll < 0.75:
            return "".join(r.choice("01") for _ in range(r.choice([1, 2, 4, 8, 32, 64, 65, 100])))
        return r.choice(PARAM_TEXTS)

    # -- cells -----------------------------------------------------------

    def cell_type(self):
        if self.m(0.5):
            return self.r.choice(UNKNOWN_TYPES)
        if self.chance(0.02):
            return "$scopeinfo"
        return self.r.choice(ALL_TYPES)

    def connections(self, type_):
        r = self.r
        conns, dirs, params = {}, {}, {}
        if type_ in SINGLE_BIT_PINS:
            ins, outs = SINGLE_BIT_PINS[type_]
            for pin in ins + outs:
                width = 1
                if self.m():
                    width = r.choice([0, 2, 3])
                conns[pin] = self.out_bits(width) if pin in outs else self.in_bits(width, pin)
                dirs[pin] = "output" if pin in outs else "input"
            if self.chance(0.1):
                params[r.choice(["WIDTH", "X", "A_SIGNED"])] = self.param_value()
        elif type_ in WORD_LEVEL_PINS:
            pins, single, names, required = WORD_LEVEL_PINS[type_]
            width = r.choice(WORD_WIDTHS)
            for pin in pins:
                w = 1 if pin in single else (width if self.chance(0.7) else r.choice(WORD_WIDTHS))
                if pin == "S" and type_ == "$bmux":
                    w = r.choice([0, 1, 2, 3])
                if pin == "A" and type_ == "$bmux":
                    w = width << len(conns.get("S", []))
                if pin == "B" and type_ == "$pmux":
                    w = width * len(conns.get("S", []))
                if pin in single and self.m():
                    w = r.choice([0, 3])
                if pin == "Q" and "WIDTH" in names:
                    params["WIDTH"] = w if self.chance(0.8) else r.choice([0, 70, w + 1])
                w = min(w, 1024)
                conns[pin] = self.out_bits(w) if pin in ("Y", "Q") else self.in_bits(w, pin)
                dirs[pin] = "output" if pin in ("Y", "Q") else "input"
            for name in names:
                if name == "WIDTH" and name in params:
                    continue
                wild = self.hostile and self.chance(0.2)
                if name == "ARST_VALUE":
                    n = min(params.get("WIDTH", 8), 80 if self.hostile else 64)
                    params[name] = self.param_value() if wild else "".join(r.choice("01") for _ in range(n))
                else:
                    params[name] = self.param_value() if wild else r.choice([0, 1, "1", "0", "10"])
            for name in list(params):
                if name in required and self.m():
                    del params[name]
        # Mutations common to every kind.
        if conns and self.m(2):
            del conns[r.choice(list(conns))]
        if self.m():
            conns[r.choice(["EXTRA", "Z", "CLK2", "y", "\"q\"", "a\nb"])] = self.bits(r.randrange(3))
        if self.m():
            for pin in list(dirs):
                if self.chance(0.5):
                    dirs[pin] = r.choice(["inout", "input", "output"])
                if self.chance(0.2):
                    del dirs[pin]
        return conns, dirs, params

    def cell_name(self, i):
        r = self.r
        roll = r.random()
        if roll < 0.75:
            return f"c{i}"
        if roll < 0.85:
            return f"u{r.randrange(3)}/u{r.randrange(3)}/c{i}"
        if roll < 0.9:
            return f"$flatten\\u{r.randrange(3)}.c{i}"
        if roll < 0.95:
            return f"c {i}\u00a0"
        return f"c{r.randrange(max(1, i))}"  # a duplicate name now and then

    def attributes(self):
        r = self.r
        attrs = {}
        if self.chance(0.3):
            attrs["src"] = f"gen.v:{r.randrange(100)}.1-{r.randrange(100)}.9"
        if self.chance(0.1):
            attrs["scopename"] = r.choice(["u1", "u1 u2", "", "0101", 5, "top.u1"])
        if self.chance(0.1):
            attrs["hdlname"] = r.choice(["u1 n", "u1 u2 n", "n", "a  b", "x", 3])
        return attrs

    # -- whole case ------------------------------------------------------

    def case(self):
        r = self.r
        self.n_nets = r.choice([4, 8, 16, 32, 64, 128, 400])
        self.dag = not self.hostile or self.chance(0.3)
        self.next_net = 2 + (0 if self.dag else self.n_nets)
        self.pool = []
        self.clk = self.rst = None
        n_ports = r.randrange(0, 7)
        ports, netnames, widths = {}, {}, {}
        names = r.sample(PORT_NAMES, n_ports)
        if self.dag and self.chance(0.7):
            names = ["clk"] + [n for n in names if n != "clk"]
            if self.chance(0.5):
                names.insert(2, "rst")
        outputs = []
        for k, name in enumerate(names):
            direction = "input" if k % 2 == 0 or name in ("clk", "rst") else "output"
            if self.m(0.3):
                direction = "inout"
            width = r.choice([0, 1, 1, 1, 2, 4, 8, 8, 12, 16, 32, 33, 64, 70]) if name not in ("clk", "rst") else 1
            if direction == "output" and self.dag:
                bits = [None] * width  # from the driven nets, once the cells exist
                outputs.append(name)
            elif self.dag:
                bits = [self.fresh() for _ in range(width)]
                if name == "clk":
                    self.clk = bits[0]
                elif name == "rst":
                    self.rst = bits[0]
                else:
                    self.pool.extend(bits)
            else:
                bits = [self.net_id() if self.m() else 2 + r.randrange(self.n_nets) for _ in range(width)]
            ports[name] = {"direction": direction, "bits": bits}
            if self.chance(0.2):
                ports[name].update(offset=r.choice([0, -3, 5]), upto=r.choice([0, 1]), signed=r.choice([0, 1]))
            widths[name] = width

        cells = {}
        n_cells = r.choice([0, 1, 2, 5, 10, 20, 40, 80, 150, 300, 300, 1000 if self.chance(0.3) else 300])
        for i in range(n_cells):
            type_ = self.cell_type()
            conns, dirs, params = self.connections(type_)
            cell = {"hide_name": r.choice([0, 1]), "type": type_, "parameters": params,
                    "attributes": self.attributes(), "port_directions": dirs, "connections": conns}
            if type_ == "$scopeinfo":
                cell["attributes"]["hdlname"] = r.choice(["u1", "u1 u2", "u3 "])
            cells[self.cell_name(i)] = cell
        if self.dag:
            self.n_nets = max(self.next_net - 2, 1)
            for name in outputs:
                ports[name]["bits"] = [r.choice(self.pool) if self.pool else "0" for _ in ports[name]["bits"]]

        for name, port in ports.items():
            if not self.m(2):
                netbits = port["bits"] if not self.m() else self.bits(r.randrange(3))
                netnames[name] = {"hide_name": 0, "bits": netbits}
        for j in range(r.randrange(0, 8)):
            name = f"{r.choice(NET_NAMES)}{j}"
            entry = {"hide_name": r.choice([0, 1]), "bits": self.bits(r.randrange(0, 5))}
            attrs = self.attributes()
            if attrs:
                entry["attributes"] = attrs
            netnames[name] = entry
        # The store spans up to the highest named net: cover it.
        netnames["span"] = {"hide_name": 1, "bits": [self.n_nets + 1]}
        if self.m(0.5):
            netnames["huge"] = {"bits": [r.choice([2**20, OOM_PROBE_ID, 2**40, 2**63, U64])]}
        if self.m(0.2):
            netnames = {"only_low": {"bits": [r.choice([0, 1, "0"])]}}

        top_attr = "00000000000000000000000000000001"
        if self.m():
            top_attr = r.choice([1, "1", "+1", "01", 2, "10", "", "1 "])
        modules = {}
        if self.chance(0.15):
            modules["other"] = {"attributes": {"top": r.choice([0, 1]) if self.hostile else 0},
                                "cells": {"m": {"type": "$mem_v2", "connections": {}}}}
        modules["top"] = {"attributes": {"top": top_attr}, "ports": ports, "cells": cells, "netnames": netnames}
        netlist = {"creator": "fuzz_netlists", "modules": modules}

        order = self.order_text(list(cells))
        config = self.config(widths)
        kwargs = {}
        if self.chance(0.2):
            kwargs["hierarchy_separator"] = r.choice(["/", ".", "", "$", "/u"])
        if self.m(0.5):
            kwargs["top_module"] = r.choice(["top", "other", "nope", ""])
        if self.chance(0.15) and cells:
            kwargs["cell_mapping"] = self.cell_mapping(cells)
        return {
            "netlist": netlist,
            "order": order,
            "config": config,
            "kwargs": kwargs,
            "debug": self.chance(0.1),
            "ops": self.ops(widths, ports),
        }

    def order_text(self, names):
        r = self.r
        if self.m(0.3):
            return r.choice(["", "module other\n", "cell c0\n", "module "])
        listed = names[:]
        roll = r.random()
        if roll < 0.4:
            listed.reverse()
        elif roll < 0.7:
            r.shuffle(listed)
        elif roll < 0.8:
            listed = listed[: len(listed) // 2]
        if self.m():
            listed += ["ghost", listed[0] if listed else "c0"]
        end = "\r\n" if self.chance(0.1) else "\n"
        lines = [r.choice(["module top", "module top", "  module top  ", "module $top"])]
        lines += [f"  cell {n}" for n in listed]
        if self.m():
            lines.insert(0, "cell early")
            lines.append("Module top")
        return end.join(lines) + end

    def config(self, widths):
        r = self.r
        config = {}
        for name, width in widths.items():
            if not self.chance(0.75) and name != "clk":
                continue
            entry = {}
            divisors = [c for c in range(1, max(width, 1) + 1) if width % c == 0] or [1]
            c = r.choice(divisors)
            if self.m():
                c = r.choice([0, width + 1, 3, 2**40])
            entry["shape"] = [1, c] if not self.m(0.5) else [r.choice([0, 2]), c]
            dtypes = DTYPES if self.hostile else DTYPES[:12]
            entry["dtype"] = r.choice(dtypes) if self.chance(0.8) else "default"
            if name in ("clk", "rst") or self.m():
                entry["clock"] = name == "clk" or self.m()
                entry["reset"] = name == "rst" or self.m()
                entry["polarity"] = r.choice([0, 1, 1, 1]) if not self.m() else r.choice([None, 2, 255])
            elif self.chance(0.1):
                entry["polarity"] = r.choice([None, 0, 7])
            config[name] = entry
        if self.chance(0.1):
            config["no_such_port"] = {"shape": [1, 1], "dtype": "u1"}
        return config

    def cell_mapping(self, cells):
        r = self.r
        mapping = {}
        for type_ in r.sample(sorted({c["type"] for c in cells.values()}), 1):
            target = r.choice(ALL_TYPES) if self.chance(0.9) else "$nope"
            renames = None
            if self.chance(0.5):
                pins = sorted({p for c in cells.values() if c["type"] == type_ for p in c["connections"]})
                if target in SINGLE_BIT_PINS:
                    pool = SINGLE_BIT_PINS[target][0] + SINGLE_BIT_PINS[target][1]
                else:
                    pool = WORD_LEVEL_PINS.get(target, (["A"],))[0] or ["A"]
                renames = {p: r.choice(pool) for p in pins if self.chance(0.9)}
            mapping[type_] = [target, renames]
        return mapping

    def ops(self, widths, ports):
        r = self.r
        names = list(widths) + ["nope", "__dict__", "__class__"]
        inputs = [n for n, p in ports.items() if p["direction"] == "input" and n not in ("clk", "rst")]
        outputs = [n for n, p in ports.items() if p["direction"] == "output"]
        ops = []
        for _ in range(r.randrange(3, 40)):
            kind = r.choice(["write", "write", "write", "read", "read", "eval", "clocked", "clocked",
                             "reset_clocked", "stick", "unstick", "reset", "toggle", "netlist", "graph",
                             "is_input", "modules", "del", "reentrant"])
            if kind in ("write", "read", "del", "is_input"):
                name = r.choice(names)
                if kind == "write" and inputs and self.chance(0.8):
                    name = r.choice(inputs)
                elif kind == "read" and outputs and self.chance(0.8):
                    name = r.choice(outputs)
                if kind == "write":
                    ops.append([kind, name, self.value_recipe()])
                else:
                    ops.append([kind, name])
            elif kind in ("clocked", "reset_clocked"):
                ops.append([kind, r.choice([None, None, 0, 1, 1, 2, 3, 7, 50, -1, 2**32, 1.0, True])])
            elif kind in ("stick", "unstick"):
                net = r.choice([2 + r.randrange(self.n_nets), 0, 1, self.n_nets + 2, 2**64 - 1, 2**64, -1, True])
                ops.append([kind, net, r.choice([0, 1, 1, 2, 255, 256, -1, True])])
            elif kind == "toggle":
                ops.append([kind, r.choice(["total", "rising", "falling", "Total", "", 5, None]),
                            r.choice([True, False, "np_true", 0, None, "x"])])
            elif kind == "reentrant":
                ops.append([kind, r.choice(["stick", "clocked", "write", "read"])])
            else:
                ops.append([kind])
        return ops

    def value_recipe(self):
        r = self.r
        roll = r.random()
        if roll < 0.55:
            return ["rand", r.getrandbits(32)]
        if roll < 0.7:
            return ["scalar", r.choice([0, 1, -1, 5, 255, 2**63, -(2**63), 2**64 - 1, 2**70])]
        return [r.choice(["list", "wrongshape", "str", "float", "none", "nested", "evil", "bool"]), 0]


def make_case(seed, oom_probe=True):
    case = Gen(seed).case()
    if not oom_probe:
        text = json.dumps(case["netlist"]).replace(str(OOM_PROBE_ID), str(2**44))
        case["netlist"] = json.loads(text)
    return case


# ----------------------------------------------------------------------------
# Running one case (in a worker, or in process)


class CheckFailed(Exception):
    """A result that breaks an invariant every design keeps."""


def outcome_key(exc):
    text = str(exc)
    text = re.sub(r"\d+", "N", text)
    text = re.sub(r"`[^`]*`", "`_`", text)
    return f"{type(exc).__name__}: {text[:70]}"


def is_failure(exc):
    return isinstance(exc, (SystemError, CheckFailed))


def run_case(case, workdir, verbose=False, trace=None):
    """Builds and drives the design of a case. Returns (build outcome, list
    of operation outcomes, failures); fills `trace` with what it read."""
    import numpy as np

    import kelmora

    outcomes = []
    failures = []
    # Values seen, for comparing two runs of one case.
    trace = [] if trace is None else trace

    def note(what, exc):
        if isinstance(exc, KeyboardInterrupt):
            raise exc
        key = outcome_key(exc)
        outcomes.append(f"{what}: {key}")
        if is_failure(exc):
            failures.append(f"{what}: {type(exc).__name__}: {exc}\n{traceback.format_exc()}")
        if verbose:
            print(f"  {what}: {key}")

    net_path = Path(workdir) / "case.json"
    order_path = Path(workdir) / "case.torder"
    net_path.write_text(json.dumps(case["netlist"]))
    order_path.write_bytes(case["order"].encode("utf-8", "surrogatepass"))

    def dtype_of(token):
        special = {"default": None, "none": None, "int": int, "notatype": "notatype", "O": object}
        return special[token] if token in special else np.dtype(token)

    config = {}
    for name, entry in case["config"].items():
        try:
            kw = dict(entry)
            token = kw.pop("dtype", "default")
            kw["shape"] = tuple(kw["shape"])
            if token not in ("default", "none"):
                kw["dtype"] = dtype_of(token)
            pc = kelmora.PortConfig(**kw)
            if token == "none":
                pc.dtype = None  # stays None: numpy.zeros then makes float64
            config[name] = pc
        except BaseException as exc:  # noqa: BLE001 - every outcome is recorded
            note(f"PortConfig[{name}]", exc)

    kwargs = dict(case["kwargs"])
    if "cell_mapping" in kwargs:
        kwargs["cell_mapping"] = {k: (t, ren) for k, (t, ren) in kwargs["cell_mapping"].items()}
    if case["debug"]:
        os.environ["KELMORA_DEBUG"] = "1"
    else:
        os.environ.pop("KELMORA_DEBUG", None)
    try:
        design = kelmora.HardwareDesign(str(net_path), order_path, config, **kwargs)
    except BaseException as exc:  # noqa: BLE001
        note("build", exc)
        return outcomes[-1], outcomes, failures
    finally:
        os.environ.pop("KELMORA_DEBUG", None)
    build = "build: ok"
    if verbose:
        print("  build: ok")

    ports = design.ports
    first_read = {}
    port_names = set(case["netlist"]["modules"]["top"]["ports"])
    outs = [n for n, p in case["netlist"]["modules"]["top"]["ports"].items() if p["direction"] == "output"]
    trace.append(("modules", sorted(design.modules)))

    class Reentrant:
        """An integer whose conversion calls back into the design."""

        def __init__(self, action):
            self.action = action

        def __index__(self):
            self.action()
            return 2

    class EvilArray:
        def __array__(self, dtype=None, copy=None):
            design.eval()
            return np.zeros(1, dtype=dtype or np.uint8)

    def value_of(recipe, name):
        kind, seed = recipe
        rng = np.random.default_rng(seed)
        try:
            stored = object.__getattribute__(ports, name)
        except AttributeError:
            stored = None
        if kind == "rand":
            if isinstance(stored, np.ndarray) and stored.dtype.kind in "uib":
                info = np.iinfo(stored.dtype) if stored.dtype.kind in "ui" else None
                if info is None:
                    return rng.integers(0, 2, size=stored.shape).astype(bool)
                return rng.integers(info.min, info.max, size=stored.shape, dtype=stored.dtype, endpoint=True)
            return rng.integers(0, 256, size=1)
        if kind == "scalar":
            return seed
        return {
            "list": [1, 0, 1],
            "wrongshape": np.zeros((2, 3)),
            "str": "abc",
            "float": 1.5,
            "none": None,
            "nested": [[1], [2]],
            "evil": EvilArray(),
            "bool": True,
        }[kind]

    def check_toggles(result, by_net):
        if not isinstance(result, dict):
            raise CheckFailed(f"toggle_count returned {type(result).__name__}")
        for scope, value in result.items():
            if not isinstance(scope, str):
                raise CheckFailed(f"toggle_count scope {scope!r}")
            counts = value.values() if by_net else [value]
            for count in counts:
                if not isinstance(count, int) or count < 0:
                    raise CheckFailed(f"toggle_count count {count!r}")

    for index, op in enumerate(case["ops"]):
        kind = op[0]
        what = f"op{index} {kind}"
        try:
            if kind == "write":
                setattr(ports, op[1], value_of(op[2], op[1]))
            elif kind == "read":
                value = getattr(ports, op[1])
                if isinstance(value, np.ndarray):
                    trace.append((index, value.tolist()))
                if op[1] in port_names:
                    if not isinstance(value, np.ndarray):
                        raise CheckFailed(f"port {op[1]!r} read as {type(value).__name__}")
                    if first_read.setdefault(op[1], value) is not value:
                        raise CheckFailed(f"port {op[1]!r} read as a new object")
            elif kind == "del":
                delattr(ports, op[1])
            elif kind == "eval":
                design.eval()
            elif kind == "clocked":
                design.eval_clocked(op[1]) if op[1] is not None else design.eval_clocked()
            elif kind == "reset_clocked":
                design.eval_reset_clocked(op[1])
            elif kind == "stick":
                design.stick_signal(op[1], op[2])
            elif kind == "unstick":
                design.unstick_signal(op[1])
            elif kind == "reset":
                design.reset()
            elif kind == "toggle":
                by_net = np.True_ if op[2] == "np_true" else op[2]
                counts = design.toggle_count(op[1], by_net)
                check_toggles(counts, by_net)
                trace.append((index, counts))
            elif kind == "netlist":
                nl = design.netlist()
                trace.append((index, nl))
                if not isinstance(nl, dict) or "modules" not in nl:
                    raise CheckFailed("netlist() without modules")
                top = case["kwargs"].get("top_module") or "top"
                if any(c.get("type") == "$scopeinfo" for c in nl["modules"].get(top, {}).get("cells", {}).values()):
                    raise CheckFailed("netlist() kept a $scopeinfo cell")
            elif kind == "graph":
                import networkx

                g = design.netlist_graph()
                if not isinstance(g, networkx.DiGraph):
                    raise CheckFailed(f"netlist_graph() gave {type(g).__name__}")
            elif kind == "is_input":
                result = design.is_port_input(op[1])
                if not isinstance(result, bool):
                    raise CheckFailed("is_port_input gave no bool")
            elif kind == "modules":
                if not all(isinstance(m, str) for m in design.modules):
                    raise CheckFailed("modules holds a non-text")
            elif kind == "reentrant":
                action = {
                    "stick": lambda: design.stick_signal(Reentrant(design.eval), 1),
                    "clocked": lambda: design.eval_clocked(Reentrant(lambda: design.toggle_count())),
                    "write": lambda: design.stick_signal(Reentrant(lambda: setattr(ports, "nope", 1)), 0),
                    # Reading an output port needs the design, held by the call.
                    "read": lambda: design.unstick_signal(Reentrant(lambda: [getattr(ports, n) for n in outs])),
                }[op[1]]
                action()
            outcomes.append(f"{kind}: ok")
        except BaseException as exc:  # noqa: BLE001
            note(what.split(" ", 1)[1], exc)
            trace.append((index, type(exc).__name__))
    # After whatever happened, the design must not be left borrowed.
    try:
        design.toggle_count()
        design.reset()
        design.netlist()
    except BaseException as exc:  # noqa: BLE001
        if isinstance(exc, KeyboardInterrupt):
            raise
        failures.append(f"design unusable after the operations: {type(exc).__name__}: {exc}")
    trace.append(("end", design.toggle_count()))
    return build, outcomes, failures


def canon(value):
    """A comparable form of a trace: dicts by sorted items (hash-ordered maps
    make the order differ between builds), NaN equal to itself."""
    if isinstance(value, dict):
        return sorted((repr(k), canon(v)) for k, v in value.items())
    if isinstance(value, (list, tuple)):
        return [canon(v) for v in value]
    if isinstance(value, float):
        return repr(value)
    return value


def single_roles(case):
    """At most one clock and one reset port: which of several wins follows
    the port map's hash order, which may differ between two builds."""
    config = case["config"].values()
    return sum(bool(e.get("clock")) for e in config) <= 1 and sum(bool(e.get("reset")) for e in config) <= 1


def rss_mib():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") / 2**20


# ----------------------------------------------------------------------------
# Worker side


def worker_main():
    # Protocol on a private copy of stdout; the design's own output (debug
    # lines, "Ignoring parameter") goes to /dev/null, and stderr to a file
    # that holds only the current case's diagnostics.
    proto = os.fdopen(os.dup(1), "w", buffering=1)
    signal.signal(signal.SIGINT, signal.SIG_IGN)  # the master decides when to stop
    devnull = os.open(os.devnull, os.O_WRONLY)
    os.dup2(devnull, 1)
    stderr_path = os.environ.get("FUZZ_STDERR")
    if stderr_path:
        fd = os.open(stderr_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        os.dup2(fd, 2)
    # AddressSanitizer reserves terabytes of shadow address space: under it
    # the limit cannot be set, and the OOM probe must not allocate.
    sanitized = "libasan" in os.environ.get("LD_PRELOAD", "")
    if not sanitized:
        resource.setrlimit(resource.RLIMIT_AS, (WORKER_ADDRESS_SPACE, WORKER_ADDRESS_SPACE))
    import networkx  # noqa: F401
    import numpy  # noqa: F401

    import kelmora  # noqa: F401 - imported once, before the first case

    workdir = tempfile.mkdtemp(prefix="kelmora-fuzz-")
    try:
        for line in sys.stdin:
            seed = int(line)
            if stderr_path:
                os.ftruncate(2, 0)
                os.lseek(2, 0, os.SEEK_SET)
            start = time.monotonic()
            try:
                case = make_case(seed, oom_probe=not sanitized)
                trace = []
                build, outcomes, failures = run_case(case, workdir, trace=trace)
                if seed % 10 == 0 and build == "build: ok" and single_roles(case):
                    again = []
                    run_case(case, workdir, trace=again)
                    one, two = canon(trace), canon(again)
                    if one != two:
                        first = next((i for i, (x, y) in enumerate(zip(one, two)) if x != y), min(len(one), len(two)))
                        failures.append(f"nondeterministic: a second run differs at trace entry {first}: "
                                        f"{str(one[first:first + 1])[:300]} vs {str(two[first:first + 1])[:300]}")
            except BaseException as exc:  # noqa: BLE001 - the harness itself failed
                build, outcomes = "harness", []
                failures = [f"harness: {type(exc).__name__}: {exc}\n{traceback.format_exc()}"]
            proto.write(json.dumps({"seed": seed, "build": build, "outcomes": outcomes, "failures": failures,
                                    "rss": rss_mib(), "seconds": time.monotonic() - start}) + "\n")
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


# ----------------------------------------------------------------------------
# Master side


class Worker:
    def __init__(self, index, outdir):
        self.index = index
        self.stderr_path = outdir / f"worker{index}.stderr"
        self.cases = 0
        self.rss = []
        self.start()

    def start(self):
        env = dict(os.environ, FUZZ_STDERR=str(self.stderr_path), PYTHONFAULTHANDLER="1", OPENBLAS_NUM_THREADS="1")
        self.proc = subprocess.Popen([sys.executable, str(Path(__file__).resolve()), "--worker"],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, env=env,
                                     bufsize=1)
        self.seed = None
        self.sent = 0.0
        self.cases = 0
        self.rss = []

    def send(self, seed):
        self.seed = seed
        self.sent = time.monotonic()
        self.proc.stdin.write(f"{seed}\n")
        self.proc.stdin.flush()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()


def leak_verdict(rss, window=200, limit_mib=64.0):
    """Growth of the floor of resident memory (the lowest sample of a window:
    single large cases come and go) from a tenth of the run to its end;
    allocator pools and caches reach their size in the first tenth."""
    if len(rss) < 10 * window:
        return None
    start = len(rss) // 10
    growth = min(rss[-window:]) - min(rss[start : start + window])
    return growth, growth > limit_mib


def campaign(args):
    outdir = Path(args.out)
    outdir.mkdir(parents=True, exist_ok=True)
    workers = [Worker(i, outdir) for i in range(args.workers)]
    deadline = time.monotonic() + args.minutes * 60 if args.minutes else None
    next_seed = args.seed
    end_seed = args.seed + args.cases if args.cases else None
    total = 0
    builds = collections.Counter()
    outcomes = collections.Counter()
    failures = []
    started = time.monotonic()
    last_report = started

    def record_failure(kind, seed, detail):
        failures.append({"kind": kind, "seed": seed, "detail": detail})
        print(f"FAILURE {kind} seed={seed}: {detail[:500]}", flush=True)

    stopping = []

    def stop(signum, frame):
        stopping.append(signum)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)

    def more():
        if stopping or (end_seed is not None and next_seed >= end_seed):
            return False
        return deadline is None or time.monotonic() < deadline

    for w in workers:
        if more():
            w.send(next_seed)
            next_seed += 1
    while any(w.seed is not None for w in workers):
        busy = {w.proc.stdout.fileno(): w for w in workers if w.seed is not None}
        ready, _, _ = select.select(list(busy), [], [], 1.0)
        now = time.monotonic()
        for fd in ready:
            w = busy[fd]
            line = w.proc.stdout.readline()
            if not line:  # the worker died with its case
                code = w.proc.wait()
                detail = w.stderr_path.read_text(errors="replace")[-3000:]
                record_failure("crash", w.seed, f"exit status {code}\n{detail}")
                shutil.copy(w.stderr_path, outdir / f"crash-{w.seed}.stderr")
                total += 1
                w.start()
            else:
                result = json.loads(line)
                total += 1
                w.cases += 1
                w.rss.append(result["rss"])
                builds[result["build"]] += 1
                outcomes.update(result["outcomes"])
                for f in result["failures"]:
                    record_failure("check", result["seed"], f)
                w.seed = None
            if more():
                w.send(next_seed)
                next_seed += 1
            else:
                w.seed = None
        for w in workers:
            if w.seed is not None and now - w.sent > args.timeout:
                record_failure("hang", w.seed, f"no answer within {args.timeout} s")
                w.stop()
                total += 1
                w.start()
                if more():
                    w.send(next_seed)
                    next_seed += 1
        if now - last_report > args.report_every:
            last_report = now
            ok = builds["build: ok"]
            rss = " ".join(f"{w.rss[-1]:.0f}" if w.rss else "-" for w in workers)
            print(f"[{(now - started) / 60:5.1f} min] {total} cases, {ok} built ({100 * ok / max(total, 1):.0f}%), "
                  f"{len(failures)} failures, worker rss MiB: {rss}", flush=True)
    for w in workers:
        w.stop()

    elapsed = time.monotonic() - started
    leaks = []
    for w in workers:
        verdict = leak_verdict(w.rss)
        if verdict is not None:
            growth, leaked = verdict
            leaks.append({"worker": w.index, "cases": len(w.rss), "rss_first": round(w.rss[0], 1),
                          "rss_last": round(w.rss[-1], 1), "rss_max": round(max(w.rss), 1),
                          "floor_growth_mib": round(growth, 1),
                          "rss_every_1000_cases": [round(x, 1) for x in w.rss[::1000]]})
            if leaked:
                record_failure("leak", None, f"worker {w.index}: resident floor grew {growth:.1f} MiB")
    summary = {
        "cases": total,
        "seconds": round(elapsed),
        "first_seed": args.seed,
        "next_seed": next_seed,
        "built": builds["build: ok"],
        "failures": failures,
        "workers": leaks,
        "build_outcomes": builds.most_common(40),
        "op_outcomes": outcomes.most_common(80),
    }
    (outdir / "summary.json").write_text(json.dumps(summary, indent=1))
    print(f"fuzz_netlists: {total} cases in {elapsed / 60:.1f} min, {builds['build: ok']} built, "
          f"{len(failures)} failures; summary in {outdir / 'summary.json'}", flush=True)
    for entry in leaks:
        print(f"  worker {entry['worker']}: {entry['cases']} cases, rss first {entry['rss_first']} MiB, "
              f"last {entry['rss_last']}, max {entry['rss_max']}, floor growth {entry['floor_growth_mib']} MiB")
    return summary


def in_process(args):
    """Cases one after another in this process: for sanitizer runs and for
    reproducing a seed."""
    seeds = [args.repro] if args.repro is not None else range(args.seed, args.seed + (args.cases or 100))
    failures = 0
    with tempfile.TemporaryDirectory(prefix="kelmora-fuzz-") as workdir:
        for seed in seeds:
            if args.repro is not None:
                dump = Path(args.out) / f"case-{seed}.json"
                dump.parent.mkdir(parents=True, exist_ok=True)
                dump.write_text(json.dumps(make_case(seed, oom_probe=False), indent=1))
                print(f"case {seed} written to {dump}")
            build, _, fails = run_case(make_case(seed, oom_probe=False), workdir, verbose=args.repro is not None)
            for f in fails:
                failures += 1
                print(f"FAILURE seed={seed}: {f}", file=sys.stderr)
    print(f"fuzz_netlists: {len(seeds)} cases in process, {failures} failures")
    return failures


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--worker", action="store_true", help=argparse.SUPPRESS)
    ap.add_argument("--minutes", type=float, default=0)
    ap.add_argument("--cases", type=int, default=0)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--workers", type=int, default=4)
    ap.add_argument("--timeout", type=float, default=60.0, help="seconds per case before it counts as a hang")
    ap.add_argument("--out", default="build-robust/fuzz")
    ap.add_argument("--report-every", type=float, default=60.0)
    ap.add_argument("--repro", type=int)
    ap.add_argument("--in-process", action="store_true")
    args = ap.parse_args(argv)
    if args.worker:
        worker_main()
        return 0
    if args.repro is not None or args.in_process:
        return 1 if in_process(args) else 0
    if not args.minutes and not args.cases:
        args.cases = 200
    summary = campaign(args)
    return 1 if summary["failures"] else 0


if __name__ == "__main__":
    sys.exit(main())
