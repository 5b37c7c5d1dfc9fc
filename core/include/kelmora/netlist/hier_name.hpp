// Hierarchical names: a scope path and a leaf, shown joined by ".".
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelmora/netlist/netlist.hpp"

namespace kelmora {

using ScopePath = std::vector<std::string>;

struct HierName {
    ScopePath scope;
    std::string leaf;

    // Scope parts and leaf joined by "."; the leaf alone for an empty scope.
    std::string to_string() const;
    friend bool operator==(const HierName&, const HierName&) = default;
};

struct ScopePathHash {
    std::size_t operator()(const ScopePath& p) const noexcept;
};
struct HierNameHash {
    std::size_t operator()(const HierName& n) const noexcept;
};

// Strips whitespace, drops a "$flatten\" prefix and the scope-path prefix of the leaf.
HierName make_hier_name(ScopePath scope, std::string leaf);

// Removes every character with the Unicode White_Space property (25 code points).
std::string strip_whitespace(std::string_view s);

// The attribute as a name: none for numbers, the empty text and constant
// bit strings (only 0/1/x/z); one trailing blank removed.
std::optional<std::string> attribute_str(const AttributeVal& v);

// Scope parts joined by "." (the empty path gives "").
std::string join_scope(const ScopePath& p);

}  // namespace kelmora
