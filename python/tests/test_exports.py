"""netlist() and netlist_graph(): the stored netlist as a dict and as a graph."""

import json
import sys

import networkx
import pytest

# --- netlist() --------------------------------------------------------------


def every_record_netlist(nl):
    """A top module with every record kind and field, a scope marker, cells
    renamed by flattening, and a second module written with no optional
    member at all."""
    inv = {
        "hide_name": 1,
        "type": "$_NOT_",
        "parameters": {"WIDTH": 8, "INIT": "0101"},
        "attributes": {"src": "top.v:3.1-3.9", "keep": 1},
        "port_directions": {"A": "input", "Y": "output"},
        "connections": {"A": [2], "Y": [3]},
    }
    top = {
        "attributes": {"top": "00000000000000000000000000000001", "src": "top.v:1"},
        "parameter_default_values": {"DEPTH": "00000100", "NAME": "fifo"},
        "ports": {
            "a": {"direction": "input", "bits": [2], "offset": -3, "upto": 1, "signed": 1},
            "y": {"direction": "output", "bits": [3]},
            "pair": ["output", [4, "1"]],  # array form
        },
        "cells": {
            "scope": {"type": "$scopeinfo", "attributes": {"hdlname": "u1"}, "connections": {}},
            "my inv": inv,  # the blank goes: stored as "myinv"
            "tied": {"type": "$_BUF_", "attributes": {"scopename": "u1"}, "connections": {"A": ["0"], "Y": [4]}},
        },
        "memories": {
            "ram": {"hide_name": 0, "attributes": {"src": "top.v:9"}, "width": 8, "size": 16, "start_offset": 4},
            "rom": [1, {}, 4, 2],  # array form, start_offset left out
        },
        "netnames": {
            "a": {"hide_name": 0, "bits": [2], "offset": -3, "upto": 1, "signed": 1, "attributes": {"x": "y"}},
            "y": {"bits": [3]},
            "pair": {"bits": [4, "1"]},
            "u1.data": {"bits": [4], "attributes": {"hdlname": "u1 data"}},
            "caf\u00e9\tnet": {"bits": [2], "hide_name": 1},
        },
    }
    sub = {"ports": {"p": {"direction": "inout", "bits": ["z"]}}}
    return {"creator": "Yosys 0.23", "modules": {"top": top, "sub": sub}}


def expected_netlist():
    return {
        "creator": "Yosys 0.23",
        "modules": {
            "top": {
                "attributes": {"top": "00000000000000000000000000000001", "src": "top.v:1"},
                "parameter_default_values": {"DEPTH": "00000100", "NAME": "fifo"},
                "ports": {
                    "a": {"direction": "input", "bits": [2], "offset": -3, "upto": 1, "signed": 1},
                    "y": {"direction": "output", "bits": [3], "offset": 0, "upto": 0, "signed": 0},
                    "pair": {"direction": "output", "bits": [4, "1"], "offset": 0, "upto": 0, "signed": 0},
                },
                # cell order: the order file lists "tied" first
                "cells": {
                    "u1.tied": {
                        "hide_name": 0,
                        "type": "$_BUF_",
                        "parameters": {},
                        "attributes": {"scopename": "u1"},
                        "port_directions": {},
                        "connections": {"A": ["0"], "Y": [4]},
                    },
                    "myinv": {
                        "hide_name": 1,
                        "type": "$_NOT_",
                        "parameters": {"WIDTH": 8, "INIT": "0101"},
                        "attributes": {"src": "top.v:3.1-3.9", "keep": 1},
                        "port_directions": {"A": "input", "Y": "output"},
                        "connections": {"A": [2], "Y": [3]},
                    },
                },
                "memories": {
                    "ram": {"hide_name": 0, "attributes": {"src": "top.v:9"}, "width": 8, "size": 16,
                            "start_offset": 4},
                    "rom": {"hide_name": 1, "attributes": {}, "width": 4, "size": 2, "start_offset": 0},
                },
                "netnames": {
                    "a": {"hide_name": 0, "bits": [2], "offset": -3, "upto": 1, "signed": 1, "attributes": {"x": "y"}},
                    "y": {"hide_name": 0, "bits": [3], "offset": 0, "upto": 0, "signed": 0, "attributes": {}},
                    "pair": {"hide_name": 0, "bits": [4, "1"], "offset": 0, "upto": 0, "signed": 0, "attributes": {}},
                    "u1.data": {"hide_name": 0, "bits": [4], "offset": 0, "upto": 0, "signed": 0,
                                "attributes": {"hdlname": "u1 data"}},
                    "caf\u00e9net": {"hide_name": 1, "bits": [2], "offset": 0, "upto": 0, "signed": 0,
                                     "attributes": {}},
                },
            },
            "sub": {
                "attributes": {},
                "parameter_default_values": {},
                "ports": {"p": {"direction": "inout", "bits": ["z"], "offset": 0, "upto": 0, "signed": 0}},
                "cells": {},
                "memories": {},
                "netnames": {},
            },
        },
    }


@pytest.fixture
def full(nl, build):
    return build(every_record_netlist(nl), order="module top\ncell tied\ncell my inv\n")


def test_netlist_writes_every_record_back(full):
    got = full.netlist()
    assert got == expected_netlist()
    # Python's dict order is the netlist's order, at every level.
    assert list(got["modules"]) == ["top", "sub"]
    assert list(got["modules"]["top"]["cells"]) == ["u1.tied", "myinv"]
    assert list(got["modules"]["top"]["netnames"]) == ["a", "y", "pair", "u1.data", "caf\u00e9net"]
    ram = got["modules"]["top"]["memories"]["ram"]
    assert list(ram) == ["hide_name", "attributes", "width", "size", "start_offset"]


def test_netlist_is_fresh_and_unchanged_by_simulation(full):
    first = full.netlist()
    first["modules"].clear()
    full.ports.a = 1
    full.eval()
    full.stick_signal(2, 0)
    full.reset()
    second = full.netlist()
    assert second == expected_netlist()
    assert second is not full.netlist()


def test_netlist_json_failures_pass_through(full, monkeypatch):
    monkeypatch.setattr(json, "loads", lambda text: [text])
    with pytest.raises(TypeError, match=r"^'list' object cannot be cast as 'dict'$"):
        full.netlist()

    class Loaded(dict):
        pass

    monkeypatch.setattr(json, "loads", lambda text: Loaded(text=text))
    assert full.netlist() == {"text": json.dumps(expected_netlist(), separators=(",", ":"), ensure_ascii=False)}

    def boom(text):
        raise KeyError("loads failed")

    monkeypatch.setattr(json, "loads", boom)
    with pytest.raises(KeyError, match="loads failed"):
        full.netlist()
    monkeypatch.delattr(json, "loads")
    with pytest.raises(AttributeError):
        full.netlist()
    monkeypatch.setitem(sys.modules, "json", None)
    with pytest.raises(ImportError):
        full.netlist()


# --- netlist_graph() --------------------------------------------------------


class RecordingDiGraph(networkx.DiGraph):
    """Keeps what netlist_graph hands to networkx, in order."""

    made = []

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.args = args, kwargs
        self.calls = []
        RecordingDiGraph.made.append(self)

    def add_nodes_from(self, nodes, **attr):
        self.calls.append(("add_nodes_from", nodes))
        super().add_nodes_from(nodes, **attr)

    def add_edges_from(self, edges, **attr):
        self.calls.append(("add_edges_from", edges))
        super().add_edges_from(edges, **attr)


@pytest.fixture
def recorder(monkeypatch):
    RecordingDiGraph.made = []
    monkeypatch.setattr(networkx, "DiGraph", RecordingDiGraph)
    return RecordingDiGraph


def fanout_netlist(nl):
    """Nets: a=2, b=3; w=4 has two drivers (drv1, drv2) and three users
    (u1, u2, u3); y=5, z=6..7; loop=8 feeds the cell that drives it; t=9
    drives `partial`, whose port A has no direction."""
    ports, nets = nl.io(a=("input", [2]), b=("input", [3]), y=("output", [5]), z=("output", [6, 7]))
    for name, bits in {"w": [4], "loop": [8], "t": [9], "pout": [10]}.items():
        nets[name] = nl.net(bits)
    cells = {
        "drv1": nl.cell("$_NOT_", {"A": [2], "Y": [4]}, attributes={"src": "fan.v:3.1-3.9"}),
        "drv2": nl.cell("$_BUF_", {"A": [3], "Y": [4]}, attributes={"src": "fan.v:4 "}),
        "u1": nl.cell("$_AND_", {"A": [4], "B": [2], "Y": [5]}, attributes={"src": 5}),
        "u2": nl.cell("$_OR_", {"A": [4], "B": [4], "Y": [6]}, attributes={"src": "0101"}),
        "u3": nl.cell("$_XOR_", {"A": [4], "B": ["1"], "Y": [7]}, attributes={"src": ""}),
        "self": nl.cell("$_AND_", {"A": [8], "B": [2], "Y": [8]}),
        "drv3": nl.cell("$_NOT_", {"A": [4], "Y": [9]}),
        "partial": nl.cell("$_AND_", {"B": [9], "A": [9], "Y": [10]},
                           port_directions={"B": "input", "Y": "output"}),
        "lonely": nl.cell("$_BUF_", {"A": [3], "Y": [5]}, port_directions={}),
    }
    return nl.netlist({"top": nl.module(ports, cells, nets)})


# Order file: node ids follow it, unlisted cells come last in file order.
FANOUT_ORDER = "module top\ncell u3\ncell drv2\ncell u1\ncell drv1\ncell u2\ncell self\n"
FANOUT_NODES = ["$input", "$output", "u3", "drv2", "u1", "drv1", "u2", "self", "drv3", "partial", "lonely"]


def test_graph_nodes_follow_the_cell_order(nl, build, recorder):
    design = build(fanout_netlist(nl), order=FANOUT_ORDER, cell_mapping={"$_OR_": ("$_AND_", None)})
    graph = design.netlist_graph()
    assert type(graph) is recorder and graph.args == ((), {})
    assert [name for name, _ in graph.calls] == ["add_nodes_from", "add_edges_from"]
    nodes = graph.calls[0][1]
    assert [i for i, _ in nodes] == list(range(len(FANOUT_NODES)))
    assert [attrs["rtlid"] for _, attrs in nodes] == FANOUT_NODES
    attrs = dict(nodes)
    assert attrs[0] == {"rtlid": "$input"} and attrs[1] == {"rtlid": "$output"}
    assert list(attrs[5].items()) == [("rtlid", "drv1"), ("cell_type", "$_NOT_"), ("src", "fan.v:3.1-3.9")]
    assert attrs[3]["src"] == "fan.v:4"  # one trailing blank removed
    for number_empty_or_bits in (4, 6, 2):  # src 5, "0101", ""
        assert "src" not in attrs[number_empty_or_bits]
    assert attrs[6]["cell_type"] == "$_OR_"  # as in the netlist, not as mapped


def test_graph_edges_pair_every_driver_with_every_user(nl, build, recorder):
    design = build(fanout_netlist(nl), order=FANOUT_ORDER)
    graph = design.netlist_graph()
    edges = graph.calls[1][1]
    nets = [attrs["net"] for _, _, attrs in edges]
    assert nets == sorted(nets)  # ascending net id; within a net, set order
    idx = {name: i for i, name in enumerate(FANOUT_NODES)}
    got = sorted((FANOUT_NODES[s], FANOUT_NODES[t], tuple(a.items())) for s, t, a in edges)

    def edge(src, dst, net, driver=None, user=None):
        attrs = [("net", net)] + ([("driver", driver)] if driver else []) + ([("user", user)] if user else [])
        return (src, dst, tuple(attrs))

    want = sorted([
        edge("$input", "drv1", 2, user="A"),
        edge("$input", "u1", 2, user="B"),
        edge("$input", "self", 2, user="B"),
        edge("$input", "drv2", 3, user="A"),  # not `lonely`: it has no directions
        *(edge(d, u, 4, driver="Y", user="A") for d in ("drv1", "drv2") for u in ("u1", "u3", "drv3")),
        edge("drv1", "u2", 4, driver="Y", user="B"),  # the last connection carrying net 4
        edge("drv2", "u2", 4, driver="Y", user="B"),
        edge("u1", "$output", 5, driver="Y"),
        edge("u2", "$output", 6, driver="Y"),
        edge("u3", "$output", 7, driver="Y"),
        edge("self", "self", 8, driver="Y", user="Y"),
        edge("drv3", "partial", 9, driver="Y", user="A"),  # A has no direction but carries the net
    ])
    assert got == want
    # u3's input tied to "1" is a user of net 1, which nothing drives: no edge.
    assert all(attrs["net"] != 1 for _, _, attrs in edges)
    # networkx keeps one edge per pair.
    assert graph.number_of_edges() == len(want)
    assert graph.edges[idx["drv1"], idx["u1"]] == {"net": 4, "driver": "Y", "user": "A"}


def test_graph_of_a_design_without_cells(nl, build):
    design = build(nl.bus(3))
    graph = design.netlist_graph()
    assert isinstance(graph, networkx.DiGraph)
    assert dict(graph.nodes(data=True)) == {0: {"rtlid": "$input"}, 1: {"rtlid": "$output"}}
    # Three triples (0, 1, net) were handed over; the last one's attributes stay.
    assert list(graph.edges(data=True)) == [(0, 1, {"net": 4})]
    again = design.netlist_graph()
    assert again is not graph and list(again.nodes(data=True)) == list(graph.nodes(data=True))


def test_graph_refuses_x_port_bits_before_networkx(nl, build, recorder):
    ports, nets = nl.io(a=("input", [2]), y=("output", [3]))
    ports["a"]["bits"] = [2, "x"]  # construction only counts the port's bits
    design = build(nl.netlist({"top": nl.module(ports, {}, nets)}))
    with pytest.raises(AttributeError, match="^Direction `X` not supported$"):
        design.netlist_graph()
    assert recorder.made == []


def test_graph_refuses_inout_connections(nl, build, recorder):
    ports, nets = nl.io(a=("input", [2]), y=("output", [3]))
    cells = {"g": nl.cell("$_NOT_", {"A": [2], "Y": [3]}, port_directions={"A": "inout", "Y": "output"})}
    design = build(nl.netlist({"top": nl.module(ports, cells, nets)}))
    with pytest.raises(AttributeError, match="^Direction `inout` not supported$"):
        design.netlist_graph()
    assert recorder.made == []
    design.eval()  # still usable


def test_graph_networkx_failures_pass_through(nl, build, monkeypatch):
    design = build(nl.and_gate())

    def refuse(self, edges, **attr):
        raise OSError("no edges today")

    monkeypatch.setattr(networkx.DiGraph, "add_edges_from", refuse)
    with pytest.raises(OSError, match="no edges today"):
        design.netlist_graph()
    monkeypatch.setitem(sys.modules, "networkx", None)
    with pytest.raises(ImportError):
        design.netlist_graph()


@pytest.mark.parametrize("export", ["netlist", "netlist_graph"])
def test_exports_hold_no_borrow_while_python_code_runs(nl, build, monkeypatch, export):
    # json.loads and networkx (and the finalizers the collector runs while
    # they allocate) may use the design, exclusively too.
    import networkx

    design = build(nl.and_gate())
    seen = []

    def use_design(*args):
        design.ports.a = 1
        design.eval()
        seen.append(int(design.ports.y[0]))
        return {}

    if export == "netlist":
        monkeypatch.setattr(json, "loads", use_design)
    else:
        monkeypatch.setattr(networkx.DiGraph, "add_nodes_from", lambda self, nodes: use_design())
    getattr(design, export)()
    assert seen == [0]
