#include "kelmora/netlist/diagnosis.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace kelmora {
namespace {

struct SniffCase {
    std::string_view text;
    TextKind kind;
};

// The hints of a misplaced file rest on these guesses; a wrong guess would
// tell a user who gave the right file that it is the wrong one.
constexpr SniffCase kSniffCases[] = {
    {"{\"creator\": \"Yosys\"", TextKind::Json},
    {"\xEF\xBB\xBF  \n[1, 2]", TextKind::Json},
    {"module top\ncell a\ncell b\n", TextKind::OrderFile},
    {"14. Executing TORDER pass.\nmodule top\n", TextKind::OrderFile},
    {"module $paramod$adder$W=8\n  cell $and$x.v:3$1\n", TextKind::OrderFile},
    {"module top\n", TextKind::Other},  // one line of an order file, or of anything
    {"module top(input a, output y);\nendmodule\n", TextKind::Verilog},
    {"module top;\n", TextKind::Verilog},
    {"module top #(parameter W = 8)\n", TextKind::Verilog},
    {"`timescale 1ns/1ps\n", TextKind::Verilog},
    {"// a comment\nmodule top\n  (input a);\n  assign y = a;\n", TextKind::Verilog},
    {"", TextKind::Other},
    {"hello\n", TextKind::Other},
};

TEST(Diagnosis, SniffTellsTheThreeKindsOfFileApart) {
    for (const SniffCase& c : kSniffCases) EXPECT_EQ(sniff_text(c.text), c.kind) << c.text;
}

TEST(Diagnosis, SniffLooksAtTheStartOnly) {
    // A cell named like a Verilog keyword deep in a large order file.
    std::string text = "module top\n";
    while (text.size() < 10000) text += "cell c\n";
    EXPECT_EQ(sniff_text(text + "always\n"), TextKind::OrderFile);
}

TEST(Diagnosis, QuotedListJoinsAndCuts) {
    using V = std::vector<std::string_view>;
    EXPECT_EQ(quoted_list(V{}), "");
    EXPECT_EQ(quoted_list(V{"a"}), "`a`");
    EXPECT_EQ(quoted_list(V{"a", "b"}), "`a` and `b`");
    EXPECT_EQ(quoted_list(V{"a", "b", "c"}), "`a`, `b` and `c`");
    EXPECT_EQ(quoted_list(V{"a", "b", "c", "d"}, 2), "`a`, `b` and 2 more");
}

TEST(Diagnosis, UndefinedBitNoteCountsFromTheLeastSignificantBit) {
    const std::vector<BitVal> bits{BitVal::Net(2), BitVal::Const(ConstBit::One), BitVal::Const(ConstBit::Z),
                                   BitVal::Const(ConstBit::X)};
    const std::string note = undefined_bit_note(bits, "the net `n`");
    EXPECT_TRUE(note.starts_with("bit 2 of the net `n` is a \"z\" constant")) << note;
}

TEST(Diagnosis, AnOrderThatFitsGetsNoWarning) {
    EXPECT_FALSE(order_coverage_text({3, 3, 0}, "top"));
    EXPECT_FALSE(order_coverage_text({3, 1, 0}, "top"));  // the rest follow in file order
    EXPECT_FALSE(order_coverage_text({0, 0, 4}, "top"));  // no cells, nothing to order
    EXPECT_TRUE(order_coverage_text({3, 0, 0}, "top"));
    EXPECT_TRUE(order_coverage_text({3, 3, 1}, "top"));
}

}  // namespace
}  // namespace kelmora
