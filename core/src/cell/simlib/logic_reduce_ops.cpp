// Reductions and logic cells: $reduce_and $reduce_or/$reduce_bool $logic_not $logic_and $logic_or.
#include "../construct.hpp"

namespace kelmora {
namespace {

using construct::reduction;

// Builds $logic_and and $logic_or from the A, B and Y lists; no parameter is read, so is_signed
// stays at its default.
template <std::uint8_t Tag>
SimCell logic_pair(const ConnectionMap& conns, const ParameterMap&, CellArray& out) {
    construct::print_connections(conns);
    SimCell cell;
    cell.tag = Tag;
    cell.w.list[slot::A] = construct::word_pin(conns, "A", out);
    cell.w.list[slot::B] = construct::word_pin(conns, "B", out);
    cell.w.list[slot::Y] = construct::word_pin(conns, "Y", out);
    return cell;
}

// $logic_not reads only A, so it shares the reduction builder with the reductions; $reduce_bool is
// a second name for the ReduceOr row, the two names separated by a semicolon.
constexpr std::array<CellRegistration, 5> kRegistrations{{
    {tag::LogicAnd, "$logic_and", "", &logic_pair<tag::LogicAnd>},
    {tag::LogicNot, "$logic_not", "", &reduction<tag::LogicNot>},
    {tag::LogicOr, "$logic_or", "", &logic_pair<tag::LogicOr>},
    {tag::ReduceAnd, "$reduce_and", "", &reduction<tag::ReduceAnd>},
    {tag::ReduceOr, "$reduce_or;$reduce_bool", "", &reduction<tag::ReduceOr>},
}};

const auto g_registrars = make_registrars(kRegistrations);

}  // namespace
}  // namespace kelmora
