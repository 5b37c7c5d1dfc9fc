// The caller's mistakes in a port configuration, caught when the design is
// built (or, for a port left to the default element type, when it is first
// used) with a message that names the port and what would work.
#include "port_checks.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "closest_name.hpp"
#include "kelmora/fmt.hpp"

namespace kelmora::py {

namespace {

// Searches kElementTypes for the exact `dtype.str` text. Both "|V1" and "<V1" find a void8 entry,
// and any text not in the table, such as "<f8", gives nullptr.
const ElementType* element_type(std::string_view text) {
    for (const ElementType& t : kElementTypes)
        if (t.text == text) return &t;
    return nullptr;
}

// The narrowest type of the same kind (unsigned for the others) that holds
// `bits`, if any does.
const ElementType* wider_type(const ElementType& t, std::uint64_t bits) {
    using enum ElementType::Kind;
    // Bool and Void look among the unsigned types, while Signed and Float keep their kind. Each
    // kind is listed narrowest first, so the first match is the narrowest: int16 with 20 bits
    // gives int32, and float32 with 40 bits gives nullptr.
    const ElementType::Kind kind = t.kind == Signed || t.kind == Float ? t.kind : Unsigned;
    for (const ElementType& c : kElementTypes)
        if (c.kind == kind && c.bits >= bits) return &c;
    return nullptr;
}

// A single element needs no shape, since the default is (1, 1). Otherwise the count goes in the
// shape's second place, as in PortConfig(shape=(1, 3), dtype=numpy.uint8).
std::string config_text(std::uint64_t elements, std::string_view type) {
    if (elements == 1) return fmt("PortConfig(dtype=numpy.{})", type);
    return fmt("PortConfig(shape=(1, {}), dtype=numpy.{})", elements, type);
}

}  // namespace

// Port names are gathered once for all the closest-name searches. PyErr_WarnEx fails when a filter
// turns the warning into an error; the loop then stops, and later keys get no warning.
bool warn_unknown_config(const std::vector<ConfigEntry>& config, const PortMap& ports) {
    std::vector<std::string_view> names;
    for (const auto& [name, info] : ports) names.push_back(name);
    for (const ConfigEntry& e : config) {
        if (ports.contains(e.name)) continue;
        const auto closest = closest_name(e.name, names);
        const std::string text =
            !closest ? fmt("config key `{}` names no port: the top module has none", e.name)
                     : fmt("config key `{}` names no port of the top module; the closest port name is `{}`", e.name,
                           *closest);
        if (PyErr_WarnEx(PyExc_UserWarning, text.c_str(), 1) < 0) return false;
    }
    return true;
}

// An empty holder, or the same name again, only records the name, so naming one port twice is no
// error. On a clash the holder is left unchanged, and minmax orders the names so the message does
// not depend on which port came first.
bool take_role(std::optional<std::string>& holder, const std::string& name, std::string_view role) {
    if (holder && *holder != name) {
        const auto [first, second] = std::minmax(*holder, name);
        PyErr_SetString(PyExc_ValueError, fmt("Ports `{}` and `{}` are both configured as the {}; a design has one {}",
                                              first, second, role, role)
                                              .c_str());
        return false;
    }
    holder = name;
    return true;
}

std::optional<std::string> element_fit_error(std::string_view port, std::uint64_t rows, std::uint64_t cols,
                                             std::string_view dtype_text) {
    const ElementType* t = element_type(dtype_text);
    // Booleans stand for one bit each, whatever the shape; other types are
    // refused by the converters themselves.
    if (t == nullptr || t->kind == ElementType::Kind::Bool || cols <= t->bits) return std::nullopt;
    const std::uint64_t width = rows * cols;
    std::vector<std::string> ways;
    // Example: 2 elements of 12 bits as uint8 give a width of 24. The wider offer is uint16 with
    // shape (1, 2). The search then starts at n = 2 (24 / 2 = 12 > 8) and stops at n = 3 (8 bits
    // each), offering uint8 with shape (1, 3).
    if (const ElementType* wider = wider_type(*t, cols)) ways.push_back(config_text(rows, wider->name));
    // The fewest elements of this type that split the port evenly.
    std::uint64_t n = rows;
    while (width % n != 0 || width / n > t->bits) ++n;
    // A split for a void port is offered as uint8, the unsigned type of the same eight bits.
    const std::string_view same = t->kind == ElementType::Kind::Void ? std::string_view("uint8") : t->name;
    ways.push_back(config_text(n, same));
    std::string alternatives = ways[0];
    if (ways.size() > 1) alternatives += " or " + ways[1];
    return fmt(
        "Port `{}` is {} bits wide, {} bits per element with shape (1, {}), more than numpy.{} holds ({}): use {}",
        port, width, cols, rows, t->name, t->bits, alternatives);
}

const ElementType* check_element_type(std::string_view port, std::uint64_t rows, std::uint64_t cols, PyObject* array) {
    Ref dtype(PyObject_GetAttrString(array, "dtype"));
    if (!dtype) return nullptr;
    Ref str(PyObject_GetAttrString(dtype.get(), "str"));
    if (!str) return nullptr;
    Py_ssize_t n = 0;
    // A non-str `str` attribute leaves no exception set, so the cast TypeError is raised here. A
    // str whose UTF-8 form fails already has its exception set.
    const char* data = PyUnicode_Check(str.get()) ? PyUnicode_AsUTF8AndSize(str.get(), &n) : nullptr;
    if (data == nullptr) {
        if (!PyErr_Occurred()) raise_cast_error(str.get(), "str");
        return nullptr;
    }
    // The view points into the UTF-8 form cached in `str`, which lives to the end of the function.
    // The returned pointer points into the static table.
    const std::string_view text(data, static_cast<std::size_t>(n));
    const ElementType* type = element_type(text);
    if (type == nullptr) {
        PyErr_SetString(PyExc_ValueError,
                        fmt("Unsupported item type: {} (port `{}`); port arrays hold bool, uint8, uint16, uint32, "
                            "uint64, int8, int16, int32, int64, float16 or float32 elements",
                            text, port)
                            .c_str());
        return nullptr;
    }
    if (auto error = element_fit_error(port, rows, cols, text)) {
        PyErr_SetString(PyExc_ValueError, error->c_str());
        return nullptr;
    }
    return type;
}

// Only a bool array on elements wider than one bit warns. Example: 4 elements of 8 bits give a
// width of 32, so the text says bits 0 to 3 are carried and suggests shape (1, 32).
std::optional<std::string> bool_width_warning(std::string_view port, std::uint64_t rows, std::uint64_t cols,
                                              const ElementType& type) {
    if (type.kind != ElementType::Kind::Bool || cols <= 1) return std::nullopt;
    const std::uint64_t width = rows * cols;
    const std::string carried = rows == 1 ? std::string("its 1 element carries only bit 0")
                                          : fmt("its {} elements carry only bits 0 to {}", rows, rows - 1);
    return fmt(
        "Port `{}` is {} bits wide, and a bool array holds one bit per element: {} of the port. "
        "PortConfig(shape=(1, {}), dtype=numpy.bool_) covers every bit",
        port, width, carried, width);
}

std::string shape_note(std::string_view port, std::uint64_t width) {
    if (width == 0) return fmt("the port `{}` has no bits: any shape (1, n) with n at least 1 fits it", port);
    // The divisors in ascending order, the small ones first.
    std::vector<std::uint64_t> low, high;
    // Stopping at k <= width / k pairs each divisor k with width / k without computing k * k.
    // Example: 12 gives low 1, 2, 3 and high 12, 6, 4, which are appended reversed to make 1, 2,
    // 3, 4, 6, 12. A square root, such as 6 for 36, is pushed once.
    for (std::uint64_t k = 1; k <= width / k; ++k) {
        if (width % k != 0) continue;
        low.push_back(k);
        if (k != width / k) high.push_back(width / k);
    }
    low.insert(low.end(), high.rbegin(), high.rend());
    constexpr std::size_t kShown = 8;
    std::string list;
    // At most eight divisors are listed, and " or " precedes an item only when it is the last
    // divisor. So 12 reads "1, 2, 3, 4, 6 or 12", while 36, with nine divisors, reads "1, 2, 3, 4,
    // 6, 9, 12, 18, ... or 36".
    for (std::size_t i = 0; i < low.size() && i < kShown; ++i) {
        if (i > 0) list += (i + 1 == low.size()) ? " or " : ", ";
        list += std::to_string(low[i]);
    }
    if (low.size() > kShown) list += fmt(", ... or {}", low.back());
    return fmt(
        "the port `{}` is {} bits wide; its shape is (1, n): n elements of equal width, least significant "
        "first, with n dividing {}: {}",
        port, width, width, list);
}

}  // namespace kelmora::py
