/*
 * Look-ups for the cell constructors: an absent pin or required parameter, or a pin with no ids,
 * fails through fail_missing_key or fail_index, while optional parameters fall back to 0 and
 * absent digits to an empty view.
 */
#include "construct.hpp"

#include "kelmora/cell/build_cells.hpp"

namespace kelmora::construct {

void print_connections(const ConnectionMap& conns, DebugLines debug) {
    if (debug == DebugLines::Off) return;
    print_stdout("Parsing connections: " + connections_debug_form(conns) + "\n");
}

const Connection& pin(const ConnectionMap& conns, std::string_view name) {
    const Connection* c = conns.find(name);
    if (c == nullptr) fail_missing_key();
    return *c;
}

std::uint64_t first_net(const Connection& c) {
    // Reports index 0 against a length of 0.
    if (c.ids.empty()) fail_index(0, 0);
    return c.ids.front();
}

std::uint64_t required_param(const ParameterMap& params, std::string_view name) {
    const Parameter* p = params.find(name);
    if (p == nullptr) fail_missing_key();
    return p->value;
}

std::uint64_t optional_param(const ParameterMap& params, std::string_view name) {
    const Parameter* p = params.find(name);
    return p == nullptr ? 0 : p->value;
}

// Empty also for a parameter that is present but was given as a number or as non-binary text.
std::string_view param_bits(const ParameterMap& params, std::string_view name) {
    const Parameter* p = params.find(name);
    return p == nullptr ? std::string_view{} : p->bits;
}

}  // namespace kelmora::construct
