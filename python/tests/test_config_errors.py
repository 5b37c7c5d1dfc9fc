"""Mistakes in `config`, `PortConfig` and `cell_mapping` get errors that name
what is wrong and what would work, instead of passing silently or failing
later without a name."""

import warnings

import numpy as np
import pytest

from kelmora import PortConfig

CLK = dict(clock=True, polarity=1)


def ports_of(nl, **widths):
    """top without cells: input ports of the given widths on fresh nets."""
    declared, next_bit = {}, 2
    for name, width in widths.items():
        declared[name] = ("input", list(range(next_bit, next_bit + width)))
        next_bit += width
    ports, nets = nl.io(**declared)
    return nl.netlist({"top": nl.module(ports, {}, nets)})


@pytest.mark.parametrize("key, closest", [
    ("clkk", "clk"),
    ("Offset", "offset"),
    ("ofset", "offset"),
    ("data_in", "data"),
])
def test_a_config_key_that_names_no_port_warns_with_the_closest_name(build, nl, key, closest):
    netlist = ports_of(nl, clk=1, offset=8, data=8, rst=1)
    with pytest.warns(UserWarning) as caught:
        design = build(netlist, {"clk": PortConfig(**CLK), key: PortConfig(dtype=np.uint8)})
    assert [str(w.message) for w in caught] == [
        f"config key `{key}` names no port of the top module; the closest port name is `{closest}`"]
    assert design.ports.offset.dtype == np.uint  # the entry served no port


def test_the_warning_follows_the_warning_filters(build, nl):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(UserWarning, match="config key `nope`"):
            build(ports_of(nl, a=1), {"nope": PortConfig()})
    with pytest.warns(UserWarning, match="^config key `x` names no port: the top module has none$"):
        build(nl.netlist({"top": nl.module({}, {}, {"n": nl.net([2])})}), {"x": PortConfig()})


@pytest.mark.parametrize("role, flags", [("clock", CLK), ("reset", dict(reset=True, polarity=0))])
def test_a_second_clock_or_reset_names_both_ports(build, nl, role, flags):
    netlist = ports_of(nl, clk=1, clk2=1, d=1)
    with pytest.raises(ValueError) as e:
        build(netlist, {"clk2": PortConfig(**flags), "clk": PortConfig(**flags)})
    assert str(e.value) == f"Ports `clk` and `clk2` are both configured as the {role}; a design has one {role}"


def test_one_port_as_both_clock_and_reset_keeps_its_message(build, nl):
    with pytest.raises(RuntimeError) as e:
        build(ports_of(nl, clk=1), {"clk": PortConfig(clock=True, reset=True, polarity=1)})
    assert str(e.value) == "Signal cannot be configured as both a reset and clock"


@pytest.mark.parametrize("dtype, text", [
    (np.float64, "<f8"),
    (np.complex64, "<c8"),
    (">u2", ">u2"),
    ("U1", "<U1"),
    (None, "<f8"),  # set after construction: numpy.zeros makes float64
])
def test_an_unsupported_element_type_is_refused_at_construction(build, nl, dtype, text):
    pc = PortConfig()
    pc.dtype = dtype
    with pytest.raises(ValueError) as e:
        build(ports_of(nl, a=8, b=8), {"b": pc})
    assert str(e.value) == (
        f"Unsupported item type: {text} (port `b`); port arrays hold bool, uint8, uint16, uint32, "
        "uint64, int8, int16, int32, int64, float16 or float32 elements")


def test_a_shape_without_elements_is_a_value_error(build, nl):
    with pytest.raises(ValueError) as e:
        build(ports_of(nl, a=8), {"a": PortConfig(shape=(1, 0), dtype=np.uint8)})
    assert str(e.value) == "Port `a`: shape (1, 0) has no elements; the second number is the element count, at least 1"


# (dtype, port width, elements, what the message suggests)
NARROW = [
    (np.uint16, 18, 1, "PortConfig(dtype=numpy.uint32) or PortConfig(shape=(1, 2), dtype=numpy.uint16)"),
    (np.int8, 12, 1, "PortConfig(dtype=numpy.int16) or PortConfig(shape=(1, 2), dtype=numpy.int8)"),
    (np.uint8, 12, 1, "PortConfig(dtype=numpy.uint16) or PortConfig(shape=(1, 2), dtype=numpy.uint8)"),
    (np.int32, 40, 1, "PortConfig(dtype=numpy.int64) or PortConfig(shape=(1, 2), dtype=numpy.int32)"),
    (np.uint64, 70, 1, "PortConfig(shape=(1, 2), dtype=numpy.uint64)"),
    (np.uint64, 67, 1, "PortConfig(shape=(1, 67), dtype=numpy.uint64)"),  # a prime width
    (np.uint8, 36, 2, "PortConfig(shape=(1, 2), dtype=numpy.uint32) or PortConfig(shape=(1, 6), dtype=numpy.uint8)"),
    (np.float16, 18, 1, "PortConfig(dtype=numpy.float32) or PortConfig(shape=(1, 2), dtype=numpy.float16)"),
]


def mirror(nl, width):
    """Input `a` and output `y` on the same `width` nets."""
    bits = list(range(2, 2 + width))
    ports, nets = nl.io(a=("input", bits), y=("output", bits))
    return nl.netlist({"top": nl.module(ports, {}, nets)})


@pytest.mark.parametrize("dtype, width, elements, works", NARROW)
def test_an_element_type_narrower_than_its_elements_is_refused_naming_a_config_that_works(
        build, nl, dtype, width, elements, works):
    with pytest.raises(ValueError) as e:
        build(mirror(nl, width), {"a": PortConfig(shape=(1, elements), dtype=dtype)})
    assert str(e.value) == (
        f"Port `a` is {width} bits wide, {width // elements} bits per element with shape (1, {elements}), "
        f"more than numpy.{np.dtype(dtype).name} holds ({np.dtype(dtype).itemsize * 8}): use {works}")
    # Each suggestion builds and carries every bit of a value through the port.
    value = (1 << width) - 3
    for text in works.split(" or "):
        config = eval(text, {"PortConfig": PortConfig, "numpy": np})
        design = build(mirror(nl, width), {"a": config, "y": config})
        n = config.shape[1]
        w = width // n
        raw = f"u{np.dtype(config.dtype).itemsize}"
        chunks = np.array([(value >> (i * w)) & ((1 << w) - 1) for i in range(n)], dtype=np.uint64)
        design.ports.a = chunks.astype(raw).view(config.dtype)
        back = design.ports.y.view(raw).astype(np.uint64) & np.uint64((1 << w) - 1)
        assert sum(int(c) << (i * w) for i, c in enumerate(back)) == value, text


def test_a_wide_port_without_config_builds_and_refuses_its_first_use(build, nl):
    ports, nets = nl.io(a=("input", list(range(2, 102))), y=("output", list(range(2, 102))),
                        b=("input", [102]))
    netlist = nl.netlist({"top": nl.module(ports, {}, nets)})
    design = build(netlist)
    design.ports.b = 1  # the wide ports stay harmless while unused
    message = ("Port `{}` is 100 bits wide, 100 bits per element with shape (1, 1), more than numpy.uint64 "
               "holds (64): use PortConfig(shape=(1, 2), dtype=numpy.uint64)")
    with pytest.raises(ValueError) as e:
        design.ports.a = 5
    assert str(e.value) == message.format("a")
    with pytest.raises(ValueError) as e:
        design.ports.y
    assert str(e.value) == message.format("y")
    wide = PortConfig(shape=(1, 2), dtype=np.uint64)
    design = build(netlist, {"a": wide, "y": wide})
    design.ports.a = np.array([5, 1 << 35], dtype=np.uint64)
    assert design.ports.y.tolist() == [5, 1 << 35]


CELL_MAPPINGS = [
    ({"I0": "A", "O": "Y"}, "cell_mapping of `MYAND`: the renames have no entry for its pin `I1`"),
    ({"I0": "A", "I1": "A", "O": "Y"}, "cell_mapping of `MYAND`: pins `I0` and `I1` are both renamed to `A`"),
    ({"I0": "A", "I1": "B", "O": "Z"},
     "cell_mapping of `MYAND`: pin `O` is renamed to `Z`, which `$_AND_` does not have"),
    (None, "cell_mapping of `MYAND`: `$_AND_` needs a pin `A`, and none is mapped onto it"),
]


@pytest.mark.parametrize("renames, message", CELL_MAPPINGS)
def test_a_cell_mapping_that_does_not_fit_names_the_cell_type_and_the_pin(build, nl, renames, message):
    ports, nets = nl.io(a=("input", [2]), b=("input", [3]), y=("output", [4]))
    cells = {"g": nl.cell("MYAND", {"I0": [2], "I1": [3], "O": [4]})}
    netlist = nl.netlist({"top": nl.module(ports, cells, nets)})
    with pytest.raises(ValueError) as e:
        build(netlist, cell_mapping={"MYAND": ("$_AND_", renames)})
    assert str(e.value) == message
    design = build(netlist, cell_mapping={"MYAND": ("$_AND_", {"I0": "A", "I1": "B", "O": "Y"})})
    design.ports.a = 1
    design.ports.b = 1
    design.eval()
    assert design.ports.y[0] == 1
