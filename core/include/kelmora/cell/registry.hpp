// The process-wide registry of cell type names and the interface every cell
// constructor has.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kelmora/cell/cells.hpp"
#include "kelmora/netlist/netlist.hpp"

namespace kelmora {

struct Connection {
    std::string_view name;
    std::span<const std::uint64_t> ids;
};

struct Parameter {
    std::string_view name;
    std::uint64_t value;
    // The binary digits of a text value, most significant first: all of
    // them, for the values wider than 64 bits (ARST_VALUE of a wide $adffe).
    std::string_view bits;
};

// A cell's connections, ordered by port name in ascending byte order, each
// name once. The entries belong to the caller and live for one constructor call.
struct ConnectionMap {
    std::span<const Connection> entries;
    const Connection* find(std::string_view name) const noexcept;
};

// A cell's numeric parameters, ordered and unique like ConnectionMap.
struct ParameterMap {
    std::span<const Parameter> entries;
    const Parameter* find(std::string_view name) const noexcept;
};

// Whether construction writes its debug lines ("Parsing cell", "Parsing
// connections"). Decided once per construction by the caller (see
// read_debug_env): the environment may change while cells are built.
enum class DebugLines : bool { Off, On };

// Builds one cell. Word pins are copied into out.pool; the caller appends the
// returned cell to out.cells. Fails only by throwing InternalFailure.
using CellConstructor = SimCell (*)(const ConnectionMap& conns, const ParameterMap& params, CellArray& out,
                                    DebugLines debug);

// One cell kind and the type names it is built for. `names` is compact so
// that the registrations stay static data: groups separated by ';', each
// either a whole name or "stem:ending ending ..."; `suffix` ends every name.
// "AND2:x2 x4" with suffix "_R" means AND2x2_R and AND2x4_R.
struct CellRegistration {
    std::uint8_t tag;
    std::string_view names;
    std::string_view suffix;
    CellConstructor constructor;
};

// The full type names of a registration, in the order written.
std::vector<std::string> expand_type_names(const CellRegistration& reg);

// A node of the process-wide registration list. Each family source holds its
// registrars as static objects: constructing one pushes it onto the list.
class CellRegistrar {
public:
    explicit CellRegistrar(const CellRegistration& reg) noexcept;
    CellRegistrar(const CellRegistrar&) = delete;
    CellRegistrar& operator=(const CellRegistrar&) = delete;

    const CellRegistration& registration() const noexcept { return *reg_; }
    const CellRegistrar* next() const noexcept { return next_; }

private:
    const CellRegistration* reg_;
    const CellRegistrar* next_ = nullptr;
};

namespace detail {
template <std::size_t N, std::size_t... I>
std::array<CellRegistrar, N> make_registrars(const std::array<CellRegistration, N>& regs, std::index_sequence<I...>) {
    // Each element is built in place (no copy), so the pushed address is final.
    return {CellRegistrar(regs[I])...};
}
}  // namespace detail

// One registrar per registration, for a family's static array.
template <std::size_t N>
std::array<CellRegistrar, N> make_registrars(const std::array<CellRegistration, N>& regs) {
    return detail::make_registrars(regs, std::make_index_sequence<N>{});
}

// The most recently pushed registrar; walk it with next().
const CellRegistrar* registration_list() noexcept;

// Exact, case-sensitive look-up. The first call builds the name map.
const CellRegistration* find_registration(std::string_view type_name);
CellConstructor find_constructor(std::string_view type_name);  // nullptr when unknown

// A parameter value as build_cells reads it: a number as it is, the empty
// text as 0, otherwise an unsigned binary text of any length with one
// optional leading '+'; one beyond 64 significant bits reads as UINT64_MAX
// (its digits are in binary_digits). None when it does not read.
std::optional<std::uint64_t> parse_parameter(const AttributeVal& value);
// The digits of a binary parameter text ('+' dropped); empty for anything else.
std::string_view binary_digits(const AttributeVal& value);

// Debug forms written to stdout: a quoted, escaped text ("a\"b"), an
// attribute value (S("...") for texts), and the multi-line connection map.
std::string debug_quoted(std::string_view text);
std::string attribute_debug_form(const AttributeVal& value);
std::string connections_debug_form(const ConnectionMap& conns);

}  // namespace kelmora
