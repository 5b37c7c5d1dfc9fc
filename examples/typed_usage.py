"""The counter example written against kelmora's type stubs.

It type-checks under `mypy --strict` (python/tests/test_typing.py checks it)
and runs like the demo:
    PYTHONPATH=build/python .venv/bin/python examples/typed_usage.py
"""

import pathlib

import networkx
import numpy as np
import numpy.typing as npt

import kelmora

COUNTER = pathlib.Path(__file__).resolve().parent / "counter"


def load_counter() -> kelmora.HardwareDesign:
    config: dict[str, kelmora.PortConfig] = {
        "clk": kelmora.PortConfig(clock=True, polarity=1),
        "rst": kelmora.PortConfig(reset=True, polarity=1, dtype=np.bool_),
        "en": kelmora.PortConfig(dtype=np.bool_),
        "offset": kelmora.PortConfig(shape=(1, 2), dtype=np.uint8),  # two 4-bit halves
        "count": kelmora.PortConfig(dtype=np.uint8),
    }
    return kelmora.HardwareDesign(COUNTER / "counter_top.json", COUNTER / "counter_top.torder", config)


def run(design: kelmora.HardwareDesign, cycles: int) -> int:
    design.eval_reset_clocked(1)
    design.ports.en = True
    design.ports.offset = np.array([3, 0], dtype=np.uint8)
    design.eval_clocked(cycles)
    count: npt.NDArray[np.uint8] = design.ports.count
    return int(count[0])


def busiest_net(design: kelmora.HardwareDesign) -> tuple[str, str, int]:
    per_net: dict[str, dict[str, int]] = design.toggle_count("total")
    return max(
        ((scope, net, n) for scope, nets in per_net.items() for net, n in nets.items()),
        key=lambda entry: entry[2],
    )


def scope_totals(design: kelmora.HardwareDesign) -> dict[str, int]:
    return design.toggle_count("rising", by_net=False)


def cell_types(design: kelmora.HardwareDesign) -> set[str]:
    graph: networkx.DiGraph[int] = design.netlist_graph()
    return {str(attrs["cell_type"]) for _, attrs in graph.nodes(data=True) if "cell_type" in attrs}


def main() -> None:
    design = load_counter()
    print("count after 5 cycles:", run(design, 5))
    print("busiest net:", busiest_net(design))
    print("rising edges per scope:", scope_totals(design))
    print("cell types:", sorted(cell_types(design)))
    print("modules in netlist:", list(design.netlist()["modules"]))


if __name__ == "__main__":
    main()
