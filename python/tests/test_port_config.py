import collections

import numpy as np
import pytest

from kelmora import PortConfig

FIELDS = ["shape", "dtype", "clock", "reset", "polarity"]


class Index:
    """An integer only through __index__."""

    def __init__(self, v):
        self.v = v

    def __index__(self):
        return self.v


Pair = collections.namedtuple("Pair", "rows cols")


def test_defaults():
    pc = PortConfig()
    assert pc.shape == (1, 1) and type(pc.shape) is tuple
    assert pc.dtype is np.uint
    assert pc.clock is False and pc.reset is False
    assert pc.polarity is None


def test_dtype_none_means_numpy_uint_only_at_construction():
    pc = PortConfig(dtype=None)
    assert pc.dtype is np.uint
    pc.dtype = None
    assert pc.dtype is None
    marker = object()
    pc.dtype = marker
    assert pc.dtype is marker and pc.dtype is marker


ACCEPTED = [
    (dict(shape=(2, 3)), "shape", (2, 3)),
    (dict(shape=(0, 2**64 - 1)), "shape", (0, 2**64 - 1)),
    (dict(shape=Pair(1, 4)), "shape", (1, 4)),
    (dict(shape=(Index(1), True)), "shape", (1, 1)),
    (dict(clock=True), "clock", True),
    (dict(clock=np.bool_(True)), "clock", True),
    (dict(reset=np.False_), "reset", False),
    (dict(polarity=0), "polarity", 0),
    (dict(polarity=255), "polarity", 255),
    (dict(polarity=2), "polarity", 2),
    (dict(polarity=True), "polarity", 1),
    (dict(polarity=np.uint8(7)), "polarity", 7),
    (dict(polarity=Index(9)), "polarity", 9),
    (dict(polarity=None), "polarity", None),
    (dict(dtype="i1"), "dtype", "i1"),
]


@pytest.mark.parametrize("kwargs,field,value", ACCEPTED, ids=[repr(k) for k, _, _ in ACCEPTED])
def test_accepted_values(kwargs, field, value):
    assert getattr(PortConfig(**kwargs), field) == value
    pc = PortConfig()
    setattr(pc, field, next(iter(kwargs.values())))
    assert getattr(pc, field) == value


REFUSED = [
    (dict(shape=[1, 1]), TypeError, "argument 'shape': 'list' object cannot be cast as 'tuple'"),
    (dict(shape=None), TypeError, "argument 'shape': 'NoneType' object cannot be cast as 'tuple'"),
    (dict(shape=(1, 2, 3)), ValueError, "expected tuple of length 2, but got tuple of length 3"),
    (dict(shape=()), ValueError, "expected tuple of length 2, but got tuple of length 0"),
    (dict(shape=(1, "a")), TypeError, "argument 'shape': 'str' object cannot be interpreted as an integer"),
    (dict(shape=(1.0, 1)), TypeError, "argument 'shape': 'float' object cannot be interpreted as an integer"),
    (dict(shape=(1, -1)), OverflowError, None),
    (dict(shape=(2**64, 1)), OverflowError, None),
    (dict(clock=1), TypeError, "argument 'clock': 'int' object cannot be cast as 'bool'"),
    (dict(clock=None), TypeError, "argument 'clock': 'NoneType' object cannot be cast as 'bool'"),
    (dict(reset=0), TypeError, "argument 'reset': 'int' object cannot be cast as 'bool'"),
    (dict(reset=np.array([True])), TypeError, "argument 'reset': 'ndarray' object cannot be cast as 'bool'"),
    (dict(polarity=256), OverflowError, "out of range integral type conversion attempted"),
    (dict(polarity=-1), OverflowError, "out of range integral type conversion attempted"),
    (dict(polarity=2**63), OverflowError, None),
    (dict(polarity=-(2**63) - 1), OverflowError, None),
    (dict(polarity="1"), TypeError, "argument 'polarity': 'str' object cannot be interpreted as an integer"),
    (dict(polarity=1.0), TypeError, "argument 'polarity': 'float' object cannot be interpreted as an integer"),
]


@pytest.mark.parametrize("kwargs,exc,text", REFUSED, ids=[repr(k) for k, _, _ in REFUSED])
def test_refused_values(kwargs, exc, text):
    with pytest.raises(exc) as e:
        PortConfig(**kwargs)
    assert type(e.value) is exc
    if text is not None:
        assert str(e.value) == text
    # The setter refuses the same way and leaves the old value.
    pc = PortConfig()
    (field, value), = kwargs.items()
    before = getattr(pc, field)
    with pytest.raises(exc) as e:
        setattr(pc, field, value)
    if text is not None:
        assert str(e.value) == text
    assert getattr(pc, field) == before


def test_interpreter_overflow_text_beyond_64_bits():
    with pytest.raises(OverflowError) as e:
        PortConfig(polarity=2**64)
    assert str(e.value) != "out of range integral type conversion attempted"


class CustomTypeError(TypeError):
    pass


def raising_index(exc):
    class Bad:
        def __index__(self):
            raise exc

    return Bad()


def test_only_plain_type_errors_are_wrapped():
    cause = KeyError("k")
    err = TypeError("boom")
    err.__cause__ = cause
    with pytest.raises(TypeError) as e:
        PortConfig(polarity=raising_index(err))
    assert str(e.value) == "argument 'polarity': boom"
    assert e.value is not err and e.value.__cause__ is cause

    sub = CustomTypeError("left alone")
    with pytest.raises(CustomTypeError) as e:
        PortConfig(polarity=raising_index(sub))
    assert e.value is sub

    with pytest.raises(ZeroDivisionError):
        PortConfig(shape=(1, raising_index(ZeroDivisionError())))


def fake_numpy_bool(name, truth=None):
    ns = {"__module__": "numpy"}
    if truth is not None:
        ns["__bool__"] = lambda self: truth
    return type(name, (), ns)()


def test_numpy_boolean_is_recognised_by_name_and_module():
    assert PortConfig(clock=fake_numpy_bool("bool_", True)).clock is True
    assert PortConfig(clock=fake_numpy_bool("bool", False)).clock is False
    with pytest.raises(TypeError) as e:
        PortConfig(clock=fake_numpy_bool("bool_"))
    assert str(e.value) == "argument 'clock': object of type 'bool_' does not define a '__bool__' conversion"
    other = type("bool_", (), {"__module__": "numpy.core", "__bool__": lambda self: True})()
    with pytest.raises(TypeError, match="cannot be cast as 'bool'"):
        PortConfig(clock=other)


@pytest.mark.parametrize("field", FIELDS)
def test_attributes_cannot_be_deleted(field):
    pc = PortConfig(polarity=1)
    with pytest.raises(AttributeError) as e:
        delattr(pc, field)
    assert str(e.value) == "can't delete attribute"


def test_no_other_attributes():
    pc = PortConfig()
    with pytest.raises(AttributeError):
        pc.colour = 1
    assert [name for name in vars(PortConfig) if not name.startswith("_")] == FIELDS


def test_values_are_stored_unchecked():
    # Conflicts are found only when a design uses the configuration.
    pc = PortConfig(shape=(3, 0), clock=True, reset=True, polarity=200)
    assert (pc.shape, pc.clock, pc.reset, pc.polarity) == ((3, 0), True, True, 200)


def test_shape_reads_as_fresh_tuple():
    pc = PortConfig(shape=(1, 8))
    assert pc.shape == pc.shape and pc.shape is not pc.shape
    pc.shape = Pair(1, 2)
    assert type(pc.shape) is tuple and pc.shape == (1, 2)


def test_failed_numpy_import_fails_construction(monkeypatch):
    import sys

    monkeypatch.setitem(sys.modules, "numpy", None)
    with pytest.raises(ImportError):
        PortConfig()
    assert PortConfig(dtype="u1").dtype == "u1"  # numpy not needed then
