// The topological-order file: "module <name>" and "cell <name>" lines.
#pragma once

#include <string_view>

#include "kelmora/netlist/flatten.hpp"

namespace kelmora {

// Never fails: lines it does not understand are ignored. A module named
// again starts its list afresh; the module name is the text after the
// first "$" of the rest when it has one. A byte-order mark at the start of
// the text is skipped.
ModuleCellOrder read_cell_order(std::string_view text);

}  // namespace kelmora
