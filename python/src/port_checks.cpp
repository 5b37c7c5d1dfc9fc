// The caller's mistakes in a port configuration, caught when the design is
// built (or, for a port left to the default element type, when it is first
// used) with a message that names the port and what would work.
#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "kelmora/fmt.hpp"
#include "port_checks.hpp"

namespace kelmora::py {

namespace {

const ElementType* element_type(std::string_view text) {
    for (const ElementType& t : kElementTypes)
        if (t.text == text) return &t;
    return nullptr;
}

// The narrowest type of the same kind (unsigned for the others) that holds
// `bits`, if any does.
const ElementType* wider_type(const ElementType& t, std::uint64_t bits) {
    using enum ElementType::Kind;
    const ElementType::Kind kind = t.kind == Signed || t.kind == Float ? t.kind : Unsigned;
    for (const ElementType& c : kElementTypes)
        if (c.kind == kind && c.bits >= bits) return &c;
    return nullptr;
}

std::string config_text(std::uint64_t elements, std::string_view type) {
    if (elements == 1) return fmt("PortConfig(dtype=numpy.{})", type);
    return fmt("PortConfig(shape=(1, {}), dtype=numpy.{})", elements, type);
}

std::uint64_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<std::uint64_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::uint64_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::uint64_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

bool warn_unknown_config(const std::vector<ConfigEntry>& config, const PortMap& ports) {
    for (const ConfigEntry& e : config) {
        if (ports.contains(e.name)) continue;
        // The closest name, the first in name order among equals.
        const std::string* closest = nullptr;
        std::uint64_t best = 0;
        for (const auto& [name, info] : ports) {
            const std::uint64_t d = edit_distance(e.name, name);
            if (closest == nullptr || d < best || (d == best && name < *closest)) {
                closest = &name;
                best = d;
            }
        }
        const std::string text =
            closest == nullptr ? fmt("config key `{}` names no port: the top module has none", e.name)
                               : fmt("config key `{}` names no port of the top module; the closest port name is `{}`",
                                     e.name, *closest);
        if (PyErr_WarnEx(PyExc_UserWarning, text.c_str(), 1) < 0) return false;
    }
    return true;
}

bool take_role(std::optional<std::string>& holder, const std::string& name, std::string_view role) {
    if (holder && *holder != name) {
        const auto [first, second] = std::minmax(*holder, name);
        PyErr_SetString(PyExc_ValueError,
                        fmt("Ports `{}` and `{}` are both configured as the {}; a design has one {}", first, second,
                            role, role)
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
    if (const ElementType* wider = wider_type(*t, cols)) ways.push_back(config_text(rows, wider->name));
    // The fewest elements of this type that split the port evenly.
    std::uint64_t n = rows;
    while (width % n != 0 || width / n > t->bits) ++n;
    const std::string_view same = t->kind == ElementType::Kind::Void ? std::string_view("uint8") : t->name;
    ways.push_back(config_text(n, same));
    std::string alternatives = ways[0];
    if (ways.size() > 1) alternatives += " or " + ways[1];
    return fmt("Port `{}` is {} bits wide, {} bits per element with shape (1, {}), more than numpy.{} holds ({}): use {}",
               port, width, cols, rows, t->name, t->bits, alternatives);
}

bool check_element_type(std::string_view port, std::uint64_t rows, std::uint64_t cols, PyObject* array) {
    Ref dtype(PyObject_GetAttrString(array, "dtype"));
    if (!dtype) return false;
    Ref str(PyObject_GetAttrString(dtype.get(), "str"));
    if (!str) return false;
    Py_ssize_t n = 0;
    const char* data = PyUnicode_Check(str.get()) ? PyUnicode_AsUTF8AndSize(str.get(), &n) : nullptr;
    if (data == nullptr) {
        if (!PyErr_Occurred()) raise_cast_error(str.get(), "str");
        return false;
    }
    const std::string_view text(data, static_cast<std::size_t>(n));
    if (element_type(text) == nullptr) {
        PyErr_SetString(PyExc_ValueError,
                        fmt("Unsupported item type: {} (port `{}`); port arrays hold bool, uint8, uint16, uint32, "
                            "uint64, int8, int16, int32, int64, float16 or float32 elements",
                            text, port)
                            .c_str());
        return false;
    }
    if (auto error = element_fit_error(port, rows, cols, text)) {
        PyErr_SetString(PyExc_ValueError, error->c_str());
        return false;
    }
    return true;
}

}  // namespace kelmora::py
