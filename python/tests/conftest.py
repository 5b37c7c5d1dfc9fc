"""Shared fixtures: small Yosys JSON netlists and order files written into
tmp_path, and a helper that builds a HardwareDesign from them.

Builders (fixture `nl`):
    nl.port("input", [2, 3])                    -> port record
    nl.net([2, 3], attributes={...})            -> netname record
    nl.cell("$_AND_", {"A": [2], "B": [3], "Y": [4]})
                                                -> cell record; port_directions
                                                   default to A/B/C/D.. input,
                                                   Y/Q output
    nl.module(ports=..., cells=..., netnames=..., top=True)
    nl.io(a=("input", [2]), y=("output", [3]))  -> (ports, netnames): each port
                                                   with a named net of its name
    nl.netlist({"top": module})                 -> whole netlist dict
    nl.order({"top": ["c1", "c2"]})             -> order-file text

Ready-made netlists: nl.and_gate(), nl.dff(), nl.bus(width).

Fixture `write_files(netlist, order=None)` writes both files and returns their
paths; `order` None lists every cell of every module in file order, a str or
bytes is written as it is. Fixture `build(netlist, config=None, order=None,
**kwargs)` writes the files and constructs the design.
"""

import json
import types

import pytest

import kelmora

_OUTPUT_PINS = {"Y", "Q", "QN", "CON", "SN", "S", "H", "L"}


def port(direction, bits, **extra):
    return {"direction": direction, "bits": list(bits), **extra}


def net(bits, attributes=None, hide_name=0):
    rec = {"hide_name": hide_name, "bits": list(bits)}
    if attributes is not None:
        rec["attributes"] = attributes
    return rec


def cell(type_, connections, port_directions=None, parameters=None, attributes=None):
    if port_directions is None:
        port_directions = {
            pin: ("output" if pin in _OUTPUT_PINS else "input") for pin in connections
        }
    return {
        "hide_name": 0,
        "type": type_,
        "parameters": parameters or {},
        "attributes": attributes or {},
        "port_directions": port_directions,
        "connections": {pin: list(bits) for pin, bits in connections.items()},
    }


def module(ports=None, cells=None, netnames=None, attributes=None, top=True):
    attrs = dict(attributes or {})
    if top:
        attrs.setdefault("top", "00000000000000000000000000000001")
    return {
        "attributes": attrs,
        "ports": ports or {},
        "cells": cells or {},
        "netnames": netnames or {},
    }


def io(**declared):
    """Ports and a same-named net for each: io(a=("input", [2]))."""
    ports = {name: port(direction, bits) for name, (direction, bits) in declared.items()}
    nets = {name: net(bits) for name, (_, bits) in declared.items()}
    return ports, nets


def netlist(modules, creator="kelmora tests"):
    return {"creator": creator, "modules": modules}


def order(modules):
    lines = []
    for name, cells in modules.items():
        lines.append(f"module {name}")
        lines.extend(f"  cell {c}" for c in cells)
    return "\n".join(lines) + "\n"


def and_gate():
    """top: y = a & b, nets a=2, b=3, y=4."""
    ports, nets = io(a=("input", [2]), b=("input", [3]), y=("output", [4]))
    cells = {"g": cell("$_AND_", {"A": [2], "B": [3], "Y": [4]})}
    return netlist({"top": module(ports, cells, nets)})


def dff():
    """top: q <= d on the rising edge of clk; rst is a spare input.
    Nets clk=2, d=3, q=4, rst=5, pair=[6, 7] (a two-bit input)."""
    ports, nets = io(
        clk=("input", [2]),
        d=("input", [3]),
        q=("output", [4]),
        rst=("input", [5]),
        pair=("input", [6, 7]),
    )
    cells = {"ff": cell("$_DFF_P_", {"C": [2], "D": [3], "Q": [4]})}
    return netlist({"top": module(ports, cells, nets)})


def bus(width=8):
    """top without cells: input a and output y of `width` bits on nets 2..;
    y shares a's nets."""
    bits = list(range(2, 2 + width))
    ports, nets = io(a=("input", bits), y=("output", bits))
    return netlist({"top": module(ports, {}, nets)})


_BUILDERS = types.SimpleNamespace(
    port=port,
    net=net,
    cell=cell,
    module=module,
    io=io,
    netlist=netlist,
    order=order,
    and_gate=and_gate,
    dff=dff,
    bus=bus,
)


@pytest.fixture
def nl():
    return _BUILDERS


def _default_order(netlist_dict):
    mods = netlist_dict.get("modules", {}) if isinstance(netlist_dict, dict) else {}
    return order({name: list(m.get("cells", {})) for name, m in mods.items()})


@pytest.fixture
def write_files(tmp_path):
    counter = iter(range(1_000_000))

    def write(netlist_dict, order_text=None):
        i = next(counter)
        net_path = tmp_path / f"design{i}.json"
        order_path = tmp_path / f"design{i}.torder"
        if isinstance(netlist_dict, (str, bytes)):
            data = netlist_dict
        else:
            data = json.dumps(netlist_dict, indent=1)
        if isinstance(data, str):
            data = data.encode()
        net_path.write_bytes(data)
        if order_text is None:
            order_text = _default_order(netlist_dict)
        if isinstance(order_text, str):
            order_text = order_text.encode()
        order_path.write_bytes(order_text)
        return net_path, order_path

    return write


@pytest.fixture
def build(write_files):
    def make(netlist_dict, config=None, order=None, **kwargs):
        net_path, order_path = write_files(netlist_dict, order)
        return kelmora.HardwareDesign(str(net_path), str(order_path), config or {}, **kwargs)

    return make
