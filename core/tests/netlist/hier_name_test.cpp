/*
 * Checks the hierarchical-name helpers: how HierName prints, compares and hashes, what join_scope
 * returns, the clean-up done by make_hier_name, strip_whitespace and attribute_str. Two local
 * helpers, utf8 and around, build UTF-8 test strings from code points, so the whitespace tests can
 * name each code point by number. Each test is independent and checks expected outputs case by
 * case. MakeHierName runs a table of MakeCase rows through one loop.
 */
#include "kelmora/netlist/hier_name.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kelmora {
namespace {

// Encodes one code point as UTF-8 in 1 to 4 bytes, chosen by range; each continuation byte carries
// 6 bits under 0x80. Example: 0xE9 is below 0x800, so it gives 0xC0|3 = 0xC3, then 0x80|0x29 =
// 0xA9.
std::string utf8(char32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        s.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        s.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        // Code points from 0x10000 up take four bytes, so the last entry of the kept list in
        // StripWhitespace runs through this branch.
        s.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        s.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    return s;
}

// "a" + utf8(cp) + "b", built without `"lit" + std::string`, which trips a
// false -Wrestrict in g++ 12.
std::string around(char32_t cp) {
    // The letters on both sides let a check see whether a strip removed too much or broke up the
    // bytes between them.
    std::string s = "a";
    s += utf8(cp);
    s += 'b';
    return s;
}

// Parts and leaf are joined with one dot each, and empty parts still take their dot. An empty
// scope gives the bare leaf, {""} gives ".x", and {"a",""} with an empty leaf gives "a..", one dot
// after each part.
TEST(HierNameToString, JoinsScopeAndLeafWithDots) {
    EXPECT_EQ((HierName{{}, "x"}).to_string(), "x");
    EXPECT_EQ((HierName{{}, ""}).to_string(), "");
    EXPECT_EQ((HierName{{"a"}, "x"}).to_string(), "a.x");
    EXPECT_EQ((HierName{{"a", "b"}, "x"}).to_string(), "a.b.x");
    EXPECT_EQ((HierName{{""}, "x"}).to_string(), ".x");
    EXPECT_EQ((HierName{{"a", ""}, ""}).to_string(), "a..");
}

// Equality and the hash work on the scope parts and the leaf themselves, not on the printed form.
// {"a","b"}/"x" and {"a.b"}/"x" both print "a.b.x" yet are different keys, and so is the single
// leaf "a.b.x", so the map ends with three entries.
TEST(HierNameEquality, ScopeAndLeafBothCount) {
    const HierName a{{"a", "b"}, "x"};
    const HierName b{{"a.b"}, "x"};
    EXPECT_EQ(a.to_string(), b.to_string());
    EXPECT_NE(a, b);
    EXPECT_EQ(a, (HierName{{"a", "b"}, "x"}));
    EXPECT_EQ(HierNameHash{}(a), HierNameHash{}(HierName{{"a", "b"}, "x"}));

    std::unordered_map<HierName, int, HierNameHash> m;
    m[a] = 1;
    m[b] = 2;
    m[HierName{{}, "a.b.x"}] = 3;
    EXPECT_EQ(m.size(), 3u);
    EXPECT_EQ(m.at(a), 1);
}

// Only separators come from join_scope: n parts give n-1 dots. One empty part therefore gives "",
// the same as no parts, and two empty parts give ".".
TEST(JoinScope, DotSeparated) {
    EXPECT_EQ(join_scope({}), "");
    EXPECT_EQ(join_scope({""}), "");
    EXPECT_EQ(join_scope({"", ""}), ".");
    EXPECT_EQ(join_scope({"a", "b"}), "a.b");
}

// One table row: the scope and leaf handed to make_hier_name, then the scope and leaf it should
// return.
struct MakeCase {
    ScopePath scope;
    std::string leaf;
    ScopePath want_scope;
    std::string want_leaf;
};

// The rows show the order of the clean-up. First, whitespace leaves every scope part and the leaf,
// so "t op" matches "top". Next, one leading "$flatten\" goes; the empty-scope rows keep it. Last,
// the joined scope followed by a dot goes once, matched case-sensitively. A scope {""} joins to
// "", so its prefix is the single "." and "..b" loses just one dot.
TEST(MakeHierName, CleanUpRules) {
    const std::vector<MakeCase> cases = {
        {{"top", "sub"}, "top.sub.x", {"top", "sub"}, "x"},
        // The scope prefix goes once only.
        {{"top", "sub"}, "top.sub.top.sub.x", {"top", "sub"}, "top.sub.x"},
        {{"top"}, "$flatten\\top.y", {"top"}, "y"},
        {{}, "$flatten\\top.y", {}, "$flatten\\top.y"},
        {{}, " $flatten\\ top.y\t", {}, "$flatten\\top.y"},
        {{"top"}, "$flatten\\", {"top"}, ""},
        {{"top"}, "$flatten\\$flatten\\x", {"top"}, "$flatten\\x"},
        {{"top"}, "$flatten", {"top"}, "$flatten"},
        // Whitespace goes before the prefix checks.
        {{"top"}, " $flatten\\top. y", {"top"}, "y"},
        {{"t op"}, "top.y", {"top"}, "y"},
        {{}, "a b\tc\u00A0d", {}, "abcd"},
        // A part of blanks becomes an empty part; the prefix then starts with ".".
        {{"  ", "x"}, ".x.n", {"", "x"}, "n"},
        {{""}, "a", {""}, "a"},
        {{""}, ".b", {""}, "b"},
        {{""}, "..b", {""}, ".b"},
        // Prefix without its closing "." or in another case stays.
        {{"top", "sub"}, "top.subx", {"top", "sub"}, "top.subx"},
        {{"top", "sub"}, "top.sub", {"top", "sub"}, "top.sub"},
        {{"Top"}, "top.x", {"Top"}, "top.x"},
        {{"top"}, "top.", {"top"}, ""},
    };
    // The leaf is streamed into both checks to name the failing row, since rows carry no other
    // label.
    for (const auto& c : cases) {
        const HierName n = make_hier_name(c.scope, c.leaf);
        EXPECT_EQ(n.scope, c.want_scope) << "leaf " << c.leaf;
        EXPECT_EQ(n.leaf, c.want_leaf) << "leaf " << c.leaf;
    }
    // The second row's result still prints as its input: only the first "top.sub." was taken from
    // the leaf, and to_string puts the scope back in front.
    EXPECT_EQ(make_hier_name({"top", "sub"}, "top.sub.top.sub.x").to_string(), "top.sub.top.sub.x");
    // An empty scope part keeps its dot in the printed name, so the result is not the bare leaf.
    EXPECT_EQ(make_hier_name({""}, "a").to_string(), ".a");
}

// Each listed code point is removed wherever it sits. The list size is pinned at 25, so any edit
// to the table shows up.
TEST(StripWhitespace, RemovesExactlyTheWhiteSpaceProperty) {
    const std::vector<char32_t> white = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680,
                                         0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                                         0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    ASSERT_EQ(white.size(), 25u);
    std::string all;
    for (const char32_t cp : white) {
        // The code point is printed in hex on failure, so the failing entry can be found.
        EXPECT_EQ(strip_whitespace(around(cp)), "ab") << std::hex << static_cast<std::uint32_t>(cp);
        all += utf8(cp);
    }
    // Every white code point, run together before, between and after two letters, must vanish and
    // leave the letters joined.
    EXPECT_EQ(strip_whitespace(all + "x" + all + "y" + all), "xy");

    // Neighbours of the white code points and the usual look-alikes stay.
    const std::vector<char32_t> kept = {0x08,   0x0E,   0x1F,   0x21,   0x84,   0x86,   0x9F,   0xA1,
                                        0x167F, 0x1681, 0x180E, 0x1FFF, 0x200B, 0x200C, 0x2027, 0x202A,
                                        0x202E, 0x2030, 0x205E, 0x2060, 0x2FFF, 0x3001, 0xFEFF, 0x1F600};
    // Each kept code point must pass through unchanged, the four-byte one at the end included, so
    // bytes of a sequence that is not removed must all survive.
    for (const char32_t cp : kept) {
        const std::string s = around(cp);
        EXPECT_EQ(strip_whitespace(s), s) << std::hex << static_cast<std::uint32_t>(cp);
    }
    // Empty input and input made only of blanks both give an empty string.
    EXPECT_EQ(strip_whitespace(""), "");
    EXPECT_EQ(strip_whitespace("   "), "");
}

// The rows expect the following. Integers give no text. A string made only of the characters 0, 1,
// x and z gives none, the empty string included. One trailing space is dropped and the rest is
// returned as text, even when it then looks like such a string: "0101 " gives "0101". Any other
// string, with capitals, tabs, or leading or inner blanks, comes back unchanged.
TEST(AttributeStr, TextOrNone) {
    // clang-format off
    const std::vector<std::pair<AttributeVal, std::optional<std::string>>> cases = {
        {AttributeVal{std::uint64_t{1}}, std::nullopt},
        {AttributeVal{std::uint64_t{0}}, std::nullopt},
        {AttributeVal{std::string{}}, std::nullopt},
        {AttributeVal{std::string{"0101"}}, std::nullopt},
        {AttributeVal{std::string{"x"}}, std::nullopt},
        {AttributeVal{std::string{"zz1"}}, std::nullopt},
        {AttributeVal{std::string{"0101 "}}, "0101"},
        {AttributeVal{std::string{"X"}}, "X"},
        {AttributeVal{std::string{"Z01"}}, "Z01"},
        {AttributeVal{std::string{" "}}, ""},
        {AttributeVal{std::string{"ab  "}}, "ab "},
        {AttributeVal{std::string{" ab"}}, " ab"},
        {AttributeVal{std::string{"ab\t"}}, "ab\t"},
        {AttributeVal{std::string{"u1 sub"}}, "u1 sub"},
    };
    // clang-format on
    for (const auto& [val, want] : cases) EXPECT_EQ(attribute_str(val), want);
}

}  // namespace
}  // namespace kelmora
