"""How call arguments are matched to parameters, and the TypeError texts."""

import functools
import gc

import pytest

from kelmora import HardwareDesign, PortConfig

HD = "HardwareDesign.__new__()"
PC = "PortConfig.__new__()"

# (callable taking the design, expected text). `d` is a built design.
CASES = [
    # too many positional arguments
    (lambda d: PortConfig((1, 1), None, False, False, None, 6),
     f"{PC} takes from 0 to 5 positional arguments but 6 were given"),
    (lambda d: HardwareDesign(1, 2, 3, 4, 5, 6, 7),
     f"{HD} takes from 3 to 6 positional arguments but 7 were given"),
    (lambda d: d.stick_signal(1, 2, 3),
     "HardwareDesign.stick_signal() takes 2 positional arguments but 3 were given"),
    (lambda d: d.unstick_signal(1, 2),
     "HardwareDesign.unstick_signal() takes 1 positional arguments but 2 were given"),
    (lambda d: d.eval_clocked(1, 2),
     "HardwareDesign.eval_clocked() takes from 0 to 1 positional arguments but 2 were given"),
    # too many positional is reported before a bad keyword
    (lambda d: PortConfig(1, 2, 3, 4, 5, 6, colour=1),
     f"{PC} takes from 0 to 5 positional arguments but 6 were given"),
    # unknown keyword
    (lambda d: PortConfig(colour=1), f"{PC} got an unexpected keyword argument 'colour'"),
    (lambda d: HardwareDesign("a", "b", {}, top=1), f"{HD} got an unexpected keyword argument 'top'"),
    (lambda d: d.toggle_count(kind="total"),
     "HardwareDesign.toggle_count() got an unexpected keyword argument 'kind'"),
    # keyword for a parameter already given by position
    (lambda d: PortConfig((1, 1), shape=(1, 1)), f"{PC} got multiple values for argument 'shape'"),
    (lambda d: d.stick_signal(1, 2, net=1),
     "HardwareDesign.stick_signal() got multiple values for argument 'net'"),
    # missing required parameters: one, two, three names
    (lambda d: HardwareDesign("a", "b"), f"{HD} missing 1 required positional argument: 'config'"),
    (lambda d: HardwareDesign("a"),
     f"{HD} missing 2 required positional arguments: 'torder_path' and 'config'"),
    (lambda d: HardwareDesign(),
     f"{HD} missing 3 required positional arguments: 'netlist_path', 'torder_path', and 'config'"),
    (lambda d: HardwareDesign(config={}, top_module="t"),
     f"{HD} missing 2 required positional arguments: 'netlist_path' and 'torder_path'"),
    (lambda d: d.stick_signal(val=1),
     "HardwareDesign.stick_signal() missing 1 required positional argument: 'net'"),
    (lambda d: d.stick_signal(),
     "HardwareDesign.stick_signal() missing 2 required positional arguments: 'net' and 'val'"),
    (lambda d: d.is_port_input(),
     "HardwareDesign.is_port_input() missing 1 required positional argument: 'name'"),
]


@pytest.mark.parametrize("call,text", CASES, ids=[t for _, t in CASES])
def test_matching_errors(build, nl, call, text):
    d = build(nl.and_gate())
    with pytest.raises(TypeError) as e:
        call(d)
    assert type(e.value) is TypeError
    assert str(e.value) == text


HD_PARAMS = "'netlist_path', 'torder_path', 'config', 'hierarchy_separator', 'top_module', and 'cell_mapping'"
PC_PARAMS = "'shape', 'dtype', 'clock', 'reset', and 'polarity'"

# (call, its unknown keyword, the note): a prefix wins over a closer name
# (`top` is nearer to `config` by edit distance).
MISTYPED_KEYWORDS = [
    (lambda d: HardwareDesign("a", "b", {}, top=1), "top", f"its parameters are {HD_PARAMS}; the closest to 'top' "
     "is 'top_module'"),
    (lambda d: PortConfig(clk=True), "clk", f"its parameters are {PC_PARAMS}; the closest to 'clk' is 'clock'"),
    (lambda d: PortConfig(polarty=1), "polarty",
     f"its parameters are {PC_PARAMS}; the closest to 'polarty' is 'polarity'"),
    (lambda d: d.eval_clocked(cycle=2), "cycle", "its parameter is 'cycles'; the closest to 'cycle' is 'cycles'"),
    (lambda d: d.toggle_count(bynet=True), "bynet",
     "its parameters are 'category' and 'by_net'; the closest to 'bynet' is 'by_net'"),
]


@pytest.mark.parametrize("call,keyword,note", MISTYPED_KEYWORDS, ids=[k for _, k, _ in MISTYPED_KEYWORDS])
def test_a_mistyped_keyword_notes_the_parameter_meant(build, nl, call, keyword, note):
    d = build(nl.and_gate())
    with pytest.raises(TypeError) as e:
        call(d)
    assert str(e.value).endswith(f" got an unexpected keyword argument '{keyword}'")
    assert e.value.__notes__ == [note]


def test_keywords_fill_parameters_in_any_order(build, nl):
    pc = PortConfig(polarity=1, reset=True, clock=False, dtype=int, shape=(1, 2))
    assert (pc.shape, pc.dtype, pc.clock, pc.reset, pc.polarity) == ((1, 2), int, False, True, 1)
    d = build(nl.and_gate())
    assert d.stick_signal(val=1, net=2) is None


def test_matching_comes_before_conversion():
    # The bad path type would fail conversion; the missing argument wins.
    with pytest.raises(TypeError, match="missing 1 required"):
        HardwareDesign(1, 2)


def test_conversion_follows_parameter_order():
    with pytest.raises(TypeError) as e:
        HardwareDesign(1, 2, 3)
    assert str(e.value).startswith("argument 'netlist_path': ")
    with pytest.raises(TypeError) as e:
        HardwareDesign("a", 2, 3)
    assert str(e.value).startswith("argument 'torder_path': ")
    with pytest.raises(TypeError) as e:
        HardwareDesign("a", "b", 3)
    assert str(e.value) == "argument 'config': 'int' object cannot be cast as 'dict'"


class Index:
    """An integer index held only by the keyword dict it is passed in."""

    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


class Emptying(Index):
    """Converting it empties the keyword dict of its call, which frees the
    other arguments unless the callee holds them."""

    def __index__(self):
        self.kw.clear()
        gc.collect()
        return self.value


class EmptyingPath:
    def __init__(self, path):
        self.path = path

    def __fspath__(self):
        self.kw.clear()
        gc.collect()
        return self.path


def test_arguments_outlive_the_callers_keyword_dict(build, nl, write_files):
    # functools.partial hands its own keyword dict to the callee, as any
    # C-level caller may.
    d = build(nl.and_gate())
    call = functools.partial(d.stick_signal, net=Emptying(2), val=Index(1))
    call.keywords["net"].kw = call.keywords
    call()
    d.eval()
    assert d.ports.y[0] == 0 and d.toggle_count("rising")[""]["a"] == 0
    d.ports.b = 1
    d.eval()
    assert d.ports.y[0] == 1  # net 2 (`a`) is stuck at 1

    net_path, order_path = write_files(nl.and_gate())
    config = {"y": PortConfig(shape=(1, 1))}
    make = functools.partial(HardwareDesign, netlist_path=EmptyingPath(str(net_path)),
                             torder_path=EmptyingPath(str(order_path)), config=config,
                             top_module="".join(["to", "p"]))
    make.keywords["netlist_path"].kw = make.keywords["torder_path"].kw = make.keywords
    del config
    assert set(vars(make().ports)) == {"a", "b", "y"}
