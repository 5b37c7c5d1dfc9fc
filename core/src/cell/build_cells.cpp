/*
 * Turns a flattened netlist into a CellArray of simulation cells, one cell at a time from the back
 * of cell_order. Each cell's connections become net ids and its parameters numbers, held in one
 * Scratch whose buffers are cleared and refilled per cell. An optional cell mapping then gives a
 * target type and maybe pin renames, checked against the target kind's pins, before the
 * constructor registered for the type receives name-sorted connection and parameter maps. Any
 * error ends the whole build with no partial array, and the cancel hook is polled once every 16384
 * cells.
 */
#include "kelmora/cell/build_cells.hpp"

#include <algorithm>
#include <variant>

#include "construct.hpp"
#include "kelmora/cell/registry.hpp"
#include "kelmora/fmt.hpp"
#include "kelmora/netlist/diagnosis.hpp"
#include "unsupported_note.hpp"

namespace kelmora {

// Text made only of 0s and 1s after at most one leading '+' yields its digits, so "+0101" gives
// "0101"; numbers, empty text, a lone "+" and text with any other character give an empty view,
// which points into value's own string.
std::string_view binary_digits(const AttributeVal& value) {
    const auto* text = std::get_if<std::string>(&value);
    if (text == nullptr) return {};
    std::string_view d = *text;
    if (!d.empty() && d.front() == '+') d.remove_prefix(1);
    if (d.empty() || d.find_first_not_of("01") != std::string_view::npos) return {};
    return d;
}

// Numbers pass through and empty text reads as 0; binary text that read_binary_u64 gives no value
// for becomes UINT64_MAX, and any other text is nullopt, which convert_parameters reports and
// drops.
std::optional<std::uint64_t> parse_parameter(const AttributeVal& value) {
    if (const auto* n = std::get_if<std::uint64_t>(&value)) return *n;
    const std::string& text = std::get<std::string>(value);
    if (text.empty()) return 0;
    if (auto v = read_binary_u64(text)) return v;
    if (!binary_digits(value).empty()) return UINT64_MAX;
    return std::nullopt;
}

namespace {

// Buffers reused from cell to cell, so a design of many cells allocates only
// while they grow.
struct Scratch {
    // A port's run in ids, kept as offset and size because ids may reallocate while later ports
    // append.
    struct Span {
        std::string_view name;
        std::size_t offset, size;
    };
    // Every net id of the current cell, port after port.
    std::vector<std::uint64_t> ids;
    std::vector<Span> spans;
    // Spans into ids sorted by port name; the default connection map of the cell.
    std::vector<Connection> conns;
    // The same spans under their renamed pins, sorted by new name.
    std::vector<Connection> renamed;
    std::vector<std::pair<std::string_view, std::string_view>> sources;  // new name, old name
    std::vector<Parameter> params;
    // A std::string reused for looking up renames, whose map takes only std::string keys.
    std::string key;
};

// Serves Span, Connection and Parameter alike; the name order it sorts into is the one
// find_sorted's binary search expects.
constexpr auto by_name = [](const auto& a, const auto& b) { return a.name < b.name; };

DesignError mapping_error(std::string_view type, const std::string& detail) {
    return DesignError::named(DesignError::Kind::CellMapping, fmt("cell_mapping of `{}`: {}", type, detail));
}

// The connections as net ids, in port-name order; an "x" or "z" bit fails,
// with a note naming the cell and the pin.
std::optional<DesignError> convert_connections(const Cell& cell, const HierName& name, Scratch& s) {
    s.ids.clear();
    s.spans.clear();
    for (const auto& [port, bits] : cell.connections) {
        const std::size_t start = s.ids.size();
        // On failure ids may keep part of this port, which the next call clears.
        if (auto e = append_net_ids(bits, s.ids))
            return DesignError::port(std::move(*e))
                .note(undefined_bit_note(bits,
                                         fmt("pin `{}` of the cell `{}` (`{}`)", port, name.to_string(), cell.type)));
        s.spans.push_back({port, start, s.ids.size() - start});
    }
    std::sort(s.spans.begin(), s.spans.end(), by_name);  // names are unique in the netlist map
    s.conns.clear();
    // Spans are built only once every port is appended, so ids.data() no longer moves.
    for (const auto& sp : s.spans)
        s.conns.push_back({sp.name, std::span<const std::uint64_t>(s.ids.data() + sp.offset, sp.size)});
    return std::nullopt;
}

// Readable parameters in name order; the others are reported and left out.
void convert_parameters(const Cell& cell, Scratch& s) {
    s.params.clear();
    for (const auto& [name, value] : cell.parameters) {
        // The digit view is kept next to the number so a reset value can use more than 64 binary
        // digits.
        if (auto v = parse_parameter(value))
            s.params.push_back({name, *v, binary_digits(value)});
        else
            print_stdout(fmt("Ignoring parameter `{}={}`\n", name, attribute_debug_form(value)));
    }
    // ParameterMap::find binary-searches, so the parameters must be in name order.
    std::sort(s.params.begin(), s.params.end(), by_name);
}

// Every connected pin must have a new name, and no two pins the same one.
std::optional<DesignError> rename_ports(std::string_view type,
                                        const std::unordered_map<std::string, std::string>& renames, Scratch& s) {
    s.renamed.clear();
    s.sources.clear();
    for (const Connection& c : s.conns) {
        s.key.assign(c.name);
        auto it = renames.find(s.key);
        // With the pins in name order, the first unmapped pin by name is the one reported.
        if (it == renames.end()) return mapping_error(type, fmt("the renames have no entry for its pin `{}`", c.name));
        s.sources.push_back({it->second, c.name});
        s.renamed.push_back({it->second, c.ids});
    }
    // Sorting pairs by new name, then old name, makes duplicates neighbours: A→X and B→X report
    // pins `A` and `B` both renamed to `X`.
    std::sort(s.sources.begin(), s.sources.end());
    for (std::size_t i = 1; i < s.sources.size(); ++i) {
        if (s.sources[i].first == s.sources[i - 1].first)
            return mapping_error(type, fmt("pins `{}` and `{}` are both renamed to `{}`", s.sources[i - 1].second,
                                           s.sources[i].second, s.sources[i].first));
    }
    std::sort(s.renamed.begin(), s.renamed.end(), by_name);
    return std::nullopt;
}

// A mapped cell must bring every pin its target kind looks up, and a rename
// must name one of them (the target would drop the connection silently).
std::optional<DesignError> check_target_pins(std::string_view type, std::string_view target, const ConnectionMap& conns,
                                             const Scratch* renamed) {
    const CellRegistration* reg = find_registration(target);
    // An unknown target passes here and fails later at find_constructor with the unsupported-cell
    // note.
    if (reg == nullptr) return std::nullopt;  // reported as an unsupported cell
    const CellKind& kind = cell_kind(reg->tag);
    auto has_pin = [&](std::string_view pin) {
        for (std::size_t k = 0; k < kind.pin_count(); ++k)
            if (kind.pin_name(k) == pin) return true;
        return false;
    };
    // Rename targets are checked only when renames are in use; conns is then the renamed map.
    if (renamed != nullptr) {
        for (const auto& [to, from] : renamed->sources)
            if (!has_pin(to))
                return mapping_error(type,
                                     fmt("pin `{}` is renamed to `{}`, which `{}` does not have", from, to, target));
    }
    for (std::size_t k = 0; k < kind.pin_count(); ++k) {
        const std::string_view pin = kind.pin_name(k);
        // An optional Y may be absent; the gate constructor then drives it from net 0.
        if (pin == "Y" && kind.y_optional()) continue;
        if (conns.find(pin) == nullptr)
            return mapping_error(type, fmt("`{}` needs a pin `{}`, and none is mapped onto it", target, pin));
    }
    return std::nullopt;
}

}  // namespace

Result<CellArray> build_cells(const FlatNetlist& flat, const CellMappingMap* cell_mapping, DebugLines debug,
                              const CancelHook& cancel) {
    CellArray out;
    out.cells.reserve(flat.cell_order.size());
    Scratch s;
    constexpr std::size_t kPollEvery = 16384;
    std::size_t until_poll = kPollEvery;
    // Backwards, so the array holds the cells in the reverse of cell_order.
    for (std::size_t i = flat.cell_order.size(); i-- > 0;) {
        // The first poll comes after 16384 cells, then every 16384 more.
        if (--until_poll == 0) {
            until_poll = kPollEvery;
            if (cancel.cancelled()) return std::unexpected(DesignError::simple(DesignError::Kind::Interrupted));
        }
        const HierName& name = flat.cell_order[i];
        const Cell* cell = find_flat_cell(flat, name);
        if (cell == nullptr)
            return std::unexpected(DesignError::named(DesignError::Kind::MissingCell, name.to_string()));
        if (auto err = convert_connections(*cell, name, s)) return std::unexpected(std::move(*err));
        convert_parameters(*cell, s);
        if (debug == DebugLines::On) print_stdout(fmt("Parsing cell `{}`\n", cell->type));

        std::string_view type = cell->type;
        ConnectionMap conns{s.conns};
        if (cell_mapping != nullptr) {
            // The mapping is keyed by the cell's own type, never by a target type, so mappings do
            // not chain.
            if (auto it = cell_mapping->find(cell->type); it != cell_mapping->end()) {
                type = it->second.target_type;
                const bool renames = it->second.port_renames.has_value();
                if (renames) {
                    if (auto err = rename_ports(cell->type, *it->second.port_renames, s)) return std::unexpected(*err);
                    conns = ConnectionMap{s.renamed};
                }
                // Scratch is passed only when rename_ports has filled its sources.
                if (auto err = check_target_pins(cell->type, type, conns, renames ? &s : nullptr))
                    return std::unexpected(*err);
            }
        }
        // The constructor is chosen by the target type when mapped, else by the cell's own type.
        const CellConstructor construct = find_constructor(type);
        if (construct == nullptr)
            return std::unexpected(DesignError::cell(CellError{CellError::Kind::Unsupported, std::string(type)})
                                       .note(unsupported_cell_note(flat, name.to_string(), cell->type, type)));
        // The constructor may append pin lists to out, which is why out is passed alongside the
        // maps.
        out.cells.push_back(construct(conns, ParameterMap{s.params}, out, debug));
    }
    return out;
}

}  // namespace kelmora
