// Pass-through, multiplexer and flip-flop cells: $not $pos $mux $bmux $pmux
// $dff $aldff $adffe. None of them prints its connections.
#include <algorithm>
#include <vector>

#include "../construct.hpp"

namespace kelmora {
namespace {

using construct::flag;
using construct::required_param;
using construct::single_net;
using construct::word_pin;

// $not and $pos: A_SIGNED is required here.
template <std::uint8_t Tag>
SimCell one_operand(const ConnectionMap& conns, const ParameterMap& params, CellArray& out) {
    SimCell cell;
    cell.tag = Tag;
    // Uses required_param where $neg uses optional_param; flag turns the value into the is_signed
    // byte.
    cell.is_signed = flag(required_param(params, "A_SIGNED"));
    cell.w.list[slot::A] = word_pin(conns, "A", out);
    cell.w.list[slot::Y] = word_pin(conns, "Y", out);
    return cell;
}

// $mux keeps its select S as one net in w.net, while A, B and Y are pin lists; no parameter is
// read, so widths come only from the list sizes.
SimCell build_mux(const ConnectionMap& conns, const ParameterMap&, CellArray& out) {
    SimCell cell;
    cell.tag = tag::Mux;
    cell.w.net[slot::MUX_S] = single_net(conns, "S");
    cell.w.list[slot::A] = word_pin(conns, "A", out);
    cell.w.list[slot::B] = word_pin(conns, "B", out);
    cell.w.list[slot::Y] = word_pin(conns, "Y", out);
    return cell;
}

// Unlike $mux, $bmux keeps its select S as a whole word in a list slot, and it has no B input.
SimCell build_bmux(const ConnectionMap& conns, const ParameterMap&, CellArray& out) {
    SimCell cell;
    cell.tag = tag::Bmux;
    cell.w.list[slot::S] = word_pin(conns, "S", out);
    cell.w.list[slot::A] = word_pin(conns, "A", out);
    cell.w.list[slot::Y] = word_pin(conns, "Y", out);
    return cell;
}

// $pmux stores a word select S along with the A, B and Y lists; like the other multiplexers it
// reads no parameter.
SimCell build_pmux(const ConnectionMap& conns, const ParameterMap&, CellArray& out) {
    SimCell cell;
    cell.tag = tag::Pmux;
    cell.w.list[slot::S] = word_pin(conns, "S", out);
    cell.w.list[slot::A] = word_pin(conns, "A", out);
    cell.w.list[slot::B] = word_pin(conns, "B", out);
    cell.w.list[slot::Y] = word_pin(conns, "Y", out);
    return cell;
}

// State bytes stay 0 from SimCell's defaults in all three flip-flops.
SimCell build_dff(const ConnectionMap& conns, const ParameterMap& params, CellArray& out) {
    SimCell cell;
    cell.tag = tag::Dff;
    // pol[0] is the clock polarity, the only polarity $dff carries.
    cell.pol[0] = flag(required_param(params, "CLK_POLARITY"));
    cell.w.net[slot::CLK] = single_net(conns, "CLK");
    cell.w.list[slot::D] = word_pin(conns, "D", out);
    cell.w.list[slot::Q] = word_pin(conns, "Q", out);
    return cell;
}

SimCell build_aldff(const ConnectionMap& conns, const ParameterMap& params, CellArray& out) {
    SimCell cell;
    cell.tag = tag::Aldff;
    cell.pol[0] = flag(required_param(params, "CLK_POLARITY"));
    // pol[1] is the ALOAD polarity here, while $adffe uses pol[1] for enable and pol[2] for reset,
    // so the meaning of each index depends on the tag.
    cell.pol[1] = flag(required_param(params, "ALOAD_POLARITY"));
    cell.w.net[slot::CLK] = single_net(conns, "CLK");
    cell.w.net[slot::ALOAD] = single_net(conns, "ALOAD");
    // AD gets a list slot of its own beside D.
    cell.w.list[slot::AD] = word_pin(conns, "AD", out);
    cell.w.list[slot::D] = word_pin(conns, "D", out);
    cell.w.list[slot::Q] = word_pin(conns, "Q", out);
    return cell;
}

SimCell build_adffe(const ConnectionMap& conns, const ParameterMap& params, CellArray& out) {
    SimCell cell;
    cell.tag = tag::Adffe;
    // Both are held as 64-bit numbers, so only the low 64 bits of ARST_VALUE can reach the list
    // below.
    const std::uint64_t arst_value = required_param(params, "ARST_VALUE");
    const std::uint64_t width = required_param(params, "WIDTH");
    cell.pol[0] = flag(required_param(params, "CLK_POLARITY"));
    cell.pol[1] = flag(required_param(params, "EN_POLARITY"));
    cell.pol[2] = flag(required_param(params, "ARST_POLARITY"));
    cell.w.net[slot::CLK] = single_net(conns, "CLK");
    cell.w.net[slot::ARST] = single_net(conns, "ARST");
    cell.w.net[slot::EN] = single_net(conns, "EN");
    cell.w.list[slot::D] = word_pin(conns, "D", out);
    cell.w.list[slot::Q] = word_pin(conns, "Q", out);

    // WIDTH bits of ARST_VALUE, zero above bit 63. Only the first |Q| bits are
    // ever applied, so a WIDTH far beyond |Q| (a hostile 2^60, say) is cut
    // to what can matter instead of allocating it.
    const std::uint64_t q_width = cell.w.list[slot::Q].size;
    // len is WIDTH capped at max(|Q|, 64). For example, WIDTH 8 with |Q| 8 gives 8. WIDTH 100 with
    // |Q| 8 gives min(100, 64) = 64. WIDTH 100 with |Q| 100 gives 100, with entries 64 to 99
    // staying 0.
    const std::uint64_t len = std::min(width, std::max<std::uint64_t>(q_width, 64));
    std::vector<std::uint64_t> bits(len, 0);
    // Entry i takes bit i of ARST_VALUE, so ARST_VALUE 5 with len 4 yields 1,0,1,0. The bound of
    // 64 keeps the shift below the width of a 64-bit value.
    for (std::uint64_t i = 0; i < std::min<std::uint64_t>(len, 64); ++i) bits[i] = (arst_value >> i) & 1;
    // This list, added to out's pool, holds 0/1 values rather than net ids.
    cell.w.list[slot::RESET_VALUE] = out.add_list(bits);
    return cell;
}

// Not and Pos share one_operand and are told apart only by its Tag argument.
constexpr std::array<CellRegistration, 8> kRegistrations{{
    {tag::Aldff, "$aldff", "", &build_aldff},
    {tag::Adffe, "$adffe", "", &build_adffe},
    {tag::Bmux, "$bmux", "", &build_bmux},
    {tag::Mux, "$mux", "", &build_mux},
    {tag::Not, "$not", "", &one_operand<tag::Not>},
    {tag::Pmux, "$pmux", "", &build_pmux},
    {tag::Pos, "$pos", "", &one_operand<tag::Pos>},
    {tag::Dff, "$dff", "", &build_dff},
}};

const auto g_registrars = make_registrars(kRegistrations);

}  // namespace
}  // namespace kelmora
