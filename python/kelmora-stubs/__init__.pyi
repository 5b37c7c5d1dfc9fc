"""Type stubs for the kelmora extension module.

The docstrings here are the module's own: the build compiles them into it,
so help() shows them (python/generate_module_texts.py).
"""

import os
from typing import Any, Literal, SupportsIndex, final, overload

import networkx
import numpy
import numpy.typing

__all__ = ["PortConfig", "Ports", "HardwareDesign"]

__version__: str

_Path = str | bytes | os.PathLike[str] | os.PathLike[bytes]
_Flag = bool | numpy.bool
_PortRenames = dict[str, str]
_CellMapping = dict[str, tuple[str, _PortRenames | None]]
_ToggleCategory = Literal["rising", "falling", "total"]

@final
class PortConfig:
    """Configuration of one port: array shape, element type, clock/reset role.

    A design checks it when it is built: the element type must be one that
    port access converts (bool, uint8 ... uint64, int8 ... int64, float16,
    float32) and hold the bits of one element; a clock or reset needs a
    polarity; a design has one clock and one reset port at most.
    """

    shape: tuple[int, int]
    """(1, n): the port's bits as n elements of equal width, least significant first."""
    dtype: Any
    """The element type, handed to numpy.zeros as it is (numpy.uint when None is given)."""
    clock: bool
    """The port is the clock that eval_clocked drives."""
    reset: bool
    """The port is the reset that eval_reset_clocked holds active."""
    polarity: int | None
    """Active level (0 or 1) of a clock or reset port."""

    def __new__(
        cls,
        shape: tuple[SupportsIndex, SupportsIndex] = ...,
        dtype: numpy.typing.DTypeLike | None = None,
        clock: _Flag = False,
        reset: _Flag = False,
        polarity: SupportsIndex | None = None,
    ) -> PortConfig: ...

@final
class Ports:
    """One attribute per port of the top module, each a 1-D NumPy array.

    Assigning to an input port copies the value into its array and writes
    its nets; reading an output port refreshes its array from the current
    net values and returns it (the same array object every time).
    """

    def __getattribute__(self, name: str, /) -> numpy.typing.NDArray[Any]: ...
    def __setattr__(self, name: str, value: numpy.typing.ArrayLike, /) -> None: ...

@final
class HardwareDesign:
    """A design built from a Yosys JSON netlist and a topological-order file.

    netlist_path and torder_path are the two files Yosys writes (flows/synth
    makes both). config maps port names to their PortConfig; a port without
    an entry is one numpy.uint element, and a key that names no port warns.
    hierarchy_separator splits cell and net names into scopes, top_module
    picks the top module (else the one marked top), and cell_mapping maps
    your own cell types, with optional pin renames, onto supported ones:
    {"MYAND": ("$_AND_", {"I0": "A", "I1": "B", "O": "Y"})}.

    Attributes: ports, the Ports object with one array per port; modules,
    one text per hierarchical scope, parts joined with "." ("" is the top).

    Errors keep their short messages; their notes, shown under them in the
    traceback, name the file, module, cell, pin or port and what fixes the
    mistake. An order file that lists none of the top module's cells warns.
    """

    ports: Ports
    modules: list[str]

    def __new__(
        cls,
        netlist_path: _Path,
        torder_path: _Path,
        config: dict[str, PortConfig],
        hierarchy_separator: str | None = None,
        top_module: str | None = None,
        cell_mapping: _CellMapping | None = None,
    ) -> HardwareDesign: ...
    def reset(self) -> None:
        """Clear every net, counter and forced net, and re-arm the flip-flops.

        Nothing is evaluated, and the ports' arrays keep their contents; it
        is not the design's reset input (see eval_reset_clocked).
        """
    def eval(self) -> None:
        """Settle the combinational logic: passes over the cells until no net changes."""
    def eval_clocked(self, cycles: SupportsIndex | None = None) -> None:
        """Run clock cycles (one when cycles is None).

        A cycle: settle, drive the clock to its active level, settle, drive
        it back, settle. Raises RuntimeError when no clock is configured.
        """
    def eval_reset_clocked(self, cycles: SupportsIndex | None = None) -> None:
        """Run clock cycles (one when cycles is None) with the reset held active.

        Asserts the reset, runs eval_clocked, releases the reset and settles.
        Raises RuntimeError when no reset or no clock is configured.
        """
    def stick_signal(self, net: SupportsIndex, val: SupportsIndex) -> None:
        """Force a net (by its id in the netlist) to val, 0 or 1, until unstick_signal or reset."""
    def unstick_signal(self, net: SupportsIndex) -> None:
        """Release a net forced by stick_signal; it keeps its value until written."""
    def is_port_input(self, name: str) -> bool:
        """True for an input port of the top module, False for an output port."""
    # by_net=True: {scope: {net leaf: count}}; by_net=False: {scope: total}.
    @overload
    def toggle_count(
        self, category: _ToggleCategory = "total", by_net: Literal[True] = True
    ) -> dict[str, dict[str, int]]:
        """Toggle counts since construction or the last reset, per hierarchical scope.

        category: "rising", "falling" or "total" (both). by_net=True gives
        {scope: {net: count}}, by_net=False {scope: total}. Every change of a
        named net counts, the passing ones while a design settles included.
        """
    @overload
    def toggle_count(self, category: _ToggleCategory, by_net: Literal[False]) -> dict[str, int]: ...
    @overload
    def toggle_count(self, *, by_net: Literal[False]) -> dict[str, int]: ...
    @overload
    def toggle_count(
        self, category: _ToggleCategory = "total", by_net: _Flag = True
    ) -> dict[str, dict[str, int]] | dict[str, int]: ...
    def netlist(self) -> dict[str, Any]:
        """The flattened netlist as a dict in Yosys' JSON layout."""
    def netlist_graph(self) -> networkx.DiGraph[int]:
        """The netlist as a networkx.DiGraph: cells plus "$input"/"$output" nodes, an edge per net."""
