// Choosing the top module, ordering its cells and naming cells, scopes and nets.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kelmora/cancel_hook.hpp"
#include "kelmora/errors.hpp"
#include "kelmora/netlist/hier_name.hpp"
#include "kelmora/netlist/netlist.hpp"

namespace kelmora {

using NetIds = std::vector<std::uint64_t>;

// Module name to its cell names as the topological-order file lists them.
using ModuleCellOrder = std::unordered_map<std::string, std::vector<std::string>>;

// How the order file's list for the top module matched its cells. A list
// that matches none (an order file of another design, or of an older
// netlist) leaves every cell in netlist order, which is still a design.
struct OrderCoverage {
    std::uint64_t cells = 0;        // cells of the top module
    std::uint64_t listed = 0;       // of them, those the list names
    std::uint64_t other_names = 0;  // entries of the list that name no cell of it
};

struct FlatNetlist {
    std::string top_name;
    Netlist parsed_netlist;  // top module's cells and netnames keyed by display text
    std::vector<HierName> cell_order;
    std::unordered_set<ScopePath, ScopePathHash> scopes;
    std::unordered_map<HierName, NetIds, HierNameHash> hier_nets;
    std::unordered_map<std::string, NetIds> named_nets;
    OrderCoverage order_coverage;

    const Module& top() const;  // the module named top_name
};

// Heap bytes the flat netlist owns, its parsed netlist included (as
// heap_bytes of Netlist; hash tables estimated from their sizes).
std::uint64_t heap_bytes(const FlatNetlist& flat);

// The hook is polled every few thousand cells and nets; stopping gives
// DesignError::Interrupted.
Result<FlatNetlist> flatten_netlist(Netlist netlist, std::optional<std::string> top_module, ModuleCellOrder order,
                                    const std::optional<std::string>& hierarchy_separator,
                                    const CancelHook& cancel = {});

// The module's attribute `top` reads as 1: flatten_netlist's top when no
// top_module is given (the first such module in file order).
bool marks_top(const Module& m);

// The top module's cell stored under name.to_string(), or nullptr.
const Cell* find_flat_cell(const FlatNetlist& flat, const HierName& name);

// An attribute or parameter text read as an unsigned binary number: one
// leading "+" dropped, then only "0"/"1" digits, at most 64 significant bits.
// The empty text, a lone "+" and a lone "-" do not read.
std::optional<std::uint64_t> read_binary_u64(std::string_view text);

// Net bits to ids: "0" -> 0, "1" -> 1, the first "x"/"z" fails with
// PortError::Direction "X"/"Z".
std::expected<NetIds, PortError> bits_to_net_ids(const std::vector<BitVal>& bits);
// The same conversion appended to out (which keeps what it got before a failure).
std::optional<PortError> append_net_ids(const std::vector<BitVal>& bits, NetIds& out);

}  // namespace kelmora
