#include "kelmora/load/load_design.hpp"

#include <utility>

#include "kelmora/fmt.hpp"
#include "kelmora/kernel/signals.hpp"
#include "kelmora/netlist/cell_order.hpp"
#include "kelmora/netlist/diagnosis.hpp"
#include "kelmora/netlist/flatten.hpp"
#include "kelmora/netlist/json.hpp"
#include "kelmora/utf8.hpp"

namespace kelmora {

namespace {

std::uint64_t highest_net_id(const FlatNetlist& flat) {
    std::uint64_t max_id = 0;
    for (const auto& [name, ids] : flat.hier_nets)
        for (const std::uint64_t id : ids) max_id = id > max_id ? id : max_id;
    return max_id;
}

// The store holds one entry per id up to the highest; refuse one that
// cannot exist before allocating it (an id of 2^64 - 1 would wrap 1 + id).
// It is filled at once, so it must fit in what is free now, with room left
// for the cells and the interpreter: half of it at most.
std::optional<StoreError> store_refusal(std::uint64_t max_id, const LoadOptions& options) {
    StoreError e{max_id, kBytesPerNet, 0};
    if (max_id == UINT64_MAX) return e;
    if (options.available_memory == nullptr) return std::nullopt;
    e.available = options.available_memory();
    if (max_id + 1 > e.available / 2 / kBytesPerNet) return e;
    return std::nullopt;
}

// One PortInfo per port of the top module, in its port order.
Result<PortMap> make_port_map(const FlatNetlist& flat) {
    const Module* top = flat.parsed_netlist.modules.find(flat.top_name);
    if (top == nullptr) return std::unexpected(DesignError::simple(DesignError::Kind::MissingModule));
    PortMap ports;
    for (const auto& [name, port] : top->ports) {
        if (port.direction == PortDirection::Inout)
            return std::unexpected(DesignError::port(PortError::Dir("inout"))
                                       .note(fmt("the port `{}` of module `{}` is inout: kelmora drives input "
                                                 "ports and reads output ports only",
                                                 name, flat.top_name)));
        ports.insert_or_assign(name, PortInfo{1, port.bits.size(), port.direction == PortDirection::Output});
    }
    return ports;
}

std::unexpected<DesignError> interrupted() {
    return std::unexpected(DesignError::simple(DesignError::Kind::Interrupted));
}

}  // namespace

Result<Design> load_design(std::string json_text, const OrderReader& read_order, const LoadOptions& options) {
    return load_design(std::string_view(json_text), [&] { std::string().swap(json_text); }, read_order, options);
}

Result<Design> load_design(std::string_view json_text, const std::function<void()>& parsed,
                           const OrderReader& read_order, const LoadOptions& options) {
    const CancelHook& cancel = options.cancel;
    // Looked at before the text is freed, for the hint of a failed parse.
    const TextKind netlist_kind = sniff_text(json_text);
    auto read = read_netlist(json_text, cancel);
    parsed();
    if (!read) return interrupted();
    auto& netlist = *read;
    if (!netlist) {
        DesignError e = DesignError::netlist(std::move(netlist.error()));
        if (auto hint = misplaced_file_hint(netlist_kind, true)) e.notes.push_back(std::move(*hint));
        return std::unexpected(std::move(e));
    }
    if (cancel.cancelled()) return interrupted();

    auto order_text = read_order();
    if (!order_text) return std::unexpected(DesignError::named(DesignError::Kind::Read, std::move(order_text.error())));
    if (!is_valid_utf8(*order_text)) return std::unexpected(DesignError::simple(DesignError::Kind::InvalidUtf8));
    ModuleCellOrder order = read_cell_order(*order_text);
    const TextKind order_kind = sniff_text(*order_text);
    std::string().swap(*order_text);

    auto flat =
        flatten_netlist(std::move(*netlist), options.top_module, std::move(order), options.hierarchy_separator, cancel);
    if (!flat) {
        // A file of the wrong kind says more than the general hint.
        auto& notes = flat.error().notes;
        if (flat.error().kind == DesignError::Kind::TopModule && !notes.empty())
            if (auto hint = misplaced_file_hint(order_kind, false)) notes.back() = std::move(*hint);
        return std::unexpected(std::move(flat.error()));
    }
    if (cancel.cancelled()) return interrupted();
    auto cells = build_cells(*flat, options.cell_mapping, options.debug, cancel);
    if (!cells) return std::unexpected(std::move(cells.error()));
    if (cancel.cancelled()) return interrupted();

    const std::uint64_t max_id = highest_net_id(*flat);
    if (auto refused = store_refusal(max_id, options)) return std::unexpected(DesignError::store(*refused));
    Signals signals = new_signals(max_id + 1);

    auto port_map = make_port_map(*flat);
    if (!port_map) return std::unexpected(std::move(port_map.error()));
    Design d = assemble_design(std::move(*flat), std::move(signals), std::move(*cells), std::move(*port_map));
    if (cancel.cancelled()) return interrupted();
    return d;
}

}  // namespace kelmora
