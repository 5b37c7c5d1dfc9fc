"""The topological-order file as construction reads it. The reader's finer
rules are unit-tested in core/tests/netlist/cell_order_test.cpp; here the
order is observed through the cell order of the exported netlist."""

import pytest


def chain(nl, top="top"):
    """Three inverters c1 -> c2 -> c3 listed in the file in the order c3, c1, c2."""
    ports, nets = nl.io(a=("input", [2]), y=("output", [5]))
    cells = {
        "c3": nl.cell("$_NOT_", {"A": [4], "Y": [5]}),
        "c1": nl.cell("$_NOT_", {"A": [2], "Y": [3]}),
        "c2": nl.cell("$_NOT_", {"A": [3], "Y": [4]}),
    }
    return nl.netlist({top: nl.module(ports, cells, nets)})


def cell_names(design, top="top"):
    return list(design.netlist()["modules"][top]["cells"])


CASES = [
    ("module top\ncell c1\ncell c2\ncell c3\n", ["c1", "c2", "c3"]),
    ("module top\r\ncell c1\r\ncell c2\r\ncell c3\r\n", ["c1", "c2", "c3"]),
    ("module top\ncell c1\ncell c2\ncell c3", ["c1", "c2", "c3"]),
    # unlisted cells follow in file order
    ("module top\ncell c2\n", ["c2", "c3", "c1"]),
    ("module top\n", ["c3", "c1", "c2"]),
    # a module named again starts afresh
    ("module top\ncell c1\ncell c2\nmodule top\ncell c2\n", ["c2", "c3", "c1"]),
    # other modules' lists and lines before the first module are ignored
    ("cell c1\nmodule other\ncell c1\nmodule top\ncell c2\ncell c1\n", ["c2", "c1", "c3"]),
    # repeats count at their first position; unknown names are ignored
    ("module top\ncell c2\ncell ghost\ncell c1\ncell c2\n", ["c2", "c1", "c3"]),
    # trimmed lines, Unicode blanks included; wrong case and tabs ignored
    ("\t module top \u3000\n  cell c1\u00a0\nCell c2\ncell\tc2\n", ["c1", "c3", "c2"]),
    # a second blank becomes part of the name, which then matches nothing
    ("module top\ncell  c1\ncell c2\n", ["c2", "c3", "c1"]),
    # the module name is the text after the first "$"
    ("module $top\ncell c1\n", ["c1", "c3", "c2"]),
    ("module paramod$top\ncell c1\n", ["c1", "c3", "c2"]),
    # a byte-order mark at the start is skipped
    ("\ufeffmodule top\ncell c1\ncell c2\ncell c3\n", ["c1", "c2", "c3"]),
    # Yosys's own output: a header line and indented cell lines
    ("14. Executing TORDER pass.\nmodule top\n  cell c1\n  cell c2\n  cell c3\n", ["c1", "c2", "c3"]),
]


# Some lists fit the netlist only partly, which warns (tested elsewhere).
@pytest.mark.filterwarnings("ignore:the order file")
@pytest.mark.parametrize("text,expected", CASES, ids=[repr(t) for t, _ in CASES])
def test_order_file(build, nl, text, expected):
    assert cell_names(build(chain(nl), order=text)) == expected


MISSING_TOP = [
    "",
    "cell c1\n",
    "Module top\ncell c1\n",
    "module\ttop\n",
    "module  top\n",
    "module top$\n",
]


@pytest.mark.parametrize("text", MISSING_TOP, ids=repr)
def test_no_list_for_the_top_module(build, nl, text):
    with pytest.raises(RuntimeError) as e:
        build(chain(nl), order=text)
    assert str(e.value) == "Missing top module"


def test_dollar_in_module_name(build, nl):
    netlist = chain(nl, top="paramod$adder$W=8")
    d = build(netlist, order="module $paramod$adder$W=8\ncell c2\n")
    assert cell_names(d, "paramod$adder$W=8") == ["c2", "c3", "c1"]


def test_inner_blanks_stay_in_cell_names(build, nl):
    netlist = chain(nl)
    cells = netlist["modules"]["top"]["cells"]
    cells["u1 extra"] = cells.pop("c1")
    d = build(netlist, order="module top\ncell u1 extra \ncell c2\n")
    # The cell's display name loses its whitespace; the order still found it.
    assert cell_names(d) == ["u1extra", "c2", "c3"]
