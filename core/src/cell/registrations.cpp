// One registration per row of the kind table (126), each with the
// constructor that the row describes: pins looked up in row order,
// parameters read before any pin.
#include <algorithm>
#include <utility>
#include <vector>

#include "construct.hpp"
#include "kelmora/cell/cell_kinds.hpp"

namespace kelmora {
namespace {

// Single-bit gates, adders, tie cells and multiplexers.
SimCell build_gate(const CellKind& kind, const ConnectionMap& conns, DebugLines debug) {
    construct::print_connections(conns, debug);
    SimCell cell;
    cell.tag = kind.tag;
    cell.npins = kind.pin_count();
    const std::size_t n_in = kind.inputs.count;
    // Y is looked up first; left unconnected it drives the stuck constant-0 net.
    if (kind.y_optional()) {
        const Connection* y = conns.find("Y");
        cell.pins[n_in] = y != nullptr ? construct::first_net(*y) : 0;
    }
    for (std::size_t i = 0; i < n_in; ++i) cell.pins[i] = construct::single_net(conns, kind.inputs.names[i]);
    if (!kind.y_optional())
        for (std::size_t j = 0; j < kind.outputs.count; ++j)
            cell.pins[n_in + j] = construct::single_net(conns, kind.outputs.names[j]);
    return cell;
}

// Single-bit flip-flops: every pin required, fixed polarities, nothing printed.
SimCell build_bit_flip_flop(const CellKind& kind, const ConnectionMap& conns) {
    SimCell cell;
    cell.tag = kind.tag;
    cell.npins = kind.pin_count();
    for (std::size_t k = 0; k < kind.pin_count(); ++k) cell.pins[k] = construct::single_net(conns, kind.pin_name(k));
    for (std::size_t k = 0; k < 3; ++k) cell.pol[k] = kind.fixed_pol[k];
    return cell;
}

// The list slot of each word pin of a row, worked out at compile time.
template <std::size_t Row>
constexpr std::array<std::uint8_t, 10> kListSlots = [] {
    std::array<std::uint8_t, 10> slots{};
    const CellKind& kind = kCellKinds[Row];
    for (std::size_t k = 0; k < kind.pin_count(); ++k) slots[k] = slot::of_list(kind.pin_name(k));
    return slots;
}();

// WIDTH bits of ARST_VALUE: of its binary digits when it was written as
// text (any number of them), else of the number; zero above. Only the first
// |Q| bits are ever applied, so a WIDTH far beyond |Q| (a hostile 2^60, say)
// is cut to what can matter instead of allocating it.
PinList reset_value_list(std::uint64_t arst_value, std::string_view digits, std::uint64_t width, std::uint64_t q_width,
                         CellArray& out) {
    const std::uint64_t len = std::min(width, std::max<std::uint64_t>(q_width, 64));
    std::vector<std::uint64_t> bits(len, 0);
    if (!digits.empty()) {
        for (std::uint64_t i = 0; i < std::min<std::uint64_t>(len, digits.size()); ++i)
            bits[i] = digits[digits.size() - 1 - i] == '1' ? 1 : 0;
    } else {
        for (std::uint64_t i = 0; i < std::min<std::uint64_t>(len, 64); ++i) bits[i] = (arst_value >> i) & 1;
    }
    return out.add_list(bits);
}

// Word-level kinds. State bytes stay 0 from SimCell's defaults.
template <std::size_t Row>
SimCell build_word(const ConnectionMap& conns, const ParameterMap& params, CellArray& out, DebugLines debug) {
    constexpr const CellKind& kind = kCellKinds[Row];
    if constexpr (kind.prints_connections) construct::print_connections(conns, debug);
    SimCell cell;
    cell.tag = kind.tag;
    std::uint64_t arst_value = 0;
    std::string_view arst_digits;
    std::uint64_t width = 0;
    bool has_reset_value = false;
    std::size_t pol = 0;
    for (std::size_t i = 0; i < kind.params.count; ++i) {
        const ParamRead& p = kind.params.reads[i];
        const std::uint64_t v =
            p.required ? construct::required_param(params, p.name) : construct::optional_param(params, p.name);
        switch (p.use) {
            case ParamUse::Signed: cell.is_signed |= construct::flag(v); break;
            case ParamUse::Polarity: cell.pol[pol++] = construct::flag(v); break;
            case ParamUse::ResetValue:
                arst_value = v;
                arst_digits = construct::param_bits(params, p.name);
                has_reset_value = true;
                break;
            case ParamUse::Width: width = v; break;
        }
    }
    std::size_t net = 0;
    for (std::size_t k = 0; k < kind.pin_count(); ++k) {
        if (kind.pin_single(k))
            cell.w.net[net++] = construct::single_net(conns, kind.pin_name(k));
        else
            cell.w.list[kListSlots<Row>[k]] = construct::word_pin(conns, kind.pin_name(k), out);
    }
    if (has_reset_value)
        cell.w.list[slot::RESET_VALUE] =
            reset_value_list(arst_value, arst_digits, width, cell.w.list[slot::Q].size, out);
    return cell;
}

template <std::size_t Row>
SimCell build(const ConnectionMap& conns, const ParameterMap& params, CellArray& out, DebugLines debug) {
    constexpr const CellKind& kind = kCellKinds[Row];
    if constexpr (!kind.is_single_bit())
        return build_word<Row>(conns, params, out, debug);
    else if constexpr (kind.flip_flop)
        return build_bit_flip_flop(kind, conns);
    else
        return build_gate(kind, conns, debug);
}

template <std::size_t... Row>
constexpr std::array<CellRegistration, sizeof...(Row)> registrations(std::index_sequence<Row...>) {
    return {{CellRegistration{kCellKinds[Row].tag, kCellKinds[Row].names,
                              kCellKinds[Row].family == Family::Asap7 ? kAsap7Suffix : std::string_view{},
                              &build<Row>}...}};
}

constexpr auto kRegistrations = registrations(std::make_index_sequence<kCellKinds.size()>{});

const auto g_registrars = make_registrars(kRegistrations);

}  // namespace
}  // namespace kelmora
