// Checks of a port configuration against the design it configures.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "construction.hpp"

namespace kelmora::py {

struct ElementType {
    enum class Kind : std::uint8_t { Bool, Unsigned, Signed, Float, Void };
    std::string_view text;  // `array.dtype.str`
    std::string_view name;  // the NumPy name
    Kind kind;
    std::uint64_t bits;  // port bits one element holds
};

// The element types port access converts, in the order of its converters
// (ports.cpp checks that the two lists agree).
inline constexpr std::array<ElementType, 13> kElementTypes{{
    {"|b1", "bool", ElementType::Kind::Bool, 1},
    {"|u1", "uint8", ElementType::Kind::Unsigned, 8},
    {"<u2", "uint16", ElementType::Kind::Unsigned, 16},
    {"<u4", "uint32", ElementType::Kind::Unsigned, 32},
    {"<u8", "uint64", ElementType::Kind::Unsigned, 64},
    {"|i1", "int8", ElementType::Kind::Signed, 8},
    {"<i2", "int16", ElementType::Kind::Signed, 16},
    {"<i4", "int32", ElementType::Kind::Signed, 32},
    {"<i8", "int64", ElementType::Kind::Signed, 64},
    {"<V1", "void8", ElementType::Kind::Void, 8},
    {"|V1", "void8", ElementType::Kind::Void, 8},
    {"<f2", "float16", ElementType::Kind::Float, 16},
    {"<f4", "float32", ElementType::Kind::Float, 32},
}};

// A UserWarning for each config key that names no port, with the closest
// port name (one config may serve several variants of a design, so this is
// no error). False with the exception set when a warning raised.
bool warn_unknown_config(const std::vector<ConfigEntry>& config, const PortMap& ports);

// Records `name` as the port with this role ("clock", "reset"); a second
// port for it is a ValueError naming both. False with the exception set.
bool take_role(std::optional<std::string>& holder, const std::string& name, std::string_view role);

// The message of the ValueError for an element type (by its `dtype.str`)
// narrower than the elements of a port of `rows` elements of `cols` bits,
// naming a config that works; none when it fits (or is no type port access
// converts).
std::optional<std::string> element_fit_error(std::string_view port, std::uint64_t rows, std::uint64_t cols,
                                             std::string_view dtype_text);

// The element type of a configured port's new array: one that port access
// converts, wide enough for its elements. Nullptr with a ValueError set.
const ElementType* check_element_type(std::string_view port, std::uint64_t rows, std::uint64_t cols, PyObject* array);

// The warning for a bool array on a port whose elements have more than one
// bit: a bool stands for one bit, so the port's other bits are out of reach.
std::optional<std::string> bool_width_warning(std::string_view port, std::uint64_t rows, std::uint64_t cols,
                                              const ElementType& type);

// The note of a shape the port's width refuses: what shapes it takes.
std::string shape_note(std::string_view port, std::uint64_t width);

}  // namespace kelmora::py
