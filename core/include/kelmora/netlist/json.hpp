// Reading and writing the JSON netlist file.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "kelmora/cancel_hook.hpp"
#include "kelmora/errors.hpp"
#include "kelmora/netlist/netlist.hpp"

namespace kelmora {

// The file's whole contents in; the records or the first failure out.
std::expected<Netlist, JsonError> read_netlist(std::string_view bytes);
// The same, polling the hook every few thousand records and bits: nullopt
// when it said stop.
std::optional<std::expected<Netlist, JsonError>> read_netlist(std::string_view bytes, const CancelHook& cancel);

// One compact JSON object, every record in object form with all its fields.
std::string write_netlist_json(const Netlist& netlist);

// Appends s as a JSON string literal with the writer's escapes.
void write_json_string(std::string& out, std::string_view s);

}  // namespace kelmora
