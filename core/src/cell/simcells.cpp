// The single-bit cells (ASAP7 functions and Yosys gates), all built from one table.
#include <utility>

#include "construct.hpp"
#include "single_bit_kinds.hpp"

namespace kelmora {
namespace {

constexpr bool table_is_consistent() {
    for (std::size_t i = 0; i < kSingleBitKinds.size(); ++i) {
        const SingleBitKind& k = kSingleBitKinds[i];
        if (k.tag != i || k.inputs.count + k.outputs.count > 10 || k.outputs.count == 0) return false;
    }
    return true;
}
static_assert(table_is_consistent(), "rows must be in tag order and fit SimCell::pins");

// Gates, adders, tie cells and multiplexers.
SimCell build_common(const SingleBitKind& kind, const ConnectionMap& conns) {
    construct::print_connections(conns);
    SimCell cell;
    cell.tag = kind.tag;
    cell.npins = static_cast<std::uint8_t>(kind.inputs.count + kind.outputs.count);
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

// Flip-flops: every pin required, fixed polarities, nothing printed.
SimCell build_flip_flop(const SingleBitKind& kind, const ConnectionMap& conns) {
    SimCell cell;
    cell.tag = kind.tag;
    cell.npins = static_cast<std::uint8_t>(kind.inputs.count + kind.outputs.count);
    for (std::size_t i = 0; i < kind.inputs.count; ++i)
        cell.pins[i] = construct::single_net(conns, kind.inputs.names[i]);
    for (std::size_t j = 0; j < kind.outputs.count; ++j)
        cell.pins[kind.inputs.count + j] = construct::single_net(conns, kind.outputs.names[j]);
    // DFFHQN has no polarity byte; it always captures on the rising edge.
    if (kind.tag != tag::DFFHQN) cell.pol[0] = 1;   // clk_polarity
    if (kind.tag == tag::SDFF_PP0) cell.pol[1] = 1;  // reset_polarity; pol[2] reset_value stays 0
    return cell;
}

template <std::size_t Row>
SimCell build_single_bit(const ConnectionMap& conns, const ParameterMap&, CellArray&) {
    constexpr const SingleBitKind& kind = kSingleBitKinds[Row];
    if constexpr (kind.is_flip_flop())
        return build_flip_flop(kind, conns);
    else
        return build_common(kind, conns);
}

template <std::size_t... Row>
constexpr std::array<CellRegistration, sizeof...(Row)> single_bit_registrations(std::index_sequence<Row...>) {
    return {{CellRegistration{kSingleBitKinds[Row].tag, kSingleBitKinds[Row].names,
                              kSingleBitKinds[Row].is_asap7() ? kAsap7Suffix : std::string_view{},
                              &build_single_bit<Row>}...}};
}

constexpr auto kRegistrations = single_bit_registrations(std::make_index_sequence<kSingleBitKinds.size()>{});

const auto g_registrars = make_registrars(kRegistrations);

}  // namespace
}  // namespace kelmora
