/*
 * Exercises read_cell_order, which turns text made of "module" and "cell" lines into a map from
 * each module name to its cell names in order, and is_valid_utf8. Each test feeds literal text and
 * checks the map. Cell lines before any module line are dropped, and naming a module again
 * replaces its list. CR LF and LF line ends read alike, and a byte order mark is skipped only at
 * the very start. The UTF-8 test pairs byte sequences with the verdict expected for each.
 */
#include "kelmora/netlist/cell_order.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelmora/utf8.hpp"

using kelmora::is_valid_utf8;
using kelmora::ModuleCellOrder;
using kelmora::read_cell_order;
using Cells = std::vector<std::string>;

// Without a module line, cell lines have no list to join, so even non-empty text yields an empty
// map; blank and space-only lines add nothing.
TEST(CellOrder, EmptyAndModuleLessTextsGiveEmptyMap) {
    EXPECT_TRUE(read_cell_order("").empty());
    EXPECT_TRUE(read_cell_order("cell a\ncell b\n").empty());
    EXPECT_TRUE(read_cell_order("\n\n  \n").empty());
}

TEST(CellOrder, CrLfReadsLikeLf) {
    const auto lf = read_cell_order("module top\ncell a\ncell b\n");
    const auto crlf = read_cell_order("module top\r\ncell a\r\ncell b\r\n");
    EXPECT_EQ(lf, crlf);
    EXPECT_EQ(lf.at("top"), (Cells{"a", "b"}));
    // Last line without a line feed, ending in a carriage return.
    EXPECT_EQ(read_cell_order("module top\ncell a\r").at("top"), Cells{"a"});
}

TEST(CellOrder, ByteOrderMarkOnlyAtTheStartIsSkipped) {
    EXPECT_EQ(read_cell_order("\xEF\xBB\xBFmodule top\ncell a\n").at("top"), Cells{"a"});
    EXPECT_EQ(read_cell_order("\xEF\xBB\xBF  module top\r\ncell a\n").at("top"), Cells{"a"});
    // Elsewhere it is part of the line, which then names no keyword.
    EXPECT_EQ(read_cell_order("module top\n\uFEFFcell a\ncell b\n").at("top"), Cells{"b"});
    // With two marks in a row only the first is skipped, so the line begins with the second, is
    // not a module line, and no module is recorded.
    EXPECT_TRUE(read_cell_order("\xEF\xBB\xBF\xEF\xBB\xBFmodule top\n").empty());
}

TEST(CellOrder, ModuleNamedAgainStartsAfresh) {
    // The second "module top" discards a and b, so top ends with c alone while other keeps x.
    const auto o = read_cell_order("module top\ncell a\ncell b\nmodule other\ncell x\nmodule top\ncell c\n");
    EXPECT_EQ(o.at("top"), Cells{"c"});
    EXPECT_EQ(o.at("other"), Cells{"x"});
}

TEST(CellOrder, ModuleNameAfterFirstDollar) {
    struct Case {
        const char* line;
        const char* name;
    };
    // The name is whatever follows the first dollar sign when there is one: "my$mod" gives "mod"
    // and a lone "$" gives an empty name. Without a dollar the word is taken whole.
    for (const Case& c : {Case{"module $paramod$adder$W=8", "paramod$adder$W=8"}, Case{"module my$mod", "mod"},
                          Case{"module $", ""}, Case{"module plain", "plain"}}) {
        const auto o = read_cell_order(std::string(c.line) + "\ncell u\n");
        ASSERT_EQ(o.size(), 1u) << c.line;
        EXPECT_EQ(o.begin()->first, c.name) << c.line;
        EXPECT_EQ(o.begin()->second, Cells{"u"}) << c.line;
    }
}

TEST(CellOrder, ExtraBlankAfterKeywordJoinsTheName) {
    // Only one blank after the keyword is consumed, so the second stays as the first character of
    // the name, for module and cell lines alike.
    const auto o = read_cell_order("module  top\ncell  a\n");
    ASSERT_EQ(o.count(" top"), 1u);
    EXPECT_EQ(o.count("top"), 0u);
    EXPECT_EQ(o.at(" top"), Cells{" a"});
}

TEST(CellOrder, IgnoredLines) {
    const auto o = read_cell_order(
        "cell early\n"
        "module top\n"
        "Cell upper\n"
        "MODULE other\n"
        "cell\ttabbed\n"
        "module\ttop2\n"
        "cell\n"
        "module\n"
        "wire w\n"
        "\n"
        "cell kept\n");
    // Keywords count only in lowercase and followed by a space, so the tab forms, capitalised
    // forms, bare keywords and "wire" are all skipped, as is the early cell. That leaves top as
    // the only module, holding "kept".
    ASSERT_EQ(o.size(), 1u);
    EXPECT_EQ(o.at("top"), Cells{"kept"});
}

TEST(CellOrder, RepeatsKeptAndWholeLineTrimmed) {
    // The whole line is trimmed before the keyword check, so leading tabs and trailing blanks
    // vanish. Repeated cells stay in order, and a space inside a cell name is kept.
    const auto o = read_cell_order("  module top  \n\t cell a \t\ncell a\ncell u1 extra\n");
    EXPECT_EQ(o.at("top"), (Cells{"a", "a", "u1 extra"}));
}

TEST(CellOrder, UnicodeWhiteSpaceTrimmed) {
    // U+00A0 before, U+3000 and U+2029 after; U+200B (not White_Space) stays.
    const auto o = read_cell_order("module top\n\u00a0cell a\u3000\u2029\ncell b\u200b\n");
    EXPECT_EQ(o.at("top"), (Cells{"a", "b\u200b"}));
}

TEST(Utf8, AcceptsAndRefuses) {
    struct Case {
        std::string bytes;
        bool ok;
    };
    // The NUL case is built with an explicit length of 3 because a plain C string would end at the
    // zero byte.
    const Case cases[] = {
        {"", true},
        {"plain ascii", true},
        {"\xc3\xa9", true},           // é
        {"\xf0\x9f\x98\x80", true},   // U+1F600
        {"\xf4\x8f\xbf\xbf", true},   // U+10FFFF
        {"\xc0\xaf", false},          // overlong
        {"\xe0\x80\xaf", false},      // overlong
        {"\xed\xa0\x80", false},      // surrogate
        {"\xf4\x90\x80\x80", false},  // above U+10FFFF
        {"\xc3", false},              // truncated
        {"\x80", false},              // lone continuation
        {"\xff", false},
        {std::string("a\0b", 3), true},  // NUL is valid UTF-8
    };
    // PrintToString puts the bytes into the failure message so that non-printable cases can be
    // told apart.
    for (const Case& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.ok) << testing::PrintToString(c.bytes);
}
