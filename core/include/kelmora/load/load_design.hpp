// Loading a design: from the netlist's and the order file's texts to an
// assembled Design, every step of construction that needs no Python.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kelmora/cancel_hook.hpp"
#include "kelmora/cell/build_cells.hpp"
#include "kelmora/errors.hpp"
#include "kelmora/kernel/design.hpp"
#include "kelmora/load/host_memory.hpp"

namespace kelmora {

struct LoadOptions {
    std::optional<std::string> top_module;
    std::optional<std::string> hierarchy_separator;
    const CellMappingMap* cell_mapping = nullptr;  // borrowed for the call
    // The debug lines of cell building; read_debug_env() gives the
    // environment's setting, read before the load so that one load is all
    // on or all off.
    DebugLines debug = DebugLines::Off;
    // The memory the net store is measured against (it may take half), asked
    // for when the store is about to be made.
    std::uint64_t (*available_memory)() = &available_memory_bytes;
    // Polled between the steps; a cancelled load ends with
    // DesignError::Interrupted.
    CancelHook cancel;
};

// The order file's text, or why it could not be had (the reader's text).
// Called once, after the netlist has been parsed.
using OrderReader = std::function<std::expected<std::string, std::string>()>;

// In this order: the netlist parsed (DesignError::Netlist), the order file
// read (Read) and checked to be UTF-8 (InvalidUtf8) and turned into the
// module cell order, flattening and cell building (their own errors), the
// net store (NetStore when it cannot be made; one net up to the highest
// id of a named net), the port map (an inout port fails) and assembly. The
// first failure ends the load. Missing pins, a net store of one net and the
// like throw InternalFailure, as the steps themselves do; what was printed
// on the way (debug output, ignored parameters) stays printed.
Result<Design> load_design(std::string json_text, const OrderReader& read_order, const LoadOptions& options = {});
// The same with the netlist's text held by the caller, who frees it when
// `parsed` is called (once, right after parsing), so that the text is not
// held while the design is built.
Result<Design> load_design(std::string_view json_text, const std::function<void()>& parsed,
                           const OrderReader& read_order, const LoadOptions& options = {});

inline Result<Design> load_design(std::string json_text, std::string order_text, const LoadOptions& options = {}) {
    return load_design(
        std::move(json_text), [&]() -> std::expected<std::string, std::string> { return std::move(order_text); },
        options);
}

}  // namespace kelmora
