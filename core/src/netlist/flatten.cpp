/*
 * Flattens a parsed netlist around one top module. It picks the top module, reorders its cells by
 * a topological list, names each cell and net by a scope path plus leaf, and converts each net's
 * bits to numeric net ids. flatten_netlist takes the netlist by value and rewrites the top
 * module's cell and netname maps under the joined names. It then stores the netlist in a
 * FlatNetlist with the cell order, the scopes and two net lookups, one by HierName and one by
 * joined string. A cancel hook is polled every kPollEvery cells or nets. A missing top module or
 * an undefined bit ends the call with a DesignError carrying notes.
 */
#include "kelmora/netlist/flatten.hpp"

#include <algorithm>
#include <utility>

#include "kelmora/fmt.hpp"
#include "kelmora/netlist/diagnosis.hpp"

namespace kelmora {

namespace {

// Cells of this type only record a scope: they are left out of the flattened cell map and feed
// flat.scopes instead.
constexpr std::string_view kScopeInfo = "$scopeinfo";
// Cells or nets between two polls of the cancel hook.
constexpr std::uint32_t kPollEvery = 16384;

// Plain left-to-right split keeping empty pieces. The empty separator
// matches at every character boundary, so "ab" gives "", "a", "b", "".
std::vector<std::string> split_plain(std::string_view s, std::string_view sep) {
    std::vector<std::string> out;
    if (sep.empty()) {
        // One piece per UTF-8 character, plus the leading and trailing empty piece.
        out.reserve(s.size() + 2);
        out.emplace_back();
        std::size_t i = 0;
        while (i < s.size()) {
            // Continuation bytes (10xxxxxx) are folded into the current piece, so a multibyte
            // character is never split; "é" is one two-byte piece.
            std::size_t j = i + 1;
            while (j < s.size() && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80) ++j;
            out.emplace_back(s.substr(i, j - i));
            i = j;
        }
        out.emplace_back();
        return out;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t pos = s.find(sep, start);
        if (pos == std::string_view::npos) {
            // With no further match the tail becomes the last piece; "a..b" split on "." yields
            // "a", "", "b", and an empty input yields one empty piece.
            out.emplace_back(s.substr(start));
            return out;
        }
        out.emplace_back(s.substr(start, pos - start));
        start = pos + sep.size();
    }
}

// The last piece is the leaf, the others the scope.
HierName name_from_pieces(std::vector<std::string> pieces) {
    // pieces must not be empty. split_plain returns at least one piece in both its branches, so
    // its output can be passed straight in.
    std::string leaf = std::move(pieces.back());
    pieces.pop_back();
    return make_hier_name(std::move(pieces), std::move(leaf));
}

std::optional<std::string> text_attribute(const NameMap<AttributeVal>& attrs, std::string_view key) {
    const AttributeVal* v = attrs.find(key);
    if (v == nullptr) return std::nullopt;
    return attribute_str(*v);
}

using ScopeSet = std::unordered_set<ScopePath, ScopePathHash>;

void add_scope(ScopeSet& scopes, const ScopePath& path) {
    if (!scopes.contains(path)) scopes.insert(path);
}

// Positions of the cells in sorted order: listed cells by the first
// occurrence of their name in the list, then the unlisted ones in file order.
// A plain walk of the list yields exactly the order a stable sort by first
// listed position would give.
std::vector<std::size_t> sorted_cell_positions(const NameMap<Cell>& cells, const std::vector<std::string>& list,
                                               OrderCoverage& coverage) {
    // One flag per cell position, so a name repeated in the list is taken only at its first
    // occurrence.
    std::vector<std::uint8_t> listed(cells.size(), 0);
    std::vector<std::size_t> out;
    out.reserve(cells.size());
    coverage.cells = cells.size();
    for (const auto& name : list) {
        const std::size_t pos = cells.index_of(name);
        // index_of returns cells.size() for an unknown name, which is counted and skipped. For
        // example, the list [b, x, a, b] over cells a, b, c gives the positions of b, a, then c,
        // with listed 2 and other_names 1.
        if (pos == cells.size()) ++coverage.other_names;
        if (pos == cells.size() || listed[pos] != 0) continue;
        listed[pos] = 1;
        out.push_back(pos);
    }
    coverage.listed = out.size();
    for (std::size_t i = 0; i < cells.size(); ++i)
        if (listed[i] == 0) out.push_back(i);
    return out;
}

HierName name_cell(const std::string& name, const Cell& cell, const std::optional<std::string>& separator,
                   ScopeSet& scopes) {
    // A scopename attribute wins: its whole text becomes a one-part scope and the cell name the
    // leaf, and make_hier_name strips any leaf prefix that repeats that scope.
    if (auto scope = text_attribute(cell.attributes, "scopename"))
        return make_hier_name(ScopePath{std::move(*scope)}, name);
    if (separator) {
        auto pieces = split_plain(name, *separator);
        // The raw pieces, before whitespace stripping, form the scope path.
        ScopePath raw(std::make_move_iterator(pieces.begin()), std::make_move_iterator(pieces.end() - 1));
        std::string leaf = std::move(pieces.back());
        // Only cells split by the separator add their scope here; the scopename case leaves scopes
        // unchanged.
        add_scope(scopes, raw);
        return make_hier_name(std::move(raw), std::move(leaf));
    }
    // With neither attribute nor separator, the name is a single leaf with no scope, stripped of
    // whitespace.
    return HierName{{}, strip_whitespace(name)};
}

HierName name_net(const std::string& name, const Netname& net, const std::optional<std::string>& separator) {
    if (auto scope = text_attribute(net.attributes, "scopename"))
        return make_hier_name(ScopePath{std::move(*scope)}, name);
    // hdlname holds the path as space-separated pieces, so "cpu alu sum" gives scope [cpu, alu]
    // and leaf sum; it is tried before the separator.
    if (auto hdl = text_attribute(net.attributes, "hdlname")) return name_from_pieces(split_plain(*hdl, " "));
    if (separator) return name_from_pieces(split_plain(name, *separator));
    return HierName{{}, strip_whitespace(name)};
}

}  // namespace

bool marks_top(const Module& m) {
    const AttributeVal* v = m.attributes.find("top");
    if (v == nullptr) return false;
    // The top attribute may be a number or a string; a string must read as binary 1, e.g.
    // "00000001".
    if (const auto* n = std::get_if<std::uint64_t>(v)) return *n == 1;
    const auto r = read_binary_u64(std::get<std::string>(*v));
    return r && *r == 1;
}

std::optional<std::uint64_t> read_binary_u64(std::string_view text) {
    // A lone sign has no digits and is refused. A leading '+' is dropped, while '-' then fails the
    // digit check below.
    if (text.empty() || text == "+" || text == "-") return std::nullopt;
    if (text.front() == '+') text.remove_prefix(1);
    std::uint64_t v = 0;
    for (const char c : text) {
        if (c != '0' && c != '1') return std::nullopt;
        // If the top bit is already set, the shift would lose it, so the value is refused. Leading
        // zeros cost nothing because v stays 0.
        if ((v >> 63) != 0) return std::nullopt;
        v = (v << 1) | static_cast<std::uint64_t>(c - '0');
    }
    return v;
}

std::optional<PortError> append_net_ids(const std::vector<BitVal>& bits, NetIds& out) {
    for (const BitVal& b : bits) {
        // Non-constant bits contribute their net number; constants 0 and 1 map to ids 0 and 1.
        if (!b.is_const) {
            out.push_back(b.net);
            continue;
        }
        switch (b.const_bit()) {
            case ConstBit::Zero: out.push_back(0); break;
            case ConstBit::One: out.push_back(1); break;
            // X and Z cannot become net ids, so the first one ends the conversion with a direction
            // error; ids already appended stay in out.
            case ConstBit::X: return PortError::Dir("X");
            case ConstBit::Z: return PortError::Dir("Z");
        }
    }
    return std::nullopt;
}

std::expected<NetIds, PortError> bits_to_net_ids(const std::vector<BitVal>& bits) {
    NetIds ids;
    ids.reserve(bits.size());
    if (auto e = append_net_ids(bits, ids)) return std::unexpected(std::move(*e));
    return ids;
}

const Module& FlatNetlist::top() const {
    const Module* m = parsed_netlist.modules.find(top_name);
    // fail_missing_key throws, so the dereference runs only when the top module is present.
    if (m == nullptr) fail_missing_key();
    return *m;
}

const Cell* find_flat_cell(const FlatNetlist& flat, const HierName& name) {
    return flat.top().cells.find(name.to_string());
}

Result<FlatNetlist> flatten_netlist(Netlist netlist, std::optional<std::string> top_module, ModuleCellOrder order,
                                    const std::optional<std::string>& hierarchy_separator, const CancelHook& cancel) {
    // A lambda, so the notes, which inspect the netlist and the order, are computed only on
    // failure.
    const auto missing_top = [&] {
        DesignError e = DesignError::simple(DesignError::Kind::TopModule);
        e.notes = missing_top_notes(netlist, top_module, order);
        return std::unexpected(std::move(e));
    };
    const auto interrupted = [] { return std::unexpected(DesignError::simple(DesignError::Kind::Interrupted)); };
    std::uint32_t until_poll = kPollEvery;
    const auto stop = [&] {
        // Counts down, so cancel.cancelled() runs once every kPollEvery steps; the counter is
        // shared by the cell loop and the net loop.
        if (--until_poll != 0) return false;
        until_poll = kPollEvery;
        return cancel.cancelled();
    };

    std::string top_name;
    if (top_module) {
        top_name = *top_module;
    } else {
        // Without an explicit name, the first module in iteration order whose top attribute reads
        // 1 is chosen.
        const auto it = std::find_if(netlist.modules.begin(), netlist.modules.end(),
                                     [](const auto& e) { return marks_top(e.second); });
        if (it == netlist.modules.end()) return missing_top();
        top_name = it->first;
    }
    Module* top = netlist.modules.find(top_name);
    if (top == nullptr) return missing_top();
    // Yosys marks a module without content as a blackbox, and torder lists
    // no blackbox: a top module of no cells needs no list.
    const auto list = order.find(top_name);
    if (list == order.end() && top->cells.size() != 0) return missing_top();
    // Static, so the conditional below can bind a reference to it for the whole call.
    static const std::vector<std::string> kNoList;

    FlatNetlist flat;
    const std::vector<std::size_t> sorted =
        sorted_cell_positions(top->cells, list == order.end() ? kNoList : list->second, flat.order_coverage);

    NameMap<Cell> cells;
    cells.reserve(sorted.size());
    flat.cell_order.reserve(sorted.size());
    for (const std::size_t pos : sorted) {
        if (stop()) return interrupted();
        // Cells are moved out of the original map by position. top->cells is replaced after the
        // loop, so the moved-from entries are not read again here.
        auto& [name, cell] = top->cells[pos];
        // A scopeinfo cell adds its hdlname path, or else its own name as a one-part path, and is
        // dropped from the cell map.
        if (cell.type == kScopeInfo) {
            if (auto hdl = text_attribute(cell.attributes, "hdlname"))
                flat.scopes.insert(split_plain(*hdl, " "));
            else
                flat.scopes.insert(ScopePath{name});
            continue;
        }
        HierName hn = name_cell(name, cell, hierarchy_separator, flat.scopes);
        // The new map is keyed by the dotted joined name, which is why find_flat_cell looks cells
        // up by HierName::to_string().
        cells.insert(hn.to_string(), std::move(cell));
        flat.cell_order.push_back(std::move(hn));
    }

    NameMap<Netname> netnames;
    netnames.reserve(top->netnames.size());
    flat.hier_nets.reserve(top->netnames.size());
    for (auto& [name, net] : top->netnames) {
        if (stop()) return interrupted();
        HierName hn = name_net(name, net, hierarchy_separator);
        auto ids = bits_to_net_ids(net.bits);
        if (!ids) {
            // The note calls the signal a port when the module declares a port of the same name.
            const std::string_view kind = top->ports.contains(name) ? "port" : "net";
            return std::unexpected(
                DesignError::port(std::move(ids.error()))
                    .note(undefined_bit_note(net.bits, fmt("the {} `{}` of module `{}`", kind, name, top_name))));
        }
        netnames.insert(hn.to_string(), std::move(net));
        // Every net's scope is added, including the empty scope of unscoped nets.
        add_scope(flat.scopes, hn.scope);
        // If two nets get the same hierarchical name, insert_or_assign keeps the later one's ids.
        flat.hier_nets.insert_or_assign(std::move(hn), std::move(*ids));
    }

    flat.named_nets.reserve(flat.hier_nets.size());
    // named_nets mirrors hier_nets under the joined string. When two HierNames join to the same
    // text, it keeps whichever is visited last.
    for (const auto& [hn, ids] : flat.hier_nets) flat.named_nets.insert_or_assign(hn.to_string(), ids);

    // The maps are replaced only after both loops succeed. An earlier return leaves moved-from
    // entries, but the netlist is owned by this call and is discarded with it.
    top->cells = std::move(cells);
    top->netnames = std::move(netnames);
    flat.top_name = std::move(top_name);
    flat.parsed_netlist = std::move(netlist);
    return flat;
}

}  // namespace kelmora
