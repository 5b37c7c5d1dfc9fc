import pathlib
import re

import numpy as np
import pytest

import kelmora
from kelmora import HardwareDesign, PortConfig, Ports

# --- argument conversion -------------------------------------------------


def test_paths_accept_str_bytes_and_pathlike(write_files, nl):
    net, order = write_files(nl.and_gate())
    for a, b in [(str(net), str(order)), (bytes(net), bytes(order)), (net, pathlib.PurePath(order))]:
        assert isinstance(HardwareDesign(a, b, {}), HardwareDesign)


CONVERSION_ERRORS = [
    (dict(netlist_path=1), TypeError,
     "argument 'netlist_path': expected str, bytes or os.PathLike object, not int"),
    (dict(torder_path=None), TypeError,
     "argument 'torder_path': expected str, bytes or os.PathLike object, not NoneType"),
    (dict(config=[]), TypeError, "argument 'config': 'list' object cannot be cast as 'dict'"),
    (dict(config={"a": 1}), TypeError, "argument 'config': 'int' object cannot be cast as 'PortConfig'"),
    (dict(config={1: PortConfig()}), TypeError, "argument 'config': 'int' object cannot be cast as 'str'"),
    (dict(hierarchy_separator=1), TypeError,
     "argument 'hierarchy_separator': 'int' object cannot be cast as 'str'"),
    (dict(top_module=b"top"), TypeError, "argument 'top_module': 'bytes' object cannot be cast as 'str'"),
    (dict(cell_mapping=[]), TypeError, "argument 'cell_mapping': 'list' object cannot be cast as 'dict'"),
    (dict(cell_mapping={"$a": ["$b", None]}), TypeError,
     "argument 'cell_mapping': 'list' object cannot be cast as 'tuple'"),
    (dict(cell_mapping={"$a": ("$b",)}), ValueError, "expected tuple of length 2, but got tuple of length 1"),
    (dict(cell_mapping={"$a": ("$b", None, None)}), ValueError,
     "expected tuple of length 2, but got tuple of length 3"),
    (dict(cell_mapping={"$a": (1, None)}), TypeError,
     "argument 'cell_mapping': 'int' object cannot be cast as 'str'"),
    (dict(cell_mapping={"$a": ("$b", 1)}), TypeError,
     "argument 'cell_mapping': 'int' object cannot be cast as 'dict'"),
    (dict(cell_mapping={"$a": ("$b", {"A": 1})}), TypeError,
     "argument 'cell_mapping': 'int' object cannot be cast as 'str'"),
]


@pytest.mark.parametrize("override,exc,text", CONVERSION_ERRORS, ids=[t for _, _, t in CONVERSION_ERRORS])
def test_conversion_errors(override, exc, text):
    # The files don't exist: conversion fails before anything is read.
    args = dict(netlist_path="/nonexistent.json", torder_path="/nonexistent.torder", config={})
    args.update(override)
    with pytest.raises(exc) as e:
        HardwareDesign(**args)
    assert type(e.value) is exc
    assert str(e.value) == text


# --- reading the files ------------------------------------------------------


def test_missing_files(write_files, nl, tmp_path):
    net, order = write_files(nl.and_gate())
    missing = str(tmp_path / "missing")
    for args in [(missing, order), (net, missing)]:
        with pytest.raises(RuntimeError) as e:
            HardwareDesign(*args, {})
        assert str(e.value) == "No such file or directory (os error 2)"
    with pytest.raises(RuntimeError) as e:
        HardwareDesign(tmp_path, order, {})
    assert str(e.value) == "Is a directory (os error 21)"


@pytest.mark.parametrize("which", [0, 1])
@pytest.mark.parametrize("kind", [str, bytes])
def test_nul_in_path(write_files, nl, which, kind):
    paths = [str(p) for p in write_files(nl.and_gate())]
    paths[which] += "\0x"
    with pytest.raises(RuntimeError) as e:
        HardwareDesign(*(kind(p, "utf-8") if kind is bytes else p for p in paths), {})
    assert str(e.value) == "file name contained an unexpected NUL byte"


def test_json_errors_carry_position(build):
    with pytest.raises(RuntimeError) as e:
        build(" \n\t ", order="module top\n")
    assert re.fullmatch(r"EOF while parsing a value at line \d+ column \d+", str(e.value))
    with pytest.raises(RuntimeError) as e:
        build('{"modules": {"top": {"cells": {"c": {}}}}}', order="module top\n")
    assert str(e.value).startswith("missing field `type` at line 1 column ")
    assert "Caused by" not in str(e.value)


def test_netlist_is_parsed_before_order_file_is_read(write_files, tmp_path):
    net, _ = write_files('{"modules": ')
    with pytest.raises(RuntimeError, match="^EOF while parsing a value at line 1 column "):
        HardwareDesign(net, tmp_path / "missing", {})


def test_order_file_must_be_utf8(build, nl):
    with pytest.raises(RuntimeError) as e:
        build(nl.and_gate(), order=b"module top\ncell \xff\n")
    assert str(e.value) == "stream did not contain valid UTF-8"


# --- flatten, cells, net store, ports ---------------------------------------


def test_missing_top_module(build, nl):
    cases = [
        (nl.and_gate(), "", {}),
        (nl.and_gate(), "module other\n", {}),
        (nl.and_gate(), None, {"top_module": "nope"}),
        (nl.netlist({"top": nl.module(top=False)}), None, {}),
    ]
    for netlist, order, kwargs in cases:
        with pytest.raises(RuntimeError) as e:
            build(netlist, order=order, **kwargs)
        assert str(e.value) == "Missing top module"


def test_top_module_argument_chooses_unmarked_module(build, nl):
    ports, nets = nl.io(x=("input", [2]))
    netlist = nl.netlist({"top": nl.module(), "other": nl.module(ports, {}, nets, top=False)})
    d = build(netlist, top_module="other")
    assert vars(d.ports).keys() == {"x"}


def test_constant_x_in_named_net(build, nl):
    netlist = nl.and_gate()
    netlist["modules"]["top"]["netnames"]["junk"] = nl.net([2, "x"])
    with pytest.raises(RuntimeError) as e:
        build(netlist)
    assert str(e.value) == "Direction `X` not supported"


def test_unsupported_cell(build, nl):
    netlist = nl.and_gate()
    netlist["modules"]["top"]["cells"]["m"] = nl.cell("$mem_v2", {"A": [2]})
    with pytest.raises(RuntimeError) as e:
        build(netlist)
    assert str(e.value) == "Unsupported cell `$mem_v2`"


def test_empty_top_module_needs_no_order_list(build, nl):
    # As Yosys writes `module top(); endmodule`: a blackbox that torder skips.
    top = nl.module(attributes={"blackbox": "00000000000000000000000000000001"})
    d = build(nl.netlist({"top": top}), order="")
    d.eval()
    assert vars(d.ports) == {}
    with pytest.raises(RuntimeError) as e:
        build(nl.and_gate(), order="")
    assert str(e.value) == "Missing top module"


@pytest.mark.parametrize("declared,outputs", [
    ({}, {}),                                             # an empty top module
    ({"a": ("input", [0])}, {}),                          # an input tied to 0
    ({"y": ("output", ["0"])}, {"y": 0}),                 # assign y = 1'b0;
    ({"y": ("output", ["1", "0", "1"])}, {"y": 5}),       # assign y = 3'b101;
])
def test_design_of_constant_nets_only_builds_and_simulates(build, nl, declared, outputs):
    ports, nets = nl.io(**declared)
    d = build(nl.netlist({"top": nl.module(ports, {}, nets)}))
    d.eval()
    d.eval()
    assert {name: int(getattr(d.ports, name)[0]) for name in outputs} == outputs
    assert all(v == 0 for scope in d.toggle_count().values() for v in scope.values())
    d.reset()
    d.eval()
    assert d.netlist()["modules"]["top"]["ports"].keys() == declared.keys()


def test_inout_port(build, nl):
    netlist = nl.and_gate()
    netlist["modules"]["top"]["ports"]["io"] = nl.port("inout", [3])
    with pytest.raises(RuntimeError) as e:
        build(netlist)
    assert str(e.value) == "Direction `inout` not supported"


@pytest.mark.parametrize("net_id", [2**40, 2**63, 2**64 - 1])
def test_absurd_net_id_is_refused_cleanly(build, nl, net_id):
    ports, nets = nl.io(a=("input", [2]))
    nets["huge"] = nl.net([net_id])
    with pytest.raises(MemoryError) as e:
        build(nl.netlist({"top": nl.module(ports, {}, nets)}))
    assert str(net_id) in str(e.value)


def test_cell_connections_do_not_enlarge_the_store(build, nl):
    netlist = nl.and_gate()
    netlist["modules"]["top"]["cells"]["far"] = nl.cell("$_NOT_", {"A": [2], "Y": [2**40]})
    assert isinstance(build(netlist), HardwareDesign)


# --- port configuration -----------------------------------------------------

CLK = dict(clock=True, polarity=1)

CONFIG_ERRORS = [
    ({"clk": PortConfig(clock=True)}, ValueError, "No polarity given"),
    ({"rst": PortConfig(reset=True)}, ValueError, "No polarity given"),
    ({"clk": PortConfig(clock=True, polarity=3)}, RuntimeError, "Couldn't convert `3` to a Bit, must be 0 or 1"),
    ({"pair": PortConfig(**CLK)}, AttributeError, ">1 clock or reset bits"),
    ({"clk": PortConfig(clock=True, reset=True, polarity=0)}, RuntimeError,
     "Signal cannot be configured as both a reset and clock"),
    ({"d": PortConfig(shape=(2, 4))}, ValueError, "Only 1D shapes supported: [2, 4]"),
    ({"d": PortConfig(shape=(0, 1))}, ValueError, "Only 1D shapes supported: [0, 1]"),
    ({"pair": PortConfig(shape=(1, 3))}, RuntimeError, "incompatible shapes: requested=[3, 0], actual=[1, 2]"),
    # The role checks come before the shape check.
    ({"clk": PortConfig(shape=(5, 5), clock=True)}, ValueError, "No polarity given"),
]


@pytest.mark.parametrize("config,exc,text", CONFIG_ERRORS, ids=[t for _, _, t in CONFIG_ERRORS])
def test_configuration_errors(build, nl, config, exc, text):
    with pytest.raises(exc) as e:
        build(nl.dff(), config)
    assert type(e.value) is exc
    assert str(e.value) == text


def test_clock_port_is_bound_to_its_own_bit(build, nl):
    # No named net carries the port's name: the port's bit is the clock.
    netlist = nl.dff()
    del netlist["modules"]["top"]["netnames"]["clk"]
    netlist["modules"]["top"]["netnames"]["u.clk"] = nl.net([2], {"scopename": "u"})
    d = build(netlist, {"clk": PortConfig(**CLK)})
    d.ports.d = 1
    d.eval_clocked(1)
    assert d.ports.q[0] == 1
    # A clock port whose bit is no net at all.
    netlist["modules"]["top"]["ports"]["clk"]["bits"] = ["x"]
    with pytest.raises(AttributeError) as e:
        build(netlist, {"clk": PortConfig(**CLK)})
    assert str(e.value) == "No net `clk`"


def test_shapes_on_an_eight_bit_port(build, nl):
    d = build(nl.bus(8), {"a": PortConfig(shape=(1, 4), dtype=np.uint8), "y": PortConfig(shape=(1, 8))})
    assert d.ports.a.shape == (4,) and d.ports.a.dtype == np.uint8
    assert d.ports.y.shape == (8,) and d.ports.y.dtype == np.uint
    with pytest.raises(RuntimeError) as e:
        build(nl.bus(8), {"a": PortConfig(shape=(1, 3))})
    assert str(e.value) == "incompatible shapes: requested=[3, 2], actual=[1, 8]"
    with pytest.raises(ValueError, match=r"^Port `a`: shape \(1, 0\) has no elements"):
        build(nl.bus(8), {"a": PortConfig(shape=(1, 0))})


def test_port_without_bits_takes_any_element_count(build, nl):
    ports, nets = nl.io(a=("input", [2]), empty=("input", []))
    d = build(nl.netlist({"top": nl.module(ports, {}, nets)}), {"empty": PortConfig(shape=(1, 3))})
    assert d.ports.empty.shape == (3,)


def test_defaults_and_ignored_entries(build, nl):
    config = {"nope": PortConfig(shape=(9, 9), clock=True), "d": PortConfig(polarity=7)}
    with pytest.warns(UserWarning, match="^config key `nope` names no port"):
        d = build(nl.dff(), config)
    for name in ["clk", "d", "q", "rst", "pair"]:
        arr = vars(d.ports)[name]
        assert arr.shape == (1,) and arr.dtype == np.uint and arr[0] == 0
    assert set(vars(d.ports)) == {"clk", "d", "q", "rst", "pair"}


def test_dtype_none_set_later_gives_numpy_default_which_is_refused(build, nl):
    pc = PortConfig()
    pc.dtype = None
    with pytest.raises(ValueError, match=r"^Unsupported item type: <f8 \(port `d`\)"):
        build(nl.dff(), {"d": pc})


def test_numpy_zeros_failure_passes_through(build, nl):
    with pytest.raises(TypeError) as e:
        build(nl.dff(), {"d": PortConfig(dtype="not a dtype")})
    assert "argument" not in str(e.value)


def test_two_clocks_are_refused(build, nl):
    with pytest.raises(ValueError, match="^Ports `clk` and `rst` are both configured as the clock"):
        build(nl.dff(), {"clk": PortConfig(**CLK), "rst": PortConfig(**CLK)})


def test_clock_and_reset_roles(build, nl):
    d = build(nl.dff(), {"clk": PortConfig(**CLK), "rst": PortConfig(reset=True, polarity=1)})
    d.eval_reset_clocked(2)
    with pytest.raises(RuntimeError) as e:
        build(nl.dff()).eval_clocked(0)
    assert str(e.value) == "No clock configured"


def test_attributes_after_construction(build, nl):
    d = build(nl.and_gate())
    assert list(vars(d)) == ["ports", "modules"]
    assert type(d.ports) is Ports
    assert d.modules == [""]


def test_modules_lists_scopes(build, nl):
    ports, nets = nl.io(a=("input", [2]), y=("output", [3]))
    cells = {"u1/g": nl.cell("$_NOT_", {"A": [2], "Y": [3]}), "u1/u2/h": nl.cell("$_NOT_", {"A": [3], "Y": [4]})}
    d = build(nl.netlist({"top": nl.module(ports, cells, nets)}), hierarchy_separator="/")
    assert sorted(d.modules) == ["", "u1", "u1.u2"]


def test_configs_are_borrowed_during_construction(build, nl):
    pc = PortConfig()
    seen = []

    class Sneaky:
        @property
        def dtype(self):
            try:
                pc.clock = True
            except RuntimeError as e:
                seen.append(str(e))
            return np.dtype("uint8")

    pc.dtype = Sneaky()
    d = build(nl.dff(), {"d": pc})
    assert seen == ["Already borrowed"]
    assert d.ports.d.dtype == np.uint8
    pc.clock = True  # free again afterwards
    assert pc.clock is True


def test_failed_construction_leaves_configs_usable(build, nl):
    pc = PortConfig(shape=(2, 2))
    with pytest.raises(ValueError):
        build(nl.dff(), {"d": pc})
    pc.shape = (1, 1)
    assert isinstance(build(nl.dff(), {"d": pc}), HardwareDesign)


def test_debug_lines_stay_written_when_construction_fails(build, nl, capfd, monkeypatch):
    monkeypatch.setenv("KELMORA_DEBUG", "1")
    netlist = nl.and_gate()
    netlist["modules"]["top"]["cells"]["bad"] = nl.cell("$nope", {"A": [2]})
    with pytest.raises(RuntimeError):
        build(netlist, order="module top\ncell g\ncell bad\n")
    assert "Parsing cell `" in capfd.readouterr().out


def test_kelmora_module_is_untouched_by_construction(build, nl):
    build(nl.and_gate())
    assert kelmora.__all__ == ["PortConfig", "Ports", "HardwareDesign"]
