/*
 * Builds, prints and hashes hierarchical names made of a scope path plus a leaf, joined with '.'
 * for printing. make_hier_name strips whitespace from every part and from the leaf. For a scoped
 * name it also drops a leading "$flatten\" and any leaf prefix that repeats the scope, so joining
 * never doubles it. attribute_str filters out attribute text that is empty or made only of bit
 * characters.
 */
#include "kelmora/netlist/hier_name.hpp"

#include <functional>
#include <utility>

#include "kelmora/utf8.hpp"

namespace kelmora {

namespace {

constexpr std::string_view kFlattenPrefix = "$flatten\\";

// Bytes that can start a whitespace character; texts without any are the
// common case and are left untouched.
bool may_start_whitespace(unsigned char b) {
    // Lead bytes of ASCII controls, of space and of the multibyte sequences that may encode other
    // spaces; any other byte lets the fast scan move on.
    return (b >= 0x09 && b <= 0x0D) || b == 0x20 || b == 0xC2 || b == 0xE1 || b == 0xE2 || b == 0xE3;
}

void strip_in_place(std::string& s) {
    std::size_t i = 0;
    while (i < s.size() && !may_start_whitespace(static_cast<unsigned char>(s[i]))) ++i;
    // No candidate byte at all: the string is returned unchanged without calling white_space_len.
    if (i == s.size()) return;
    std::size_t out = i;
    while (i < s.size()) {
        // Every run that white_space_len recognises is dropped wherever it occurs, not only at the
        // ends, and kept bytes shift left over the gaps.
        const std::size_t n = white_space_len(s, i);
        if (n != 0) {
            i += n;
        } else {
            s[out++] = s[i++];
        }
    }
    s.resize(out);
}

// Whether leaf begins with the scope parts joined by "." plus one ".".
bool has_scope_prefix(std::string_view leaf, const ScopePath& scope) {
    std::size_t pos = 0;
    for (const auto& part : scope) {
        // Checks room for the part and its dot before comparing, so leaf[pos] below stays in
        // range.
        if (leaf.size() - pos < part.size() + 1) return false;
        if (leaf.compare(pos, part.size(), part) != 0) return false;
        pos += part.size();
        if (leaf[pos] != '.') return false;
        ++pos;
    }
    return true;
}

std::size_t scope_prefix_len(const ScopePath& scope) {
    std::size_t n = 0;
    for (const auto& part : scope) n += part.size() + 1;
    return n;
}

std::size_t mix(std::size_t seed, std::size_t h) {
    // The seed is shifted and added into the new hash, so the result depends on part order; [a, b]
    // and [b, a] generally hash differently.
    return seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

}  // namespace

std::string join_scope(const ScopePath& p) {
    std::string out;
    if (p.empty()) return out;
    out.reserve(scope_prefix_len(p));
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (i != 0) out.push_back('.');
        out.append(p[i]);
    }
    return out;
}

std::string HierName::to_string() const {
    if (scope.empty()) return leaf;
    std::string out;
    out.reserve(scope_prefix_len(scope) + leaf.size());
    for (const auto& part : scope) {
        out.append(part);
        out.push_back('.');
    }
    out.append(leaf);
    return out;
}

std::size_t ScopePathHash::operator()(const ScopePath& p) const noexcept {
    // Seeding with the part count makes paths of different lengths start from different values.
    std::size_t h = p.size();
    for (const auto& part : p) h = mix(h, std::hash<std::string_view>{}(part));
    return h;
}

std::size_t HierNameHash::operator()(const HierName& n) const noexcept {
    return mix(ScopePathHash{}(n.scope), std::hash<std::string_view>{}(n.leaf));
}

std::string strip_whitespace(std::string_view s) {
    std::string out(s);
    strip_in_place(out);
    return out;
}

HierName make_hier_name(ScopePath scope, std::string leaf) {
    strip_in_place(leaf);
    for (auto& part : scope) strip_in_place(part);
    // An unscoped name keeps its stripped leaf; prefix removal applies only under a scope.
    if (scope.empty()) return HierName{std::move(scope), std::move(leaf)};
    if (leaf.starts_with(kFlattenPrefix)) leaf.erase(0, kFlattenPrefix.size());
    // With scope [cpu, alu], the leaf "$flatten\cpu.alu.sum" loses both prefixes in turn and
    // becomes "sum".
    if (has_scope_prefix(leaf, scope)) leaf.erase(0, scope_prefix_len(scope));
    return HierName{std::move(scope), std::move(leaf)};
}

std::optional<std::string> attribute_str(const AttributeVal& v) {
    const auto* text = std::get_if<std::string>(&v);
    if (text == nullptr || text->empty()) return std::nullopt;
    // An empty text, or one made only of 0, 1, x and z, is read as a bit pattern rather than a
    // name and yields nullopt.
    if (text->find_first_not_of("01xz") == std::string::npos) return std::nullopt;
    std::string out = *text;
    // A single trailing space is dropped.
    if (out.back() == ' ') out.pop_back();
    return out;
}

}  // namespace kelmora
