import importlib
import inspect
import json
import os
import pathlib
import subprocess
import sys
import tempfile
import weakref

import pytest

import kelmora
from kelmora import HardwareDesign, PortConfig, Ports

CLASSES = [PortConfig, Ports, HardwareDesign]


def test_module_attributes():
    assert kelmora.__doc__ == ""
    assert kelmora.__all__ == ["PortConfig", "Ports", "HardwareDesign"]
    public = {k for k in vars(kelmora) if not k.startswith("__")}
    assert public == {"PortConfig", "Ports", "HardwareDesign"}
    assert not any(callable(v) and not isinstance(v, type) for v in vars(kelmora).values())


def test_reimport_returns_same_module_and_classes():
    first = sys.modules.pop("kelmora")
    try:
        again = importlib.import_module("kelmora")
        assert again is first
        assert again.HardwareDesign is HardwareDesign
        assert again.__all__ == ["PortConfig", "Ports", "HardwareDesign"]
        assert importlib.reload(again) is first
        assert again.__all__ == ["PortConfig", "Ports", "HardwareDesign"]
    finally:
        sys.modules["kelmora"] = first


def _run(code):
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(p for p in sys.path if p)
    return subprocess.run(
        [sys.executable, "-c", code],
        capture_output=True,
        text=True,
        env=env,
        timeout=60,
    )


SUBINTERP_SCRIPT = """
import kelmora, _testcapi
inner = ("try:\\n    import kelmora\\n    print('IMPORTED OK')\\n"
         "except ImportError as e:\\n    print('ImportError', e)\\n")
_testcapi.run_in_subinterp(inner)
import kelmora as again
print("main still fine", again.__all__)
"""


def test_second_interpreter_is_refused():
    res = _run(SUBINTERP_SCRIPT)
    assert res.returncode == 0, res.stderr
    assert "ImportError" in res.stdout and "sub-interpreters" in res.stdout
    assert "IMPORTED OK" not in res.stdout
    assert "main still fine ['PortConfig', 'Ports', 'HardwareDesign']" in res.stdout


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_class_names_report_builtins(cls):
    assert cls.__module__ == "builtins"
    assert cls.__qualname__ == cls.__name__
    assert repr(cls) == f"<class 'builtins.{cls.__name__}'>"


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_classes_cannot_be_subclassed(cls):
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})


def test_ports_has_no_constructor():
    with pytest.raises(TypeError):
        Ports()


def test_text_signatures():
    assert PortConfig.__text_signature__ == "(shape=..., dtype=None, clock=False, reset=False, polarity=None)"
    assert str(inspect.signature(HardwareDesign)) == (
        "(netlist_path, torder_path, config, hierarchy_separator=None, top_module=None, cell_mapping=None)"
    )


METHODS = [
    ("reset", "($self)"),
    ("eval", "($self)"),
    ("eval_clocked", "($self, cycles=None)"),
    ("eval_reset_clocked", "($self, cycles=None)"),
    ("stick_signal", "($self, net, val)"),
    ("unstick_signal", "($self, net)"),
    ("is_port_input", "($self, name)"),
    ("toggle_count", '($self, category="total", by_net=True)'),
    ("netlist", "($self)"),
    ("netlist_graph", "($self)"),
]


def test_method_table_order_and_signatures():
    names = [k for k, v in vars(HardwareDesign).items() if not k.startswith("_") and callable(v)]
    assert names == [name for name, _ in METHODS]
    for name, sig in METHODS:
        method = getattr(HardwareDesign, name)
        assert method.__text_signature__ == sig, name
        assert method.__name__ == name
        assert method.__qualname__ == f"HardwareDesign.{name}"


def test_bound_method_signatures(build, nl):
    d = build(nl.and_gate())
    assert str(inspect.signature(d.toggle_count)) == "(category='total', by_net=True)"
    assert str(inspect.signature(d.eval)) == "()"
    assert d.eval.__self__ is d


def test_methods_check_their_receiver():
    with pytest.raises(TypeError) as e:
        HardwareDesign.eval(object())
    assert str(e.value) == "'object' object cannot be cast as 'HardwareDesign'"
    with pytest.raises(TypeError) as e:
        HardwareDesign.is_port_input(PortConfig(), "a")
    assert str(e.value) == "'PortConfig' object cannot be cast as 'HardwareDesign'"


def test_unbound_call_without_receiver():
    with pytest.raises(TypeError):
        HardwareDesign.eval()


def test_no_argument_methods_refuse_arguments(build, nl):
    d = build(nl.and_gate())
    for call in (lambda: d.eval(1), lambda: d.reset(x=1), lambda: HardwareDesign.netlist(d, 2)):
        with pytest.raises(TypeError):
            call()


def test_instance_dicts_and_weak_references(build, nl):
    d = build(nl.and_gate())
    assert set(vars(d)) == {"ports", "modules"}
    assert isinstance(vars(d.ports), dict)
    assert weakref.ref(d)() is d
    for obj in (d.ports, PortConfig()):
        with pytest.raises(TypeError):
            weakref.ref(obj)
    with pytest.raises(AttributeError):
        PortConfig().__dict__


def test_internal_failure_class():
    exc = _internal_failure()
    cls = type(exc)
    assert cls.__bases__ == (BaseException,)
    assert not issubclass(cls, Exception)
    assert exc.args == ("attempt to divide by zero",)
    assert str(exc) == "attempt to divide by zero"
    assert cls.__name__ not in vars(kelmora)


def _internal_failure():
    # A write to a port without bits divides its width by zero.
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        ports = {"a": {"direction": "input", "bits": []}}
        nets = {"a": {"bits": []}, "spare": {"bits": [2]}}
        mod = {"attributes": {"top": 1}, "ports": ports, "netnames": nets}
        (tmp / "n.json").write_text(json.dumps({"modules": {"top": mod}}))
        (tmp / "o.torder").write_text("module top\n")
        design = HardwareDesign(tmp / "n.json", tmp / "o.torder", {})
        try:
            design.ports.a = 1
        except Exception:  # noqa: BLE001 - must not be caught here
            pytest.fail("internal failure caught as Exception")
        except BaseException as exc:  # noqa: BLE001
            return exc
    pytest.fail("no internal failure")


def test_internal_failure_writes_diagnostic(capfd):
    _internal_failure()
    err = capfd.readouterr().err
    assert "attempt to divide by zero" in err
