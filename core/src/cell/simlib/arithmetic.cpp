// Arithmetic and comparison cells: $add $sub $mul $div $mod $neg and the six comparisons.
#include "../construct.hpp"

namespace kelmora {
namespace {

using construct::two_operands;

// $neg reads only A_SIGNED.
SimCell build_neg(const ConnectionMap& conns, const ParameterMap& params, CellArray& out) {
    construct::print_connections(conns);
    SimCell cell;
    cell.tag = tag::Neg;
    // Read through optional_param, whereas $not and $pos require A_SIGNED through required_param.
    cell.is_signed = construct::flag(construct::optional_param(params, "A_SIGNED"));
    cell.w.list[slot::A] = construct::word_pin(conns, "A", out);
    // $neg has no B operand: it fills only the A and Y list slots, each built by word_pin against
    // out.
    cell.w.list[slot::Y] = construct::word_pin(conns, "Y", out);
    return cell;
}

// Eleven rows share two_operands with true as its second argument, where the shift cells pass
// false; only $neg has a builder of its own.
constexpr std::array<CellRegistration, 12> kRegistrations{{
    {tag::Add, "$add", "", &two_operands<tag::Add, true>},
    {tag::Div, "$div", "", &two_operands<tag::Div, true>},
    {tag::Eq, "$eq", "", &two_operands<tag::Eq, true>},
    {tag::Ge, "$ge", "", &two_operands<tag::Ge, true>},
    {tag::Gt, "$gt", "", &two_operands<tag::Gt, true>},
    {tag::Le, "$le", "", &two_operands<tag::Le, true>},
    {tag::Lt, "$lt", "", &two_operands<tag::Lt, true>},
    {tag::Mod, "$mod", "", &two_operands<tag::Mod, true>},
    {tag::Mul, "$mul", "", &two_operands<tag::Mul, true>},
    {tag::Neg, "$neg", "", &build_neg},
    {tag::Ne, "$ne", "", &two_operands<tag::Ne, true>},
    {tag::Sub, "$sub", "", &two_operands<tag::Sub, true>},
}};

// A namespace-scope object, so make_registrars runs when this file's statics are initialised; the
// object itself is never read.
const auto g_registrars = make_registrars(kRegistrations);

}  // namespace
}  // namespace kelmora
