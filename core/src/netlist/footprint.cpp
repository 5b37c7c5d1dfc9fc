// What the netlist records hold on the heap, for a design's memory footprint.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "kelmora/heap_bytes.hpp"
#include "kelmora/netlist/flatten.hpp"
#include "kelmora/netlist/netlist.hpp"

namespace kelmora {

namespace {

using heap::text;
using heap::vec;

// Only string attribute values own heap text; numeric ones count zero.
std::uint64_t value(const AttributeVal& v) {
    const auto* s = std::get_if<std::string>(&v);
    return s ? text(*s) : 0;
}
std::uint64_t value(const std::vector<BitVal>& bits) { return vec(bits); }
// A direction is a plain enumerator and owns nothing on the heap.
std::uint64_t value(PortDirection) { return 0; }
std::uint64_t value(const Port& p) { return vec(p.bits); }
// Declared ahead so the Cell and Module overloads can call map before its definition.
template <class V>
std::uint64_t map(const NameMap<V>& m);
std::uint64_t value(const Cell& c) {
    return text(c.type) + map(c.parameters) + map(c.attributes) + map(c.port_directions) + map(c.connections);
}
std::uint64_t value(const Memory& m) { return map(m.attributes); }
std::uint64_t value(const Netname& n) { return vec(n.bits) + map(n.attributes); }
std::uint64_t value(const Module& m) {
    return map(m.attributes) + map(m.parameter_default_values) + map(m.ports) + map(m.cells) + map(m.memories) +
           map(m.netnames);
}

template <class V>
std::uint64_t map(const NameMap<V>& m) {
    // The map's own storage first, then each key's text and each value's heap, found recursively
    // through the value overloads.
    std::uint64_t bytes = m.block_bytes();
    for (const auto& [key, v] : m) bytes += text(key) + value(v);
    return bytes;
}

std::uint64_t scope(const ScopePath& p) {
    std::uint64_t bytes = vec(p);
    for (const std::string& s : p) bytes += text(s);
    return bytes;
}

// A name owns its scope's vector and part strings plus the leaf text.
std::uint64_t name(const HierName& n) { return scope(n.scope) + text(n.leaf); }

}  // namespace

std::uint64_t heap_bytes(const Netlist& netlist) { return text(netlist.creator) + map(netlist.modules); }

std::uint64_t heap_bytes(const FlatNetlist& flat) {
    // Each container is counted through heap::vec or heap::table. The loops that follow then add
    // the strings and vectors its elements own.
    std::uint64_t bytes = text(flat.top_name) + heap_bytes(flat.parsed_netlist) + vec(flat.cell_order);
    for (const HierName& n : flat.cell_order) bytes += name(n);
    bytes += heap::table(flat.scopes);
    for (const ScopePath& p : flat.scopes) bytes += scope(p);
    bytes += heap::table(flat.hier_nets);
    for (const auto& [n, ids] : flat.hier_nets) bytes += name(n) + vec(ids);
    bytes += heap::table(flat.named_nets);
    for (const auto& [n, ids] : flat.named_nets) bytes += text(n) + vec(ids);
    return bytes;
}

}  // namespace kelmora
