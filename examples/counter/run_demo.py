"""A first kelmora session: load a synthesized counter, clock it, read it back.

The design (counter.v) is an 8-bit counter with enable and synchronous reset
in the instance u_counter, and an adder u_adder that adds an offset to the
count. counter_top.json and counter_top.torder were made from it by Yosys
(regenerate.sh), so this script runs without Yosys.

Run it with `make demo`, or by hand:
    PYTHONPATH=build/python .venv/bin/python examples/counter/run_demo.py
"""

import pathlib

import numpy as np

import kelmora

HERE = pathlib.Path(__file__).resolve().parent


def load_design() -> kelmora.HardwareDesign:
    config = {
        # The clock is driven by eval_clocked: one rising and one falling edge per cycle.
        "clk": kelmora.PortConfig(clock=True, polarity=1),
        # rst is the counter's synchronous reset; as the design's reset port,
        # eval_reset_clocked holds it at 1 while it clocks.
        "rst": kelmora.PortConfig(reset=True, polarity=1, dtype=np.bool_),
        "en": kelmora.PortConfig(dtype=np.bool_),
        "offset": kelmora.PortConfig(dtype=np.uint8),
        "count": kelmora.PortConfig(dtype=np.uint8),
        "total": kelmora.PortConfig(dtype=np.uint8),
        "carry": kelmora.PortConfig(dtype=np.bool_),
    }
    return kelmora.HardwareDesign(HERE / "counter_top.json", HERE / "counter_top.torder", config)


def show(design: kelmora.HardwareDesign, label: str) -> None:
    ports = design.ports
    # Each read refreshes the port's array from the current net values.
    count, total, carry = int(ports.count[0]), int(ports.total[0]), bool(ports.carry[0])
    print(f"{label:<14} count={count:3d}  total={total:3d}  carry={int(carry)}")


def main() -> None:
    design = load_design()
    ports = design.ports
    print("scopes:", sorted(design.modules))
    inputs = [name for name in ("clk", "rst", "en", "offset") if design.is_port_input(name)]
    print("inputs:", inputs)

    # Clear the counter: one clock cycle with rst held high.
    design.eval_reset_clocked(1)
    show(design, "after reset")

    # Count with an offset of 250, so the adder overflows after a few cycles.
    ports.en = True
    ports.offset = 250
    design.eval()  # let the adder see the new offset before the first edge
    show(design, "enabled")
    for cycle in range(1, 9):
        design.eval_clocked(1)
        show(design, f"cycle {cycle}")

    # With en low the count holds.
    ports.en = False
    design.eval_clocked(3)
    show(design, "held 3 cycles")

    print()
    print("toggles per scope:")
    for scope, total in sorted(design.toggle_count(by_net=False).items()):
        print(f"  {scope or '(top)':<10} {total}")
    print("rising edges of the nets in u_counter:")
    for net, n in sorted(design.toggle_count("rising")["u_counter"].items()):
        print(f"  {net:<10} {n}")

    graph = design.netlist_graph()
    print()
    print(f"netlist graph: {graph.number_of_nodes()} nodes, {graph.number_of_edges()} edges")
    for _, attrs in sorted(graph.nodes(data=True)):
        print(f"  {attrs['rtlid']:<40} {attrs.get('cell_type', '')}")


if __name__ == "__main__":
    main()
