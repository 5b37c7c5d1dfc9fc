// Look-ups of nets and ports by name, and toggle counts grouped by scope.
#include <string>

#include "kelmora/kernel/design.hpp"

namespace kelmora {

namespace {

// Returns null when the port is missing; callers turn that into a MissingPort error.
const PortInfo* find_port(const Design& d, std::string_view name) {
    // PortMap is keyed by std::string without transparent hashing.
    const auto it = d.port_map.find(std::string(name));
    return it == d.port_map.end() ? nullptr : &it->second;
}

DesignError missing_port(std::string_view name) {
    return DesignError::named(DesignError::Kind::MissingPort, std::string(name));
}

}  // namespace

// An empty map returns null at once, skipping the string copy the lookup needs.
const NetIds* net_ids_of(const Design& d, std::string_view name) {
    if (d.flat.named_nets.empty()) return nullptr;
    const auto it = d.flat.named_nets.find(std::string(name));
    return it == d.flat.named_nets.end() ? nullptr : &it->second;
}

Result<Shape> port_shape(const Design& d, std::string_view name) {
    const PortInfo* p = find_port(d, name);
    if (!p) return std::unexpected(missing_port(name));
    return Shape{p->rows, p->cols};
}

// Only reshapes a port: the element count must stay the same, so a 2x3 port accepts 3x2 or 6x1 but
// rejects 4x2, and the entry is left unchanged on rejection.
Result<void> set_port_shape(Design& d, std::string_view name, Shape shape) {
    const auto it = d.port_map.find(std::string(name));
    if (it == d.port_map.end()) return std::unexpected(missing_port(name));
    PortInfo& p = it->second;
    // Products wrap modulo 2^64, as unsigned multiplication does.
    if (shape[0] * shape[1] != p.rows * p.cols)
        return std::unexpected(DesignError::port(PortError::Shape(shape, {p.rows, p.cols})));
    p.rows = shape[0];
    p.cols = shape[1];
    return {};
}

Result<bool> port_is_output(const Design& d, std::string_view name) {
    const PortInfo* p = find_port(d, name);
    if (!p) return std::unexpected(missing_port(name));
    return p->is_output;
}

// Needs both the port entry and its named net list; if either is missing, MissingPort is reported.
// The result holds one byte per net, in net list order.
Result<std::pair<std::vector<std::uint8_t>, Shape>> read_port(const Design& d, std::string_view name) {
    const PortInfo* p = find_port(d, name);
    const NetIds* ids = p ? net_ids_of(d, name) : nullptr;
    if (!p || !ids) return std::unexpected(missing_port(name));
    std::vector<std::uint8_t> bits;
    bits.reserve(ids->size());
    for (std::uint64_t id : *ids) bits.push_back(get_net(d.signals, id));
    return std::pair{std::move(bits), Shape{p->rows, p->cols}};
}

// Reads total toggles unless Rising or Falling is asked for, and sums the chosen counter over each
// hierarchical name's nets into out[scope][leaf].
GroupedToggles group_toggles(const Design& d, ToggleCategory category) {
    auto reader = &total_toggles;
    if (category == ToggleCategory::Rising) reader = &rising_toggles;
    if (category == ToggleCategory::Falling) reader = &falling_toggles;
    GroupedToggles out;
    for (const auto& [name, ids] : d.flat.hier_nets) {
        std::uint64_t sum = 0;
        for (std::uint64_t id : ids) sum += reader(d.signals, id);  // wraps modulo 2^64
        out[name.scope][name.leaf] = sum;
    }
    return out;
}

}  // namespace kelmora
