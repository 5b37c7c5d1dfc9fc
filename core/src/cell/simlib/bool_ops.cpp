// Bitwise cells: $and $or $xor.
#include "../construct.hpp"

namespace kelmora {
namespace {

using construct::two_operands;

// Each bitwise cell passes true to two_operands, as the arithmetic cells do; only the shift cells
// pass false.
constexpr std::array<CellRegistration, 3> kRegistrations{{
    {tag::And, "$and", "", &two_operands<tag::And, true>},
    {tag::Or, "$or", "", &two_operands<tag::Or, true>},
    {tag::Xor, "$xor", "", &two_operands<tag::Xor, true>},
}};

const auto g_registrars = make_registrars(kRegistrations);

}  // namespace
}  // namespace kelmora
