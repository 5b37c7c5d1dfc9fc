// Shift cells: $shl $shr. The shift amount B is always unsigned, so only
// A_SIGNED counts.
#include "../construct.hpp"

namespace kelmora {
namespace {

using construct::two_operands;

constexpr std::array<CellRegistration, 2> kRegistrations{{
    {tag::Shl, "$shl", "", &two_operands<tag::Shl, false>},
    {tag::Shr, "$shr", "", &two_operands<tag::Shr, false>},
}};

const auto g_registrars = make_registrars(kRegistrations);

}  // namespace
}  // namespace kelmora
