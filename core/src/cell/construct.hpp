// Pin and parameter look-ups shared by the cell constructors.
#pragma once

#include <cstdint>
#include <string_view>

#include "kelmora/cell/cells.hpp"
#include "kelmora/cell/registry.hpp"

namespace kelmora {
namespace construct {

// Writes "Parsing connections: {map}\n" when debugging is on.
void print_connections(const ConnectionMap& conns, DebugLines debug);

// An absent pin fails with "no entry found for key".
const Connection& pin(const ConnectionMap& conns, std::string_view name);

// The first id of a connection; an empty one fails with the bounds text.
std::uint64_t first_net(const Connection& c);

inline std::uint64_t single_net(const ConnectionMap& conns, std::string_view name) {
    return first_net(pin(conns, name));
}

inline PinList word_pin(const ConnectionMap& conns, std::string_view name, CellArray& out) {
    return out.add_list(pin(conns, name).ids);
}

std::uint64_t required_param(const ParameterMap& params, std::string_view name);
std::uint64_t optional_param(const ParameterMap& params, std::string_view name);  // absent: 0
std::string_view param_bits(const ParameterMap& params, std::string_view name);   // Parameter::bits; absent: empty

constexpr std::uint8_t flag(std::uint64_t value) { return value != 0 ? 1 : 0; }

}  // namespace construct
}  // namespace kelmora
