"""Construction mistakes keep their fixed messages and carry notes (PEP 678)
that say where the mistake is and what fixes it; likely mistakes that still
build a design warn."""

import os
import traceback
import warnings

import numpy as np
import pytest

import kelmora
from kelmora import PortConfig

READ_BACK = ("write the order file from this netlist read back (`read_json TOP.json; hierarchy -top TOP; "
             "tee -q -o TOP.torder torder`), as flows/synth does")
TWO_VALUED = ("kelmora is two-valued; `setundef -zero` (after `proc`), or flows/synth, which runs it, ties such "
              "bits to 0")


def notes(excinfo):
    return getattr(excinfo.value, "__notes__", [])


def inverter(nl, *, top=True, extra_modules=None, pin_a=(2,), net_k=None):
    """top: y = ~a (cell `g`), a on net 2, y on net 3."""
    ports, nets = nl.io(a=("input", [2]), y=("output", [3]))
    if net_k is not None:
        nets["k"] = nl.net(net_k)
    cells = {"g": nl.cell("$_NOT_", {"A": list(pin_a), "Y": [3]})}
    modules = {"top": nl.module(ports, cells, nets, top=top)}
    modules.update(extra_modules or {})
    return nl.netlist(modules)


def test_a_file_that_cannot_be_read_is_named_with_its_argument(write_files, nl, tmp_path, monkeypatch):
    net_path, order_path = write_files(inverter(nl))
    monkeypatch.chdir(tmp_path)
    with pytest.raises(RuntimeError) as e:
        kelmora.HardwareDesign("missing.json", str(order_path), {})
    assert str(e.value) == "No such file or directory (os error 2)"
    assert notes(e) == ["while reading the netlist file 'missing.json' (netlist_path)",
                        f"the path is relative to the working directory {str(tmp_path)!r}"]
    with pytest.raises(RuntimeError) as e:
        kelmora.HardwareDesign(str(net_path), str(tmp_path), {})
    assert str(e.value) == "Is a directory (os error 21)"
    assert notes(e) == [f"while reading the order file {str(tmp_path)!r} (torder_path)",
                        "hint: torder_path names a directory; flows/synth writes OUTDIR/TOP.json and "
                        "OUTDIR/TOP.torder into the directory it is given"]


def test_an_order_file_that_is_no_text_is_named(build, nl, write_files):
    net_path, order_path = write_files(inverter(nl), b"module top\n cell \xff\n")
    with pytest.raises(RuntimeError) as e:
        kelmora.HardwareDesign(str(net_path), str(order_path), {})
    assert str(e.value) == "stream did not contain valid UTF-8"
    assert notes(e) == [f"while reading the order file {str(order_path)!r} (torder_path)"]


# (what the test does, modules besides `top`, top marked, top_module, order text, the notes after the first)
MISSING_TOP = [
    ("a top_module of no module", {}, True, "tpo", "module top\ncell g\n", [
        "looked for the module `tpo` given as top_module; the netlist has none of that name",
        "the netlist has one module, `top`",
        "the order file has no list for `tpo`; it lists the module `top`",
        "hint: top_module names a module of the netlist (as `hierarchy -top` does), not an instance or a file "
        "(top_module=\"top\", which the order file lists too?)"]),
    ("no module marked top", {"sub": {}}, False, None, "module top\ncell g\n", [
        "looked for the module marked top (attribute `top`), and the netlist marks none",
        "the netlist has 2 modules: `top` and `sub`",
        "the order file lists the module `top`",
        "hint: a netlist written without `hierarchy -top TOP` marks no module as top: give top_module "
        "(top_module=\"top\", which the order file lists too?), or synthesize with flows/synth, which marks it"]),
    ("an order file of another design", {}, True, None, "module other\ncell g\n", [
        "looked for the module marked top (attribute `top`): `top`",
        "the netlist has one module, `top`",
        "the order file has no list for `top`; it lists the module `other`",
        "hint: an order file from another design, or one written before the netlist was? torder must see the "
        "cell names as written: " + READ_BACK]),
    ("an empty order file", {}, True, "top", "", [
        "looked for the module `top` given as top_module",
        "the netlist has one module, `top`",
        "the order file has no list for `top`; it lists no module (no line `module NAME`)",
        "hint: an order file from another design, or one written before the netlist was? torder must see the "
        "cell names as written: " + READ_BACK]),
]


@pytest.mark.parametrize("what, others, marked, top_module, order, expected", MISSING_TOP,
                         ids=[c[0] for c in MISSING_TOP])
def test_a_missing_top_module_says_what_was_looked_for_and_what_there_is(
        write_files, nl, what, others, marked, top_module, order, expected):
    netlist = inverter(nl, top=marked, extra_modules={n: nl.module(top=False) for n in others})
    net_path, order_path = write_files(netlist, order)
    with pytest.raises(RuntimeError) as e:
        kelmora.HardwareDesign(str(net_path), str(order_path), {}, top_module=top_module)
    assert str(e.value) == "Missing top module"
    assert notes(e) == [f"in the netlist file {str(net_path)!r} (netlist_path) and the order file "
                        f"{str(order_path)!r} (torder_path)", *expected]


VERILOG = "`timescale 1ns/1ps\nmodule top(input a, output y);\nassign y = ~a;\nendmodule\n"
ORDER = "14. Executing TORDER pass.\nmodule top\n  cell g\n"

# (netlist text, order text or None for the netlist's own, message, hint)
MISPLACED = [
    (ORDER, "module top\ncell g\n", "invalid number at line 1 column 4",
     "hint: this looks like an order file (the output of torder), not a JSON netlist: are netlist_path and "
     "torder_path swapped?"),
    (VERILOG, "module top\ncell g\n", "expected value at line 1 column 1",
     "hint: this looks like Verilog source, not a JSON netlist: synthesize it first; `flows/synth STYLE TOP "
     "OUTDIR FILE.v` writes OUTDIR/TOP.json and OUTDIR/TOP.torder"),
    (None, '{"creator": "x", "modules": {}}', "Missing top module",
     "hint: the order file holds JSON, a netlist perhaps: are netlist_path and torder_path swapped, or is the "
     "netlist given twice?"),
    (None, VERILOG, "Missing top module",
     "hint: the order file looks like Verilog source; it should be the output of Yosys' torder, which "
     "flows/synth writes as OUTDIR/TOP.torder"),
]


@pytest.mark.parametrize("netlist, order, message, hint", MISPLACED)
def test_a_file_of_the_wrong_kind_gets_a_hint_that_names_its_kind(build, nl, netlist, order, message, hint):
    with pytest.raises(RuntimeError) as e:
        build(inverter(nl) if netlist is None else netlist, order=order)
    assert str(e.value) == message
    assert notes(e)[-1] == hint


# (netlist keywords, message, the note about the bit)
UNDEFINED_BITS = [
    (dict(pin_a=["x"]), "Direction `X` not supported",
     "bit 0 of pin `A` of the cell `g` (`$_NOT_`) is an \"x\" constant: " + TWO_VALUED),
    (dict(net_k=[2, 3, "z"]), "Direction `Z` not supported",
     "bit 2 of the net `k` of module `top` is a \"z\" constant (a tristate or undriven bit): " + TWO_VALUED),
]


@pytest.mark.parametrize("shape, message, note", UNDEFINED_BITS)
def test_an_x_or_z_bit_is_located_and_the_flow_step_that_ties_it_named(build, nl, shape, message, note):
    with pytest.raises(RuntimeError) as e:
        build(inverter(nl, **shape))
    assert str(e.value) == message
    assert notes(e)[1:] == [note]
    assert notes(e)[0].startswith("in the netlist file ")


def test_the_x_bit_of_a_port_names_the_port(build, nl):
    netlist = inverter(nl)
    netlist["modules"]["top"]["netnames"]["y"]["bits"] = ["x"]
    with pytest.raises(RuntimeError) as e:
        build(netlist)
    assert notes(e)[1] == "bit 0 of the port `y` of module `top` is an \"x\" constant: " + TWO_VALUED


FLOWS = "flows/synth maps a design onto the cell types kelmora simulates (README, \"Synthesize with Yosys\")"

# (cell type, the note of "Unsupported cell `{}`")
UNSUPPORTED = [
    ("sub", "`sub` is a module of the netlist, which the cell `g` of the top module instantiates: the netlist "
     "is not flattened; run `flatten` before `write_json`, as flows/synth does"),
    ("lib_cell", "`lib_cell` is a blackbox module of the netlist (a library cell, as `read_liberty -lib` or "
     "`read_verilog -lib` declare them), which the cell `g` of the top module instantiates and kelmora does not "
     "simulate: cell_mapping maps it onto a cell type kelmora simulates, or " + FLOWS),
    ("MYCELL", "the cell `g` of the top module is of type `MYCELL`, neither a cell type kelmora simulates nor a "
     "module of the netlist: cell_mapping={\"MYCELL\": (\"$_AND_\", {\"I0\": \"A\", ...})} maps a type of your "
     "own onto one it simulates, or " + FLOWS),
    ("$mem_v2", f"the cell `g` of the top module is a memory: {FLOWS}, memories as flip-flops and logic "
     "(`memory -nomap`, `memory_map`)"),
    ("$dlatch", "the cell `g` of the top module is a latch, which kelmora does not simulate (flows/synth stops "
     "at one and names it): a combinational `always` block that assigns each of its outputs on every path makes "
     "none"),
    ("$_DLATCH_P_", "the cell `g` of the top module is a latch, which kelmora does not simulate (flows/synth "
     "stops at one and names it): a combinational `always` block that assigns each of its outputs on every path "
     "makes none"),
    ("$sdffe", f"the cell `g` of the top module is a flip-flop of a type kelmora does not simulate: {FLOWS}, "
     "flip-flops onto `$dff`, `$adffe` and `$aldff` (word) or `$_DFF_P_` and `$_SDFF_PP0_` (gate)"),
    ("$sshr", f"the cell `g` of the top module is a Yosys cell type kelmora does not simulate: {FLOWS}"),
]


@pytest.mark.parametrize("type_, note", UNSUPPORTED)
def test_an_unsupported_cell_is_named_with_the_flow_step_that_maps_it(build, nl, type_, note):
    library_cell = nl.module(attributes={"blackbox": "00000000000000000000000000000001"}, top=False)
    netlist = inverter(nl, extra_modules={"sub": nl.module(top=False), "lib_cell": library_cell})
    netlist["modules"]["top"]["cells"]["g"]["type"] = type_
    with pytest.raises(RuntimeError) as e:
        build(netlist)
    assert str(e.value) == f"Unsupported cell `{type_}`"
    assert notes(e)[1:] == [note]


def test_a_type_mapped_onto_an_unsupported_one_names_both(build, nl):
    with pytest.raises(RuntimeError) as e:
        build(inverter(nl), cell_mapping={"$_NOT_": ("$_NOTX_", None)})
    assert str(e.value) == "Unsupported cell `$_NOTX_`"
    assert notes(e)[1:] == ["the cell `g` of the top module is of type `$_NOT_`, which cell_mapping maps onto "
                            "`$_NOTX_`, a type kelmora does not simulate"]


def test_an_inout_port_is_named(build, nl):
    netlist = inverter(nl)
    netlist["modules"]["top"]["ports"]["b"] = nl.port("inout", [4])
    with pytest.raises(RuntimeError) as e:
        build(netlist)
    assert str(e.value) == "Direction `inout` not supported"
    assert notes(e)[1:] == ["the port `b` of module `top` is inout: kelmora drives input ports and reads output "
                            "ports only"]


def six_bits(nl):
    """Input `a` of 6 bits (nets 2..7), output `y` on a's net 2, output `q` of its own."""
    ports, nets = nl.io(a=("input", range(2, 8)), y=("output", [2]), q=("output", [8]))
    cells = {"n": nl.cell("$_NOT_", {"A": [3], "Y": [8]})}
    return nl.netlist({"top": nl.module(ports, cells, nets)})


SIX = ("its shape is (1, n): n elements of equal width, least significant first, with n dividing 6: "
       "1, 2, 3 or 6")

# (config, exception, message, notes)
PORT_MISTAKES = [
    ({"a": PortConfig(clock=True)}, ValueError, "No polarity given",
     ["the port `a` is configured as the clock: give its active level, polarity=1 (active high) or polarity=0 "
      "(active low)"]),
    ({"a": PortConfig(reset=True, polarity=2)}, RuntimeError, "Couldn't convert `2` to a Bit, must be 0 or 1",
     ["the polarity of the port `a` (the reset) is its active level: 1 (active high) or 0 (active low)"]),
    ({"a": PortConfig(clock=True, polarity=1)}, AttributeError, ">1 clock or reset bits",
     ["the port `a` is 6 bits wide; a clock or reset is a port of one bit"]),
    ({"y": PortConfig(clock=True, reset=True, polarity=1)}, RuntimeError,
     "Signal cannot be configured as both a reset and clock",
     ["the port `y` has both clock=True and reset=True"]),
    ({"a": PortConfig(shape=(2, 3))}, ValueError, "Only 1D shapes supported: [2, 3]",
     [f"the port `a` is 6 bits wide; {SIX}"]),
    ({"a": PortConfig(shape=(1, 4))}, RuntimeError, "incompatible shapes: requested=[4, 1], actual=[1, 6]",
     [f"the port `a` is 6 bits wide; {SIX}"]),
    ({"q": PortConfig(clock=True, polarity=1)}, ValueError,
     "Port `q` is an output port of the top module: the clock must be an input port", []),
    ({"q": PortConfig(reset=True, polarity=0)}, ValueError,
     "Port `q` is an output port of the top module: the reset must be an input port", []),
]


@pytest.mark.parametrize("config, kind, message, expected", PORT_MISTAKES)
def test_a_port_configuration_mistake_names_the_port_and_what_fits(build, nl, config, kind, message, expected):
    with pytest.raises(kind) as e:
        build(six_bits(nl), config)
    assert type(e.value) is kind
    assert str(e.value) == message
    assert notes(e) == expected


def test_clock_and_reset_share_a_net_through_two_ports(build, nl):
    ports, nets = nl.io(clk=("input", [2]), clk_out=("output", [2]))
    netlist = nl.netlist({"top": nl.module(ports, {}, nets)})
    with pytest.raises(RuntimeError) as e:
        build(netlist, {"clk": PortConfig(clock=True, polarity=1), "clk_out": PortConfig(reset=True, polarity=1)})
    assert str(e.value) == "Signal cannot be configured as both a reset and clock"
    # Ports are configured in the port map's order, which is no order of the file.
    assert notes(e) in (["the port `clk_out` is on net 2, the net of the clock port `clk`"],
                        ["the port `clk` is on net 2, the net of the reset port `clk_out`"])


def test_an_output_that_passes_an_input_through_can_be_the_clock(build, nl):
    ports, nets = nl.io(clk=("input", [2]), clk_out=("output", [2]), d=("input", [3]), q=("output", [4]))
    cells = {"ff": nl.cell("$_DFF_P_", {"C": [2], "D": [3], "Q": [4]})}
    design = build(nl.netlist({"top": nl.module(ports, cells, nets)}), {"clk_out": PortConfig(clock=True, polarity=1)})
    design.ports.d = 1
    design.eval_clocked()
    assert design.ports.q.tolist() == [1]


def ff_with(nl, *inputs):
    """A flip-flop clocked by `clk`, with one-bit inputs of the given names besides."""
    names = ("clk", *inputs)
    declared = {name: ("input", [2 + i]) for i, name in enumerate(names)}
    ports, nets = nl.io(**declared, q=("output", [20]), wide=("input", [21, 22]))
    cells = {"ff": nl.cell("$_DFF_P_", {"C": [2], "D": [3], "Q": [20]})}
    return nl.netlist({"top": nl.module(ports, cells, nets)})


CLK1 = PortConfig(clock=True, polarity=1)

# (inputs besides clk, config, method, message, note)
MISSING_ROLES = [
    (("d", "rst_n"), {}, "eval_clocked", "No clock configured",
     "the design was built without a clock: config={\"clk\": PortConfig(clock=True, polarity=1)} makes the port "
     "`clk` the clock, active high (its one-bit input ports: `clk`, `d` and `rst_n`)"),
    (("d", "rst_n"), {"clk": CLK1}, "eval_reset_clocked", "No reset configured",
     "the design was built without a reset: config={\"rst_n\": PortConfig(reset=True, polarity=1)} makes the "
     "port `rst_n` the reset, active high (its one-bit input ports: `d` and `rst_n`)"),
    ((), {"clk": CLK1}, "eval_reset_clocked", "No reset configured",
     "the design was built without a reset: config={\"rst\": PortConfig(reset=True, polarity=1)} makes the "
     "port `rst` the reset, active high (the top module has no other one-bit input port)"),
]


@pytest.mark.parametrize("inputs, config, method, message, note", MISSING_ROLES)
def test_a_clocked_call_without_its_port_says_how_to_configure_one(build, nl, inputs, config, method, message,
                                                                    note):
    design = build(ff_with(nl, *inputs), config)
    with pytest.raises(RuntimeError) as e:
        getattr(design, method)()
    assert str(e.value) == message
    assert notes(e) == [note]


def test_a_shape_that_is_no_pair_says_what_a_shape_is(nl):
    note = ("a port's shape is a tuple (1, n): n elements of equal width, least significant first, with n "
            "dividing the port's width")
    with pytest.raises(TypeError) as e:
        PortConfig(shape=[1, 2])
    assert str(e.value) == "argument 'shape': 'list' object cannot be cast as 'tuple'"
    assert notes(e) == [note]
    with pytest.raises(ValueError) as e:
        PortConfig(shape=(1, 2, 3))
    assert str(e.value) == "expected tuple of length 2, but got tuple of length 3"
    assert notes(e) == [note]


# (port width, shape, the warning or None)
BOOL_WIDTHS = [
    (6, (1, 1), "Port `a` is 6 bits wide, and a bool array holds one bit per element: its 1 element carries only "
     "bit 0 of the port. PortConfig(shape=(1, 6), dtype=numpy.bool_) covers every bit"),
    (6, (1, 3), "Port `a` is 6 bits wide, and a bool array holds one bit per element: its 3 elements carry only "
     "bits 0 to 2 of the port. PortConfig(shape=(1, 6), dtype=numpy.bool_) covers every bit"),
    (6, (1, 6), None),
    (1, (1, 1), None),
]


@pytest.mark.parametrize("width, shape, warning", BOOL_WIDTHS)
def test_a_bool_array_on_multi_bit_elements_warns(build, nl, width, shape, warning):
    netlist = nl.bus(width)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        design = build(netlist, {"a": PortConfig(shape=shape, dtype=np.bool_)})
    assert [str(w.message) for w in caught] == ([] if warning is None else [warning])
    assert all(w.category is UserWarning for w in caught)
    # What the warning says: element i is bit i of the port.
    design.ports.a = np.ones(shape[1], dtype=np.bool_)
    expected = (1 << shape[1]) - 1
    design.eval()
    assert int(design.ports.y[0]) == expected


def chain(nl):
    ports, nets = nl.io(a=("input", [2]), y=("output", [4]))
    cells = {"c1": nl.cell("$_NOT_", {"A": [2], "Y": [3]}), "c2": nl.cell("$_NOT_", {"A": [3], "Y": [4]})}
    return nl.netlist({"top": nl.module(ports, cells, nets)})


# (order text, the warning after the file's name, or None)
ORDER_COVERAGE = [
    ("module top\ncell c1\ncell c2\n", None),
    ("module top\ncell c2\n", None),  # a partial list of real cells is an order
    ("module top\ncell u1\ncell u2\ncell u3\n",
     "lists none of the 2 cells of module `top` (3 names it lists are no cell of it): the cells are evaluated in "
     "the netlist's order. An order file of another design, or of an older netlist? W" + READ_BACK[1:]),
    ("module top\n",
     "lists none of the 2 cells of module `top` (its list for the module is empty): the cells are evaluated in "
     "the netlist's order. An order file of another design, or of an older netlist? W" + READ_BACK[1:]),
    ("module top\ncell c1\ncell gone\n",
     "lists 1 of the 2 cells of module `top`, and 1 name it lists is no cell of it: the unlisted cells are "
     "evaluated last, in the netlist's order. An order file of an older netlist? W" + READ_BACK[1:]),
]


@pytest.mark.parametrize("order, warning", ORDER_COVERAGE)
def test_an_order_file_that_does_not_fit_the_netlist_warns(write_files, nl, order, warning):
    net_path, order_path = write_files(chain(nl), order)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        kelmora.HardwareDesign(str(net_path), str(order_path), {})
    expected = [] if warning is None else [f"the order file {str(order_path)!r} (torder_path) {warning}"]
    assert [str(w.message) for w in caught] == expected


def test_a_warning_turned_error_builds_no_design(build, nl):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(UserWarning, match="lists none of the 2 cells"):
            build(chain(nl), order="module top\n")
        with pytest.raises(UserWarning, match="a bool array holds one bit per element"):
            build(nl.bus(4), {"a": PortConfig(dtype=np.bool_)})


def test_an_unknown_port_name_gets_a_suggestion(build, nl):
    design = build(six_bits(nl))
    with pytest.raises(AttributeError) as e:
        design.ports.qq
    assert e.value.args == ("qq",)
    assert e.value.name == "qq" and e.value.obj is design.ports
    assert "Did you mean: 'q'?" in "".join(traceback.format_exception(e.value))
    with pytest.raises(AttributeError) as e:
        design.ports.aa = 1
    assert str(e.value) == "Port `aa` doesn't exist"
    assert notes(e) == ["the closest input port name is `a`"]
    with pytest.raises(AttributeError) as e:
        design.ports.qq = 1  # q is an output; the note offers inputs only
    assert notes(e) == ["the closest input port name is `a`"]


def test_notes_do_not_reach_str_or_args(build, nl):
    with pytest.raises(RuntimeError) as e:
        build(inverter(nl, pin_a=["x"]))
    assert e.value.args == ("Direction `X` not supported",)
    assert os.linesep not in str(e.value)


def test_a_design_that_never_settles_points_at_a_combinational_loop(build, nl):
    ports, nets = nl.io(en=("input", [2]), y=("output", [5]))
    cells = {"n": nl.cell("$_NAND_", {"A": [5], "B": [2], "Y": [3]}),
             "i1": nl.cell("$_NOT_", {"A": [3], "Y": [4]}),
             "i2": nl.cell("$_NOT_", {"A": [4], "Y": [5]})}
    design = build(nl.netlist({"top": nl.module(ports, cells, nets)}))
    design.ports.en = 1
    with pytest.raises(RuntimeError) as e:
        design.eval()
    assert str(e.value).startswith("Design did not settle after ")
    assert notes(e) == [
        "nets were still changing: a combinational loop (a path from a cell's output back to its own input with "
        "no flip-flop on it) that oscillates, such as a ring of an odd number of inverters, never settles; Yosys' "
        "`check` names such loops, and flows/synth refuses a netlist with one"]


# (port config, value, exception): NumPy's own refusal, with the port named
VALUES_REFUSED = [
    (PortConfig(shape=(1, 2), dtype=np.uint8), [1, 2], TypeError),
    (PortConfig(shape=(1, 2), dtype=np.uint8), -1, OverflowError),
    (PortConfig(shape=(1, 2), dtype=np.uint8), np.zeros((2, 2), dtype=np.uint8), ValueError),
    (PortConfig(), [1], TypeError),
]
WRITE_NOTES = {
    2: "the input port `a` holds 2 numpy.uint8 elements of 3 bits each: assign numpy.array([...], "
       "dtype=numpy.uint8) with 2 elements",
    1: f"the input port `a` holds one numpy.{np.dtype(np.uint).name} element of 6 bits: assign an int in its "
       f"range, or an array of one numpy.{np.dtype(np.uint).name}",
}


@pytest.mark.parametrize("config, value, kind", VALUES_REFUSED)
def test_a_value_numpy_refuses_for_a_port_names_the_port_and_what_fits(build, nl, config, value, kind):
    design = build(six_bits(nl), {"a": config})
    with pytest.raises(kind) as e:
        design.ports.a = value
    assert notes(e) == [WRITE_NOTES[config.shape[1]]]
    assert design.ports.a.tolist() == [0] * config.shape[1]


def test_a_port_or_net_that_a_method_does_not_find_notes_what_there_is(build, nl):
    design = build(six_bits(nl))
    with pytest.raises(RuntimeError) as e:
        design.is_port_input("qq")
    assert str(e.value) == "Port `qq` doesn't exist"
    assert notes(e) == ["the closest port name is `q`"]
    for call in (lambda: design.stick_signal(9, 1), lambda: design.unstick_signal(1 << 40)):
        with pytest.raises(RuntimeError) as e:
            call()
        assert str(e.value).startswith("Net `")
        assert notes(e) == ["the design's nets are 0 to 8, the bit numbers of the netlist's JSON"]
