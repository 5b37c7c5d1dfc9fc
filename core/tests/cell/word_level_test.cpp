/*
 * Checks how construct turns a word-level cell type, a connection map and a parameter map into a
 * built cell: its tag, its is_signed flag, per-slot net lists, single-net slots, polarities,
 * remembered levels and reset-value bits. Failures are caught by failure_of and compared with the
 * shared texts kMissingKey and kEmptyIndex. Together these cases fix the order in which construct
 * reads keys: for example, S comes before the word pins of a mux, and parameters come before the
 * pins of a flip-flop. stdout_of captures what construct prints when given kDebug.
 */
#include <gtest/gtest.h>

#include "cell/cell_test_support.hpp"

namespace kelmora {
namespace {

using test::Conns;
using test::construct;
using test::failure_of;
using test::Ids;
using test::kDebug;
using test::kEmptyIndex;
using test::kMissingKey;
using test::Params;

// Shared operands for binary cells: B is deliberately empty, so an empty list must come through as
// an empty list, not be rejected.
const Conns kOperands{{"A", {2, 3}}, {"B", {}}, {"Y", {4, 5, 6}}};

TEST(WordLevel, OperandListsAreCopiedWhole) {
    const auto b = construct("$add", kOperands);
    EXPECT_EQ(b.cell.tag, tag::Add);
    EXPECT_EQ(b.list(slot::A), (Ids{2, 3}));
    EXPECT_EQ(b.list(slot::B), (Ids{}));
    EXPECT_EQ(b.list(slot::Y), (Ids{4, 5, 6}));
}

// One signedness probe: a cell type, its parameters and the expected is_signed value.
struct SignCase {
    const char* type;
    Params params;
    int is_signed;
};

TEST(WordLevel, Signedness) {
    // Any nonzero A_SIGNED or B_SIGNED value counts as signed, e.g. 7 or 2 give 1, and absent
    // parameters read as 0 for these types. For $shr, $shl and $neg only A_SIGNED decides, so
    // B_SIGNED 1 alone still gives 0.
    const SignCase cases[] = {
        {"$add", {}, 0},
        {"$sub", {{"A_SIGNED", 0}, {"B_SIGNED", 1}}, 1},
        {"$mul", {{"A_SIGNED", 2}}, 1},
        {"$eq", {{"A_SIGNED", 0}, {"B_SIGNED", 0}}, 0},
        {"$xor", {{"B_SIGNED", 7}}, 1},
        {"$shr", {{"B_SIGNED", 1}}, 0},  // the shift amount is unsigned
        {"$shl", {{"A_SIGNED", 1}}, 1},
        {"$neg", {{"B_SIGNED", 1}}, 0},
        {"$neg", {{"A_SIGNED", 1}}, 1},
    };
    for (const SignCase& c : cases) {
        const auto b = construct(c.type, kOperands, c.params);
        EXPECT_EQ(b.cell.is_signed, c.is_signed) << c.type;
    }
    // Unlike the binary types, $not and $pos require A_SIGNED: leaving it out fails with
    // kMissingKey, even when B_SIGNED is given.
    const Conns unary{{"A", {2}}, {"Y", {3}}};
    EXPECT_EQ(construct("$not", unary, Params{{"A_SIGNED", 0}}).cell.is_signed, 0);
    EXPECT_EQ(construct("$pos", unary, Params{{"A_SIGNED", 5}}).cell.is_signed, 1);
    EXPECT_EQ(failure_of([&] { construct("$not", unary); }), kMissingKey);
    EXPECT_EQ(failure_of([&] { construct("$pos", unary, Params{{"B_SIGNED", 1}}); }), kMissingKey);
}

TEST(WordLevel, MultiplexerLayouts) {
    // The mux select is a single-net slot, so only the first id of S (9 of 9, 10, 11) is stored in
    // w.net. A, B and Y stay lists.
    const auto mux = construct("$mux", Conns{{"A", {2}}, {"B", {3}}, {"S", {9, 10, 11}}, {"Y", {4}}});
    EXPECT_EQ(mux.cell.w.net[slot::MUX_S], 9u);
    EXPECT_EQ(mux.list(slot::A), (Ids{2}));
    EXPECT_EQ(mux.list(slot::B), (Ids{3}));
    EXPECT_EQ(mux.list(slot::Y), (Ids{4}));

    // $bmux and $pmux keep S as a whole list rather than a single net.
    const auto bmux = construct("$bmux", Conns{{"A", {2, 3, 4, 5}}, {"S", {6, 7}}, {"Y", {8}}});
    EXPECT_EQ(bmux.list(slot::S), (Ids{6, 7}));
    EXPECT_EQ(bmux.list(slot::A), (Ids{2, 3, 4, 5}));
    EXPECT_EQ(bmux.list(slot::Y), (Ids{8}));

    const auto pmux = construct("$pmux", Conns{{"A", {2}}, {"B", {3, 4}}, {"S", {6, 7}}, {"Y", {8}}});
    EXPECT_EQ(pmux.list(slot::S), (Ids{6, 7}));
    EXPECT_EQ(pmux.list(slot::B), (Ids{3, 4}));
}

TEST(WordLevel, FlipFlopLayouts) {
    // CLK_POLARITY 2 is stored as pol[0] == 1, so any nonzero value becomes 1. CLK is a single net
    // and takes only the first id, 3 of {3, 4}.
    const auto dff = construct("$dff", Conns{{"CLK", {3, 4}}, {"D", {5, 6}}, {"Q", {7, 8}}, {"EN", {9}}},
                               Params{{"CLK_POLARITY", 2}});
    EXPECT_EQ(dff.cell.pol[0], 1);
    EXPECT_EQ(dff.cell.w.net[slot::CLK], 3u);
    EXPECT_EQ(dff.list(slot::D), (Ids{5, 6}));
    EXPECT_EQ(dff.list(slot::Q), (Ids{7, 8}));

    const auto aldff = construct("$aldff", Conns{{"CLK", {3}}, {"ALOAD", {4}}, {"AD", {5}}, {"D", {6}}, {"Q", {7}}},
                                 Params{{"CLK_POLARITY", 0}, {"ALOAD_POLARITY", 1}});
    EXPECT_EQ(aldff.cell.pol[0], 0);
    EXPECT_EQ(aldff.cell.pol[1], 1);
    EXPECT_EQ(aldff.cell.w.net[slot::CLK], 3u);
    EXPECT_EQ(aldff.cell.w.net[slot::ALOAD], 4u);
    EXPECT_EQ(aldff.list(slot::AD), (Ids{5}));
    EXPECT_EQ(aldff.list(slot::D), (Ids{6}));
    EXPECT_EQ(aldff.list(slot::Q), (Ids{7}));

    // Polarities are stored in the order CLK, EN, ARST in pol[0..2]. ARST_VALUE 0b1010 with WIDTH
    // 4 becomes the bits 0, 1, 0, 1, least significant first.
    const auto adffe = construct(
        "$adffe", Conns{{"CLK", {3}}, {"ARST", {4}}, {"EN", {5}}, {"D", {6, 7, 8, 9}}, {"Q", {10, 11, 12, 13}}},
        Params{{"ARST_VALUE", 0b1010}, {"WIDTH", 4}, {"CLK_POLARITY", 1}, {"EN_POLARITY", 0}, {"ARST_POLARITY", 0}});
    EXPECT_EQ(adffe.cell.w.net[slot::CLK], 3u);
    EXPECT_EQ(adffe.cell.w.net[slot::ARST], 4u);
    EXPECT_EQ(adffe.cell.w.net[slot::EN], 5u);
    EXPECT_EQ(adffe.cell.pol[0], 1);
    EXPECT_EQ(adffe.cell.pol[1], 0);
    EXPECT_EQ(adffe.cell.pol[2], 0);
    EXPECT_EQ(adffe.list(slot::RESET_VALUE), (Ids{0, 1, 0, 1}));
    EXPECT_EQ(adffe.list(slot::Q), (Ids{10, 11, 12, 13}));

    // Every remembered level starts at 0, also for inactive-low polarities.
    for (const auto* b : {&dff, &aldff, &adffe}) {
        EXPECT_EQ(b->cell.state[0], 0);
        EXPECT_EQ(b->cell.state[1], 0);
    }
}

// Builds an $adffe whose polarities are all 1 and whose D and Q are each q_width copies of net 2.
// It returns only RESET_VALUE, so WIDTH, ARST_VALUE and the width of Q can be varied
// independently.
Ids adffe_reset_value(std::uint64_t width, std::uint64_t value, std::size_t q_width) {
    Ids q(q_width, 2);
    const Conns conns({{"CLK", {3}}, {"ARST", {4}}, {"EN", {5}}, {"D", q}, {"Q", q}});
    const Params params{
        {"ARST_VALUE", value}, {"WIDTH", width}, {"CLK_POLARITY", 1}, {"EN_POLARITY", 1}, {"ARST_POLARITY", 1}};
    return construct("$adffe", conns, params).list(slot::RESET_VALUE);
}

TEST(WordLevel, ResetValueBits) {
    // With WIDTH 70 and an all-ones 64-bit value, bits 0..63 are 1 and bits 64..69 are 0, because
    // the value has no bits above 63.
    Ids wide(64, 1);
    wide.resize(70, 0);
    EXPECT_EQ(adffe_reset_value(70, UINT64_MAX, 70), wide);
    // WIDTH 0 yields no bits at all, whatever the value. WIDTH 2 keeps only the low two bits of
    // 0b111.
    EXPECT_EQ(adffe_reset_value(0, UINT64_MAX, 8), Ids{});
    EXPECT_EQ(adffe_reset_value(3, 0b110, 1), (Ids{0, 1, 1}));  // independent of |Q|
    EXPECT_EQ(adffe_reset_value(2, 0b111, 8), (Ids{1, 1}));
    // A WIDTH no memory could hold is cut to what Q can use, never allocated.
    const Ids huge = adffe_reset_value(UINT64_MAX, 0b101, 3);
    // With WIDTH UINT64_MAX and a 3-bit Q, the list holds 64 bits. Its first three are 0b101,
    // least significant first.
    EXPECT_EQ(huge.size(), 64u);
    EXPECT_EQ((Ids{huge.begin(), huge.begin() + 3}), (Ids{1, 0, 1}));
}

// text refers to one of the shared failure strings, which outlive the case array.
struct FailCase {
    const char* type;
    Conns conns;
    Params params;
    const std::string& text;
};

TEST(WordLevel, Failures) {
    const Params adffe_params{
        {"ARST_VALUE", 0}, {"WIDTH", 1}, {"CLK_POLARITY", 1}, {"EN_POLARITY", 1}, {"ARST_POLARITY", 1}};
    // Each case shows which key construct reads first. A $mux with only an empty S fails on the
    // emptiness, not on the missing A, B or Y. A $dff with only an empty CLK fails on the missing
    // CLK_POLARITY. An $aldff without ALOAD_POLARITY, or an $adffe without ARST_POLARITY, fails
    // even when all its pins are given.
    const FailCase cases[] = {
        {"$add", Conns{}, {}, kMissingKey},
        {"$and", Conns{{"A", {1}}, {"B", {1}}}, {}, kMissingKey},
        {"$pmux", Conns{{"A", {1}}, {"B", {1}}, {"S", {1}}}, {}, kMissingKey},
        {"$mux", Conns{{"A", {1}}, {"B", {1}}, {"Y", {1}}}, {}, kMissingKey},
        {"$mux", Conns{{"S", {}}}, {}, kEmptyIndex},  // S before the word pins
        {"$dff", Conns{{"CLK", {}}, {"D", {1}}, {"Q", {2}}}, {{"CLK_POLARITY", 1}}, kEmptyIndex},
        {"$dff", Conns{{"CLK", {}}}, {}, kMissingKey},  // parameters before pins
        {"$aldff",
         Conns{{"CLK", {1}}, {"ALOAD", {}}, {"AD", {1}}, {"D", {1}}, {"Q", {1}}},
         {{"CLK_POLARITY", 1}, {"ALOAD_POLARITY", 1}},
         kEmptyIndex},
        {"$aldff",
         Conns{{"CLK", {1}}, {"ALOAD", {1}}, {"AD", {1}}, {"D", {1}}, {"Q", {1}}},
         {{"CLK_POLARITY", 1}},
         kMissingKey},
        {"$adffe", Conns{{"CLK", {1}}, {"ARST", {}}}, adffe_params, kEmptyIndex},               // ARST before EN
        {"$adffe", Conns{{"CLK", {1}}, {"ARST", {1}}, {"EN", {}}}, adffe_params, kEmptyIndex},  // EN before D
        {"$adffe",
         Conns{{"CLK", {}}},
         {{"ARST_VALUE", 0}, {"WIDTH", 1}, {"CLK_POLARITY", 1}, {"EN_POLARITY", 1}},
         kMissingKey},
        {"$reduce_or", Conns{{"Y", {1}}}, {}, kMissingKey},
        {"$logic_or", Conns{{"A", {1}}, {"Y", {1}}}, {}, kMissingKey},
    };
    // Each failure text is compared with the expected text, and the type name is streamed so a
    // failing case can be identified.
    for (const FailCase& c : cases)
        EXPECT_EQ(failure_of([&] { construct(c.type, c.conns, c.params); }), c.text) << c.type;
}

// Word pins may be empty lists: only single-net pins such as S or CLK must hold at least one id.
// $reduce_bool is built with the ReduceOr tag.
TEST(WordLevel, EmptyWordPinsAreAccepted) {
    const auto b = construct("$logic_and", Conns{{"A", {}}, {"B", {}}, {"Y", {}}});
    EXPECT_EQ(b.list(slot::Y), Ids{});
    const auto r = construct("$reduce_bool", Conns{{"A", {}}, {"Y", {}}});
    EXPECT_EQ(r.cell.tag, tag::ReduceOr);
}

TEST(WordLevel, TwentyTwoKindsPrintTheirConnections) {
    const char* printing[] = {"$add",        "$div",       "$eq",          "$ge",  "$gt", "$le",
                              "$lt",         "$mod",       "$mul",         "$neg", "$ne", "$sub",
                              "$logic_and",  "$logic_not", "$logic_or",    "$and", "$or", "$xor",
                              "$reduce_and", "$reduce_or", "$reduce_bool", "$shl", "$shr"};
    const char* silent[] = {"$aldff", "$adffe", "$bmux", "$mux", "$not", "$pmux", "$pos", "$dff"};
    for (const char* type : printing) {
        // With kDebug, each printing type prints the empty connection map before failing on its
        // first missing key. The silent types fail without printing. failure_of swallows the
        // failure so only the output is compared.
        const std::string out = test::stdout_of([&] { failure_of([&] { construct(type, Conns{}, {}, kDebug); }); });
        EXPECT_EQ(out, "Parsing connections: {}\n") << type;
    }
    for (const char* type : silent) {
        const std::string out = test::stdout_of([&] { failure_of([&] { construct(type, Conns{}, {}, kDebug); }); });
        EXPECT_EQ(out, "") << type;
    }
}

TEST(WordLevel, PrintsTheWholeMapThenFails) {
    std::optional<std::string> failure;
    const std::string out = test::stdout_of(
        [&] { failure = failure_of([] { construct("$and", Conns{{"B", {2}}, {"A", {}}}, {}, kDebug); }); });
    // The whole map is printed before the missing Y fails. A is printed before B although B was
    // listed first, with four-space indentation and a trailing comma after each entry and element.
    EXPECT_EQ(out, "Parsing connections: {\n    \"A\": [],\n    \"B\": [\n        2,\n    ],\n}\n");
    EXPECT_EQ(failure, kMissingKey);
}

}  // namespace
}  // namespace kelmora
