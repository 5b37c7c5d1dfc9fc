"""Type stubs for the kelmora extension module."""

import os
from typing import Any, Literal, overload

import networkx
import numpy
import numpy.typing

__all__ = ["PortConfig", "Ports", "HardwareDesign"]

_Path = str | bytes | os.PathLike[str] | os.PathLike[bytes]
_PortRenames = dict[str, str]
_CellMapping = dict[str, tuple[str, _PortRenames | None]]
_ToggleCategory = Literal["rising", "falling", "total"]

class PortConfig:
    """Configuration of one port: array shape, element type, clock/reset role."""

    shape: tuple[int, int]
    dtype: Any
    clock: bool
    reset: bool
    polarity: int | None

    def __new__(
        cls,
        shape: tuple[int, int] = ...,
        dtype: Any = None,
        clock: bool | numpy.bool_ = False,
        reset: bool | numpy.bool_ = False,
        polarity: int | None = None,
    ) -> PortConfig: ...

class Ports:
    """One attribute per port of the top module, each a 1-D NumPy array.

    Assigning to an input port writes its nets; reading an output port
    refreshes its array from the current net values.
    """

    def __getattr__(self, name: str) -> numpy.ndarray[Any, Any]: ...
    def __setattr__(self, name: str, value: numpy.typing.ArrayLike) -> None: ...

class HardwareDesign:
    """A design built from a Yosys JSON netlist and a topological-order file."""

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
    def reset(self) -> None: ...
    def eval(self) -> None: ...
    def eval_clocked(self, cycles: int | None = None) -> None: ...
    def eval_reset_clocked(self, cycles: int | None = None) -> None: ...
    def stick_signal(self, net: int, val: int) -> None: ...
    def unstick_signal(self, net: int) -> None: ...
    def is_port_input(self, name: str) -> bool: ...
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
        self, category: _ToggleCategory = "total", by_net: bool | numpy.bool_ = True
    ) -> dict[str, dict[str, int]] | dict[str, int]: ...
    def netlist(self) -> dict[str, Any]: ...
    def netlist_graph(self) -> networkx.DiGraph[int]: ...
