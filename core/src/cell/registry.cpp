/*
 * Keeps the cell registrations in a lock-free list that each CellRegistrar pushes itself onto when
 * constructed, and on the first look-up builds from that list one hash table from every expanded
 * type name to its registration. The table is built once, so a registrar constructed after the
 * first look-up is not in it. Also holds the binary search shared by the name-sorted ConnectionMap
 * and ParameterMap.
 */
#include "kelmora/cell/registry.hpp"

#include <algorithm>
#include <atomic>
#include <functional>
#include <unordered_map>

namespace kelmora {

namespace {

// Constant-initialised, so it is valid before any registrar's constructor runs.
constinit std::atomic<const CellRegistrar*> g_head{nullptr};

// is_transparent together with std::equal_to<> lets find take a string_view without building a
// std::string.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

// The key set is the fixed list of registered names and look-ups never
// insert, so an unkeyed hash cannot be flooded from a netlist.
using CellRegistry = std::unordered_map<std::string, const CellRegistration*, NameHash, std::equal_to<>>;

CellRegistry build_cell_registry() {
    CellRegistry table;
    table.reserve(256);
    // The list runs newest first, so when two registrations expand to one name, insert_or_assign
    // keeps the one visited last, the earliest registered.
    for (const CellRegistrar* node = g_head.load(std::memory_order_acquire); node != nullptr; node = node->next())
        for (std::string& name : expand_type_names(node->registration()))
            table.insert_or_assign(std::move(name), &node->registration());
    return table;
}

const CellRegistry& cell_registry() {
    static const CellRegistry table = build_cell_registry();  // built once, on first use
    return table;
}

// entries must be sorted by name; among equal names the first is returned.
template <class Entry>
const Entry* find_sorted(std::span<const Entry> entries, std::string_view name) noexcept {
    auto it = std::lower_bound(entries.begin(), entries.end(), name,
                               [](const Entry& e, std::string_view n) { return e.name < n; });
    return it != entries.end() && it->name == name ? &*it : nullptr;
}

}  // namespace

const Connection* ConnectionMap::find(std::string_view name) const noexcept { return find_sorted(entries, name); }

const Parameter* ParameterMap::find(std::string_view name) const noexcept { return find_sorted(entries, name); }

namespace {
// Lock-free push: the list holds the most recently registered node first.
void register_cell_type(CellRegistrar* node, const CellRegistrar*& link) noexcept {
    const CellRegistrar* seen = g_head.load(std::memory_order_relaxed);
    do {
        // next_ is set before the node is published, so a reader that sees the node also sees its
        // link; a failed exchange refreshes seen and retries.
        link = seen;
    } while (!g_head.compare_exchange_weak(seen, node, std::memory_order_release, std::memory_order_relaxed));
}
}  // namespace

CellRegistrar::CellRegistrar(const CellRegistration& reg) noexcept : reg_(&reg) { register_cell_type(this, next_); }

const CellRegistrar* registration_list() noexcept { return g_head.load(std::memory_order_acquire); }

// names holds ';'-separated groups; a group "stem:a b" yields stem+a and stem+b, a group without a
// colon yields itself, and the suffix ends every name. Thus "AND:2 3;INV" with suffix "_x" gives
// AND2_x, AND3_x and INV_x, and doubled spaces add nothing.
std::vector<std::string> expand_type_names(const CellRegistration& reg) {
    std::vector<std::string> names;
    std::string_view rest = reg.names;
    while (!rest.empty()) {
        // min turns a missing ';' (npos) into the rest's length.
        const std::size_t end = std::min(rest.find(';'), rest.size());
        std::string_view group = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        const std::size_t colon = group.find(':');
        if (colon == std::string_view::npos) {
            names.push_back(std::string(group).append(reg.suffix));
            continue;
        }
        const std::string_view stem = group.substr(0, colon);
        std::string_view endings = group.substr(colon + 1);
        while (!endings.empty()) {
            const std::size_t sp = std::min(endings.find(' '), endings.size());
            if (sp > 0) names.push_back(std::string(stem).append(endings.substr(0, sp)).append(reg.suffix));
            endings.remove_prefix(std::min(sp + 1, endings.size()));
        }
    }
    return names;
}

const CellRegistration* find_registration(std::string_view type_name) {
    const CellRegistry& table = cell_registry();
    auto it = table.find(type_name);
    return it == table.end() ? nullptr : it->second;
}

CellConstructor find_constructor(std::string_view type_name) {
    const CellRegistration* reg = find_registration(type_name);
    return reg ? reg->constructor : nullptr;
}

}  // namespace kelmora
