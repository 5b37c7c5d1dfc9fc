"""Port access: writing input ports, reading output ports, the bit packing."""

import textwrap
from pathlib import Path

import numpy as np
import pytest

import kelmora
from kelmora import PortConfig


def mirror_module(nl, width):
    """Input `a` and output `y` on the same nets, plus `bits_in`/`bits_out`
    on those nets again for looking at (and setting) single bits."""
    bits = list(range(2, 2 + width))
    ports, nets = nl.io(a=("input", bits), bits_in=("input", bits), y=("output", bits), bits_out=("output", bits))
    # `spare` keeps the net store at two nets or more when width is 0.
    nets["spare"] = nl.net([2 + width])
    return nl.module(ports, {}, nets)


@pytest.fixture
def mirror(nl, build):
    def make(width, dtype=np.uint8, elements=1):
        config = {
            "a": PortConfig(shape=(1, elements), dtype=dtype),
            "y": PortConfig(shape=(1, elements), dtype=dtype),
        }
        if width:
            config["bits_in"] = PortConfig(shape=(1, width), dtype=np.bool_)
            config["bits_out"] = PortConfig(shape=(1, width), dtype=np.bool_)
        return build(nl.netlist({"top": mirror_module(nl, width)}), config)

    return make


def nets(design):
    return [int(b) for b in design.ports.bits_out]


def bits_of(value, n):
    return [(value >> i) & 1 for i in range(n)]


def internal_failure(excinfo):
    assert not isinstance(excinfo.value, Exception)
    return str(excinfo.value)


# An element type narrower than its elements is refused when the design is
# built (test_config_errors.py), so every integer element here holds its bits.
# A bool element on a wider one is allowed, with a warning tested elsewhere.
BOOL_ON_WIDE = pytest.mark.filterwarnings("ignore:Port `.*` is 4 bits wide, and a bool array")

WRITES = [
    # (dtype, port width, elements, value written, nets afterwards, net 0 first)
    (np.int8, 4, 1, 7, [1, 1, 1, 0]),
    (np.int8, 4, 1, 8, [0, 0, 0, 1]),
    (np.int8, 4, 1, -1, [1, 1, 1, 1]),
    (np.int32, 8, 2, [-1, 0x12], [1, 1, 1, 1, 0, 1, 0, 0]),
    (np.uint16, 8, 4, [1, 2, 3, 0], [1, 0, 0, 1, 1, 1, 0, 0]),
    (np.uint32, 16, 2, [0x12345, 0xFFFF], bits_of(0x45, 8) + [1] * 8),
    (np.ulonglong, 8, 1, 0xA5, bits_of(0xA5, 8)),
    (np.longlong, 8, 1, 0x5A, bits_of(0x5A, 8)),
    pytest.param(np.bool_, 4, 1, True, [1, 0, 0, 0], marks=BOOL_ON_WIDE),
    (np.bool_, 3, 3, [True, False, True], [1, 0, 1]),
    (np.float32, 32, 1, 1.0, [0] * 23 + [1] * 7 + [0, 0]),
    (np.float16, 16, 1, -2.0, bits_of(0xC000, 16)),
    # Half floats travel as their raw bit patterns, here only their low 4 bits.
    (np.float16, 8, 2, np.array([3, 10], dtype=np.uint16).view(np.float16), [1, 1, 0, 0, 0, 1, 0, 1]),
]


@pytest.mark.parametrize("dtype, width, elements, value, expected", WRITES)
def test_write_packs_elements_onto_nets(mirror, dtype, width, elements, value, expected):
    design = mirror(width, dtype, elements)
    design.ports.a = np.asarray(value, dtype=dtype)
    assert nets(design) == expected


READS = [
    # (dtype, port width, elements, net values, net 0 first, array read)
    (np.int8, 4, 1, [1, 1, 1, 0], [7]),
    (np.int8, 4, 1, [0, 0, 0, 1], [-8]),
    (np.int8, 4, 1, [1, 1, 1, 1], [-1]),
    (np.uint8, 4, 1, [0, 0, 0, 1], [8]),
    (np.uint16, 8, 4, [1, 0, 0, 1, 1, 1, 0, 0], [1, 2, 3, 0]),
    (np.int16, 6, 3, [1, 1, 0, 1, 1, 0], [-1, -2, 1]),  # each chunk extends from its own top bit
    pytest.param(np.bool_, 4, 1, [1, 0, 1, 1], [True], marks=BOOL_ON_WIDE),
    (np.bool_, 2, 2, [0, 1], [False, True]),
    (np.float32, 32, 1, [0] * 23 + [1] * 7 + [0, 0], [1.0]),
    (np.float16, 16, 1, bits_of(0xC000, 16), [-2.0]),
]


@pytest.mark.parametrize("dtype, width, elements, net_values, expected", READS)
def test_read_packs_nets_into_elements(mirror, dtype, width, elements, net_values, expected):
    design = mirror(width, dtype, elements)
    design.ports.bits_in = np.array(net_values, dtype=np.bool_)
    got = design.ports.y
    assert got.dtype == np.dtype(dtype)
    assert got.tolist() == expected


README = Path(__file__).resolve().parents[2] / "README.md"


@pytest.mark.parametrize("width, elements, dtype", [(96, 2, np.uint64), (96, 3, np.uint32), (128, 2, np.uint64)])
def test_the_guides_recipe_for_wide_ports_reaches_every_bit(mirror, width, elements, dtype):
    # Element widths that are not 64 bits (a 96-bit port in two elements) are
    # where a recipe shifting by 64 goes wrong, and only the nets show it.
    text = README.read_text()
    part = text[text.index("For a port `a` of"):]
    code = part.split("```python\n", 1)[1].split("```", 1)[0]
    design = mirror(width, dtype, elements)
    scope = {"np": np, "d": design, "width": width, "n": elements}
    exec(textwrap.dedent(code), scope)
    assert nets(design) == bits_of(scope["v"], width)
    assert scope["back"] == scope["v"]
    assert sum(int(x) << (width // elements * i) for i, x in enumerate(design.ports.y)) == scope["v"]


def test_one_byte_void_elements_travel_as_bytes(mirror):
    design = mirror(8, dtype=np.dtype("V1"))
    assert design.ports.a.dtype.str == "|V1"  # NumPy's own spelling of the one-byte void type
    design.ports.a = np.frombuffer(b"\x5a", dtype="V1")
    assert nets(design) == bits_of(0x5A, 8)
    assert design.ports.y.view(np.uint8).tolist() == [0x5A]


def test_float_views_share_the_stored_array(mirror):
    design = mirror(32, dtype=np.float32)
    kept = design.ports.y
    design.ports.bits_in = np.array(bits_of(0x40490FDB, 32), dtype=np.bool_)  # float32 pi
    assert design.ports.y is kept
    assert kept[0] == np.float32(np.pi)


@pytest.mark.parametrize("dtype, text", [(np.float64, "<f8"), (">u2", ">u2"), (np.complex64, "<c8"), ("U1", "<U1")])
def test_unsupported_element_types_are_refused_when_built(mirror, dtype, text):
    with pytest.raises(ValueError, match=rf"^Unsupported item type: {text} \(port `[ay]`\)"):
        mirror(8, dtype=dtype)


@pytest.mark.parametrize(
    "value, error",
    [
        (np.array([1, 2, 3], dtype=np.uint8), ValueError),  # cannot broadcast (3,) into (1,)
        (np.array([1], dtype=np.int64), TypeError),  # copyto casts only within a kind
        (object(), TypeError),
    ],
)
def test_a_value_numpy_refuses_writes_no_net(mirror, value, error):
    design = mirror(4, np.uint8, 1)
    design.ports.a = 3
    with pytest.raises(error):
        design.ports.a = value
    assert nets(design) == [1, 1, 0, 0]
    assert design.ports.a.tolist() == [3]


def test_write_evaluates_nothing_and_counts_toggles(mirror):
    design = mirror(4, np.uint8)
    design.ports.a = 0b0101
    assert design.toggle_count("rising")[""]["a"] == 2
    design.ports.a = 0b0101  # same value: no toggle
    design.ports.a = 0b0110
    counts = design.toggle_count()[""]
    assert counts["a"] == 4  # rose 2, then one fell and one rose
    assert design.toggle_count("falling")[""]["a"] == 1


def test_stuck_nets_keep_their_value(mirror):
    design = mirror(4, np.uint8)
    design.stick_signal(3, 1)  # bit 1 of the port
    design.ports.a = 0
    assert nets(design) == [0, 1, 0, 0]
    design.unstick_signal(3)
    design.ports.a = 0
    assert nets(design) == [0, 0, 0, 0]


def test_input_port_reads_its_last_written_array(mirror):
    design = mirror(4, np.uint8)
    stored = design.ports.a
    design.ports.a = 9
    assert design.ports.a is stored and stored.tolist() == [9]
    design.stick_signal(2, 0)
    design.reset()
    design.eval()
    assert design.ports.a.tolist() == [9]


def test_output_array_is_refreshed_in_place(mirror):
    design = mirror(4, np.uint8)
    first = design.ports.y
    design.ports.a = 5
    assert first.tolist() == [0]  # not refreshed until the next read
    assert design.ports.y is first
    assert first.tolist() == [5]


def test_attribute_errors(mirror):
    design = mirror(4, np.uint8)
    ports = design.ports
    with pytest.raises(AttributeError) as excinfo:
        ports.nope
    assert excinfo.value.args == ("nope",)
    with pytest.raises(AttributeError) as excinfo:
        ports.nope = 1
    assert str(excinfo.value) == "Port `nope` doesn't exist"
    ports.a = 3
    with pytest.raises(AttributeError, match="^Cannot set output port `y`$"):
        ports.y = 1
    assert ports.__dict__["y"].tolist() == [0]
    with pytest.raises(AttributeError, match="^can't delete attribute$"):
        del ports.a
    with pytest.raises(AttributeError, match="^can't delete attribute$"):
        del ports.nope
    assert ports.a.tolist() == [3]


def test_ordinary_attributes_read_through(mirror):
    design = mirror(4, np.uint8)
    ports = design.ports
    assert ports.__class__ is kelmora.Ports
    assert set(ports.__dict__) == {"a", "bits_in", "y", "bits_out"}
    assert ports.__dict__["y"] is ports.y
    assert getattr(ports, "missing", 42) == 42
    assert not hasattr(ports, "missing")
    with pytest.raises(TypeError):
        kelmora.Ports()


def test_ports_without_named_net_use_their_own_bits(nl, build):
    module = mirror_module(nl, 4)
    module["ports"]["ghost_in"] = nl.port("input", [2])
    module["ports"]["ghost_out"] = nl.port("output", [3])
    design = build(nl.netlist({"top": module}))
    design.ports.ghost_in = 1
    assert design.ports.y.tolist() == [1]
    design.ports.a = 2
    assert design.ports.ghost_out.tolist() == [1]


def test_names_that_collide_once_whitespace_is_stripped(nl, build):
    # Net names lose their whitespace, port names keep it: port `a b` has no
    # net of its name, and the inner net `a b` reads as `ab`, the name of
    # another port. Every port still reaches exactly its own bits.
    ports, nets_ = nl.io(ab=("input", [2]), y=("output", [4]))
    ports["a b"] = nl.port("input", [3])
    ports["y2"] = nl.port("output", [5])
    nets_["a b"] = nl.net([3])
    nets_["y2"] = nl.net([5])
    cells = {
        "g1": nl.cell("$_BUF_", {"A": [2], "Y": [4]}),
        "g2": nl.cell("$_BUF_", {"A": [3], "Y": [5]}),
    }
    design = build(nl.netlist({"top": nl.module(ports, cells, nets_)}))
    assert set(vars(design.ports)) == {"ab", "a b", "y", "y2"}
    design.ports.ab = 1
    design.eval()
    assert (design.ports.y[0], design.ports.y2[0]) == (1, 0)
    setattr(design.ports, "a b", 1)
    design.ports.ab = 0
    design.eval()
    assert (design.ports.y[0], design.ports.y2[0]) == (0, 1)
    assert getattr(design.ports, "a b").tolist() == [1]


def test_port_bits_that_are_no_net(nl, build):
    # Constant bits read as their value; "x"/"z" bits and bits beyond the
    # net store (no named net reaches them) have no net: writes drop them,
    # reads give 0.
    module = mirror_module(nl, 4)
    module["ports"]["odd_in"] = nl.port("input", [2, "x", 3, 99])
    module["ports"]["odd_out"] = nl.port("output", ["1", "z", 2, "0", 99, 3])
    config = {"odd_in": PortConfig(shape=(1, 4), dtype=np.bool_),
              "odd_out": PortConfig(shape=(1, 6), dtype=np.bool_),
              "bits_out": PortConfig(shape=(1, 4), dtype=np.bool_)}
    design = build(nl.netlist({"top": module}), config)
    design.ports.odd_in = np.array([1, 1, 1, 1], dtype=np.bool_)
    assert nets(design) == [1, 1, 0, 0]
    assert design.ports.odd_out.tolist() == [True, False, True, False, False, True]


def test_read_of_a_stored_object_without_dtype(mirror):
    design = mirror(4)
    design.ports.__dict__["y"] = object()
    with pytest.raises(AttributeError) as excinfo:
        design.ports.y
    assert excinfo.value.args == ("y",)


def test_port_without_bits(mirror):
    design = mirror(0, np.bool_)
    design.ports.a = True  # nothing to write, nothing raised
    assert design.ports.y.tolist() == [False]

    design = mirror(0, np.uint8, elements=2)
    with pytest.raises(BaseException) as excinfo:
        design.ports.a = np.array([1, 2], dtype=np.uint8)
    assert internal_failure(excinfo) == "attempt to divide by zero"
    assert design.ports.a.tolist() == [1, 2]
    with pytest.raises(BaseException) as excinfo:
        design.ports.y
    assert internal_failure(excinfo) == "chunk size must be non-zero"
    design.eval()  # still usable


def test_array_that_fails_the_type_check(mirror):
    design = mirror(4, np.uint8)
    design.ports.__dict__["y"] = np.zeros((1, 1), dtype=np.uint8)
    with pytest.raises(TypeError):
        design.ports.y


def test_read_only_stored_arrays_give_way_to_fresh_ones(mirror):
    design = mirror(4, np.uint8)
    design.ports.a = 5
    kept = design.ports.y
    kept.flags.writeable = False
    fresh = design.ports.y
    assert fresh is not kept and fresh.flags.writeable
    assert fresh.tolist() == kept.tolist() == [5]
    assert design.ports.y is fresh  # the new stored array
    design.ports.a = 6
    assert design.ports.y.tolist() == [6] and kept.tolist() == [5]

    # An input port's stored array too, and a read-only replacement.
    design.ports.a.flags.writeable = False
    design.ports.a = 7
    assert design.ports.a.flags.writeable and nets(design) == [1, 1, 1, 0]
    design.ports.__dict__["y"] = np.frombuffer(b"\x00", dtype=np.uint8)
    assert design.ports.y.tolist() == [7]


def test_design_and_ports_are_reclaimed(mirror):
    import gc
    import weakref

    design = mirror(4, np.uint8)
    ref = weakref.ref(design)
    del design
    gc.collect()
    assert ref() is None
