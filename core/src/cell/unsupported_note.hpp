// The note of "Unsupported cell `{}`": why a netlist holds the cell type and
// what would map it onto the types kelmora simulates.
#pragma once

#include <string>
#include <string_view>

#include "kelmora/netlist/flatten.hpp"

namespace kelmora {

// `type` is what the cell `cell` of the top module became (its own
// `source_type`, or the target of a cell_mapping).
std::string unsupported_cell_note(const FlatNetlist& flat, std::string_view cell, std::string_view source_type,
                                  std::string_view type);

}  // namespace kelmora
