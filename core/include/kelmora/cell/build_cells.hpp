// Turning the flattened top module's cells into simulation cells.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>

#include "kelmora/cell/cells.hpp"
#include "kelmora/cell/registry.hpp"
#include "kelmora/errors.hpp"
#include "kelmora/netlist/flatten.hpp"

namespace kelmora {

struct CellMapping {
    std::string target_type;
    std::optional<std::unordered_map<std::string, std::string>> port_renames;
};
using CellMappingMap = std::unordered_map<std::string, CellMapping>;

// One SimCell per entry of flat.cell_order, in the reverse of that order.
// Writes "Ignoring parameter", and with `debug` on the debug lines, to stdout.
// A mapped cell whose pins do not fit (a connected pin without a rename, two
// pins renamed onto one, a rename to a pin the target lacks, a pin the
// target needs and does not get) is a DesignError::CellMapping; missing pins
// and the like of other cells throw InternalFailure. The hook is polled
// every few thousand cells; stopping gives DesignError::Interrupted.
Result<CellArray> build_cells(const FlatNetlist& flat, const CellMappingMap* cell_mapping, DebugLines debug,
                              const CancelHook& cancel = {});

// On when KELMORA_DEBUG is set to valid UTF-8 (any value, the empty one
// too). Reads the environment: call it where nothing can write the
// environment at the same time (the binding holds the interpreter lock).
DebugLines read_debug_env();

// Writes text to stdout and flushes; a failed write throws InternalFailure
// "failed printing to stdout: <system text>".
void print_stdout(std::string_view text);

}  // namespace kelmora
