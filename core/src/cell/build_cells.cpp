#include "kelmora/cell/build_cells.hpp"

#include <algorithm>
#include <variant>

#include "construct.hpp"
#include "kelmora/fmt.hpp"
#include "kelmora/cell/registry.hpp"

namespace kelmora {

std::string_view binary_digits(const AttributeVal& value) {
    const auto* text = std::get_if<std::string>(&value);
    if (text == nullptr) return {};
    std::string_view d = *text;
    if (!d.empty() && d.front() == '+') d.remove_prefix(1);
    if (d.empty() || d.find_first_not_of("01") != std::string_view::npos) return {};
    return d;
}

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
    struct Span {
        std::string_view name;
        std::size_t offset, size;
    };
    std::vector<std::uint64_t> ids;
    std::vector<Span> spans;
    std::vector<Connection> conns;
    std::vector<Connection> renamed;
    std::vector<Parameter> params;
    std::string key;
};

constexpr auto by_name = [](const auto& a, const auto& b) { return a.name < b.name; };

// The connections as net ids, in port-name order; an "x" or "z" bit fails.
std::optional<PortError> convert_connections(const Cell& cell, Scratch& s) {
    s.ids.clear();
    s.spans.clear();
    for (const auto& [port, bits] : cell.connections) {
        const std::size_t start = s.ids.size();
        if (auto e = append_net_ids(bits, s.ids)) return e;
        s.spans.push_back({port, start, s.ids.size() - start});
    }
    std::sort(s.spans.begin(), s.spans.end(), by_name);  // names are unique in the netlist map
    s.conns.clear();
    for (const auto& sp : s.spans)
        s.conns.push_back({sp.name, std::span<const std::uint64_t>(s.ids.data() + sp.offset, sp.size)});
    return std::nullopt;
}

// Readable parameters in name order; the others are reported and left out.
void convert_parameters(const Cell& cell, Scratch& s) {
    s.params.clear();
    for (const auto& [name, value] : cell.parameters) {
        if (auto v = parse_parameter(value))
            s.params.push_back({name, *v, binary_digits(value)});
        else
            print_stdout(fmt("Ignoring parameter `{}={}`\n", name, attribute_debug_form(value)));
    }
    std::sort(s.params.begin(), s.params.end(), by_name);
}

// Every connected port must have a new name; of several ports renamed onto
// one name the last in source order (the greatest source name) wins.
void rename_ports(const std::unordered_map<std::string, std::string>& renames, Scratch& s) {
    s.renamed.clear();
    for (const Connection& c : s.conns) {
        s.key.assign(c.name);
        auto it = renames.find(s.key);
        if (it == renames.end()) fail_missing_key();
        s.renamed.push_back({it->second, c.ids});
    }
    std::stable_sort(s.renamed.begin(), s.renamed.end(), by_name);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < s.renamed.size(); ++i) {
        if (i + 1 < s.renamed.size() && s.renamed[i + 1].name == s.renamed[i].name) continue;
        s.renamed[kept++] = s.renamed[i];
    }
    s.renamed.resize(kept);
}

}  // namespace

Result<CellArray> build_cells(const FlatNetlist& flat, const CellMappingMap* cell_mapping) {
    CellArray out;
    out.cells.reserve(flat.cell_order.size());
    Scratch s;
    // Backwards, so the array holds the cells in the reverse of cell_order.
    for (std::size_t i = flat.cell_order.size(); i-- > 0;) {
        const HierName& name = flat.cell_order[i];
        const Cell* cell = find_flat_cell(flat, name);
        if (cell == nullptr) return std::unexpected(DesignError::named(DesignError::Kind::MissingCell, name.to_string()));
        if (auto err = convert_connections(*cell, s)) return std::unexpected(DesignError::port(std::move(*err)));
        convert_parameters(*cell, s);
        if (debug_enabled()) print_stdout(fmt("Parsing cell `{}`\n", cell->type));

        std::string_view type = cell->type;
        ConnectionMap conns{s.conns};
        if (cell_mapping != nullptr) {
            if (auto it = cell_mapping->find(cell->type); it != cell_mapping->end()) {
                type = it->second.target_type;
                if (it->second.port_renames) {
                    rename_ports(*it->second.port_renames, s);
                    conns = ConnectionMap{s.renamed};
                }
            }
        }
        const CellConstructor construct = find_constructor(type);
        if (construct == nullptr)
            return std::unexpected(DesignError::cell(CellError{CellError::Kind::Unsupported, std::string(type)}));
        out.cells.push_back(construct(conns, ParameterMap{s.params}, out));
    }
    return out;
}

}  // namespace kelmora
