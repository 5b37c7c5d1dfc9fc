"""The simulation methods: evaluation drivers, forcing nets, port queries and
toggle counts, with their argument conversions and error texts."""

import numpy as np
import pytest

from kelmora import HardwareDesign, PortConfig

NET_COUNT = 21  # highest named net id (20) + 1


def counter_netlist(nl):
    """A 4-bit counter with enable and synchronous reset: count <= rst ? 0 :
    en ? count + 1 : count. Nets clk=2, rst=3, en=4, q=5..8, inc=9..12,
    held=13..16, d=17..20; q and inc also carry the scope u_cnt."""
    q, inc, held, d = [5, 6, 7, 8], [9, 10, 11, 12], [13, 14, 15, 16], [17, 18, 19, 20]
    ports, nets = nl.io(clk=("input", [2]), rst=("input", [3]), en=("input", [4]), count=("output", q))
    nets["u_cnt.q"] = nl.net(q, attributes={"hdlname": "u_cnt q"})
    nets["u_cnt.inc"] = nl.net(inc, attributes={"hdlname": "u_cnt inc"})
    nets["held"] = nl.net(held)
    nets["d"] = nl.net(d)
    cells = {
        "add": nl.cell("$add", {"A": q, "B": ["1", "0", "0", "0"], "Y": inc}),
        "en_mux": nl.cell("$mux", {"A": q, "B": inc, "S": [4], "Y": held}),
        "rst_mux": nl.cell("$mux", {"A": held, "B": ["0"] * 4, "S": [3], "Y": d}),
        "ff": nl.cell("$dff", {"CLK": [2], "D": d, "Q": q}, parameters={"CLK_POLARITY": "1"}),
    }
    return nl.netlist({"top": nl.module(ports, cells, nets)})


CLOCKED = {
    "clk": PortConfig(clock=True, polarity=1),
    "rst": PortConfig(reset=True, polarity=1, dtype=np.bool_),
    "en": PortConfig(dtype=np.bool_),
}


@pytest.fixture
def counter(nl, build):
    design = build(counter_netlist(nl), CLOCKED)
    design.ports.en = True
    return design


@pytest.fixture
def unclocked(nl, build):
    return build(counter_netlist(nl), {"en": PortConfig(dtype=np.bool_)})


def count(design):
    return int(design.ports.count[0])


def bit_changes(values, width):
    """(rising, falling) per bit, summed, over a sequence of values."""
    rising = falling = 0
    for old, new in zip(values, values[1:]):
        for i in range(width):
            a, b = (old >> i) & 1, (new >> i) & 1
            rising += a < b
            falling += a > b
    return rising, falling


class Index:
    """An integer argument that runs `hook` when converted."""

    def __init__(self, value, hook=None):
        self.value, self.hook = value, hook

    def __index__(self):
        if self.hook:
            self.hook()
        return self.value


@pytest.mark.parametrize(
    "args, kwargs, cycles",
    [((), {}, 1), ((None,), {}, 1), ((0,), {}, 0), ((3,), {}, 3), ((), {"cycles": 2}, 2),
     ((True,), {}, 1), ((np.uint8(2),), {}, 2), ((Index(4),), {}, 4)],
)
def test_eval_clocked_runs_the_given_cycles(counter, args, kwargs, cycles):
    assert counter.eval_clocked(*args, **kwargs) is None
    assert count(counter) == cycles


@pytest.mark.parametrize(
    "value, error, text",
    [
        (-1, OverflowError, "out of range integral type conversion attempted"),
        (2**32, OverflowError, "out of range integral type conversion attempted"),
        (1.0, TypeError, "argument 'cycles': "),
        ("1", TypeError, "argument 'cycles': "),
    ],
)
@pytest.mark.parametrize("method", ["eval_clocked", "eval_reset_clocked"])
def test_cycles_conversion(counter, method, value, error, text):
    with pytest.raises(error) as excinfo:
        getattr(counter, method)(value)
    assert str(excinfo.value).startswith(text)
    assert count(counter) == 0


def test_clocked_methods_need_their_ports(nl, build, unclocked):
    for cycles in (0, 1):
        with pytest.raises(RuntimeError) as e:
            unclocked.eval_clocked(cycles)
        assert str(e.value) == "No clock configured"
        with pytest.raises(RuntimeError) as e:
            unclocked.eval_reset_clocked(cycles)
        assert str(e.value) == "No reset configured"
    assert unclocked.toggle_count(by_net=False) == {"": 0, "u_cnt": 0}

    # A reset without a clock: the reset net is asserted and left so.
    reset_only = build(counter_netlist(nl), {"rst": PortConfig(reset=True, polarity=1)})
    with pytest.raises(RuntimeError) as e:
        reset_only.eval_reset_clocked(0)
    assert str(e.value) == "No clock configured"
    assert reset_only.toggle_count("rising")[""]["rst"] == 1
    assert reset_only.toggle_count("falling")[""]["rst"] == 0


def test_eval_reset_clocked_clears_the_counter(counter):
    counter.eval_clocked(5)
    counter.eval_reset_clocked(2)
    assert count(counter) == 0
    rst = {c: counter.toggle_count(c)[""]["rst"] for c in ("rising", "falling")}
    assert rst == {"rising": 1, "falling": 1}
    counter.eval_clocked(1)  # released again
    assert count(counter) == 1


def test_eval_settles_without_clocking(counter):
    counter.eval()
    assert count(counter) == 0
    assert counter.toggle_count()["u_cnt"]["inc"] == 1  # inc became 1
    assert counter.toggle_count()[""]["clk"] == 0


def test_reset_clears_nets_but_keeps_port_arrays(counter):
    counter.eval_clocked(3)
    counter.stick_signal(5, 1)
    counter.reset()
    assert counter.ports.en.tolist() == [True]  # stored array untouched
    assert count(counter) == 0
    assert all(n == 0 for scope in counter.toggle_count().values() for n in scope.values())
    assert set(counter.toggle_count()[""]) == {"clk", "rst", "en", "count", "held", "d"}
    counter.eval_clocked(2)  # en's net was cleared too, and net 5 is no longer stuck
    assert count(counter) == 0
    counter.ports.en = True
    counter.eval_clocked(2)
    assert count(counter) == 2


def test_stick_and_unstick(counter):
    counter.stick_signal(8, 1)  # count bit 3, no evaluation, no toggle
    assert count(counter) == 8
    assert counter.toggle_count()[""]["count"] == 0
    counter.eval_clocked(3)
    assert count(counter) == 11
    counter.unstick_signal(net=8)
    counter.eval_clocked(1)
    assert count(counter) == 12
    counter.stick_signal(val=True, net=5)  # bit 0
    assert count(counter) == 13
    counter.eval_clocked(1)
    assert count(counter) == 15  # 14 with bit 0 held at 1
    counter.unstick_signal(0)  # the constant-0 net may be released too
    counter.unstick_signal(NET_COUNT - 1)


@pytest.mark.parametrize(
    "args, error, text",
    [
        ((0, 2), RuntimeError, "Couldn't convert `2` to a Bit, must be 0 or 1"),
        ((NET_COUNT, 5), RuntimeError, "Couldn't convert `5` to a Bit, must be 0 or 1"),
        ((NET_COUNT, 0), RuntimeError, f"Net `{NET_COUNT}` doesn't exist"),
        ((2**64 - 1, 1), RuntimeError, f"Net `{2**64 - 1}` doesn't exist"),
        ((0, 256), OverflowError, "out of range integral type conversion attempted"),
        ((0, -1), OverflowError, "out of range integral type conversion attempted"),
        ((10**30, 0), OverflowError, None),
        ((-1, 0), OverflowError, None),
        ((1.5, 0), TypeError, "argument 'net': "),
        ((0, "1"), TypeError, "argument 'val': "),
        ((0,), TypeError, "HardwareDesign.stick_signal() missing 1 required positional argument: 'val'"),
        ((), TypeError, "HardwareDesign.stick_signal() missing 2 required positional arguments: 'net' and 'val'"),
        ((0, 1, 2), TypeError, "HardwareDesign.stick_signal() takes 2 positional arguments but 3 were given"),
    ],
)
def test_stick_signal_errors(counter, args, error, text):
    with pytest.raises(error) as excinfo:
        counter.stick_signal(*args)
    if text is not None:
        assert str(excinfo.value).startswith(text)


@pytest.mark.parametrize(
    "net, error, text",
    [
        (NET_COUNT, RuntimeError, f"Net `{NET_COUNT}` doesn't exist"),
        (-5, OverflowError, None),
        (None, TypeError, "argument 'net': "),
    ],
)
def test_unstick_signal_errors(counter, net, error, text):
    with pytest.raises(error) as excinfo:
        counter.unstick_signal(net)
    if text is not None:
        assert str(excinfo.value).startswith(text)


class Name(str):
    pass


@pytest.mark.parametrize(
    "name, result",
    [("clk", True), ("en", True), ("count", False), (Name("rst"), True),
     ("Count", RuntimeError("Port `Count` doesn't exist")), ("u_cnt.q", RuntimeError("Port `u_cnt.q` doesn't exist")),
     # a lone surrogate has no UTF-8 form, so it names no port either
     ("clk\ud800", RuntimeError("Port `clk\ud800` doesn't exist")),
     (None, TypeError("argument 'name': 'NoneType' object cannot be cast as 'str'")),
     (b"clk", TypeError("argument 'name': 'bytes' object cannot be cast as 'str'"))],
)
def test_is_port_input(counter, name, result):
    if isinstance(result, Exception):
        with pytest.raises(type(result)) as excinfo:
            counter.is_port_input(name)
        assert str(excinfo.value) == str(result)
    else:
        assert counter.is_port_input(name=name) is result


def test_toggle_counts_after_a_known_sequence(counter):
    counter.eval_clocked(5)
    q_rise, q_fall = bit_changes([0, 1, 2, 3, 4, 5], 4)
    inc_rise, inc_fall = bit_changes([0, 1, 2, 3, 4, 5, 6], 4)
    assert counter.toggle_count("rising") == {
        "": {"clk": 5, "rst": 0, "en": 1, "count": q_rise, "held": inc_rise, "d": inc_rise},
        "u_cnt": {"q": q_rise, "inc": inc_rise},
    }
    assert counter.toggle_count("falling")["u_cnt"] == {"q": q_fall, "inc": inc_fall}
    total = counter.toggle_count()
    assert total["u_cnt"] == {"q": q_rise + q_fall, "inc": inc_rise + inc_fall}
    assert total == counter.toggle_count("total", True) == counter.toggle_count(category="total", by_net=True)
    per_scope = counter.toggle_count(by_net=False)
    assert per_scope == {scope: sum(nets.values()) for scope, nets in total.items()}
    assert counter.toggle_count("rising", np.bool_(False)) == {
        scope: sum(nets.values()) for scope, nets in counter.toggle_count("rising").items()
    }
    assert counter.toggle_count() is not counter.toggle_count()


@pytest.mark.parametrize(
    "args, error, text",
    [
        (("Total",), ValueError, "Invalid toggle category `Total`"),
        (("",), ValueError, "Invalid toggle category ``"),
        (("rising ",), ValueError, "Invalid toggle category `rising `"),
        # no UTF-8 form: still just a bad category, not a UnicodeEncodeError
        (("total\udcff",), ValueError, "Invalid toggle category `total\udcff`"),
        (("\ud800", "yes"), TypeError, "argument 'by_net': 'str' object cannot be cast as 'bool'"),
        (("total", 0), TypeError, "argument 'by_net': 'int' object cannot be cast as 'bool'"),
        (("total", None), TypeError, "argument 'by_net': 'NoneType' object cannot be cast as 'bool'"),
        (("bogus", "yes"), TypeError, "argument 'by_net': 'str' object cannot be cast as 'bool'"),  # by_net first
        ((1,), TypeError, "argument 'category': 'int' object cannot be cast as 'str'"),
        (("total", True, 1), TypeError,
         "HardwareDesign.toggle_count() takes from 0 to 2 positional arguments but 3 were given"),
    ],
)
def test_toggle_count_errors(counter, args, error, text):
    with pytest.raises(error) as excinfo:
        counter.toggle_count(*args)
    assert str(excinfo.value) == text


def test_unknown_keyword(counter):
    with pytest.raises(TypeError) as e:
        counter.eval_clocked(n=1)
    assert str(e.value) == "HardwareDesign.eval_clocked() got an unexpected keyword argument 'n'"


def test_receiver_check(counter):
    with pytest.raises(TypeError, match="^'object' object cannot be cast as 'HardwareDesign'$"):
        HardwareDesign.eval_clocked(object(), 1)
    # Matching comes before the receiver check.
    with pytest.raises(TypeError, match="takes from 0 to 1 positional arguments but 2 were given"):
        HardwareDesign.eval_clocked(object(), 1, 2)


def test_a_method_called_from_a_running_method_meets_the_borrow(counter):
    seen = []

    def write_en():
        counter.ports.en = True

    def reenter():
        for call in (counter.eval, lambda: counter.toggle_count(), lambda: counter.is_port_input("clk"),
                     lambda: counter.ports.count, write_en):
            with pytest.raises(RuntimeError) as excinfo:
                call()
            seen.append(str(excinfo.value))
        assert counter.ports.en.tolist() == [True]  # an input's array needs no design

    counter.eval_clocked(Index(2, reenter))  # `cycles` is converted under the borrow
    assert seen == ["Already borrowed", "Already mutably borrowed", "Already mutably borrowed",
                    "Already borrowed", "Already borrowed"]
    assert count(counter) == 2  # the running method was not disturbed


def test_cell_beyond_the_net_store_fails_each_pass(nl, build):
    ports, nets = nl.io(a=("input", [2]), y=("output", [3]))
    cells = {"g": nl.cell("$_NOT_", {"A": [2], "Y": [99]})}
    design = build(nl.netlist({"top": nl.module(ports, cells, nets)}))
    for _ in range(2):
        with pytest.raises(BaseException) as excinfo:
            design.eval()
        assert not isinstance(excinfo.value, Exception)
        assert str(excinfo.value).startswith("index out of bounds")
    assert design.is_port_input("a")
