"""Type stubs for the kelmora extension module."""

import os
from typing import Any, Literal, SupportsIndex, final, overload

import networkx
import numpy
import numpy.typing

__all__ = ["PortConfig", "Ports", "HardwareDesign"]

_Path = str | bytes | os.PathLike[str] | os.PathLike[bytes]
_Flag = bool | numpy.bool
_PortRenames = dict[str, str]
_CellMapping = dict[str, tuple[str, _PortRenames | None]]
_ToggleCategory = Literal["rising", "falling", "total"]

@final
class PortConfig:
    """Configuration of one port: array shape, element type, clock/reset role."""

    # (1, n): n array elements of equal width; the first number must be 1.
    shape: tuple[int, int]
    # Handed to numpy.zeros as is; numpy.uint when None is given to the constructor.
    dtype: Any
    clock: bool
    reset: bool
    # Active level (0 or 1) of a clock or reset port.
    polarity: int | None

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
    """A design built from a Yosys JSON netlist and a topological-order file."""

    ports: Ports
    # One text per hierarchical scope, parts joined with "."; "" is the top level.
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
    def reset(self) -> None: ...
    def eval(self) -> None: ...
    def eval_clocked(self, cycles: SupportsIndex | None = None) -> None: ...
    def eval_reset_clocked(self, cycles: SupportsIndex | None = None) -> None: ...
    def stick_signal(self, net: SupportsIndex, val: SupportsIndex) -> None: ...
    def unstick_signal(self, net: SupportsIndex) -> None: ...
    def is_port_input(self, name: str) -> bool: ...
    # by_net=True: {scope: {net leaf: count}}; by_net=False: {scope: total}.
    @overload
    def toggle_count(
        self, category: _ToggleCategory = "total", by_net: Literal[True] = True
    ) -> dict[str, dict[str, int]]: ...
    @overload
    def toggle_count(self, category: _ToggleCategory, by_net: Literal[False]) -> dict[str, int]: ...
    @overload
    def toggle_count(self, *, by_net: Literal[False]) -> dict[str, int]: ...
    @overload
    def toggle_count(
        self, category: _ToggleCategory = "total", by_net: _Flag = True
    ) -> dict[str, dict[str, int]] | dict[str, int]: ...
    def netlist(self) -> dict[str, Any]: ...
    def netlist_graph(self) -> networkx.DiGraph[int]: ...
