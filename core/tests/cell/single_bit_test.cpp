/*
 * Tests construct() on single-bit Yosys gates and ASAP7 cells. It checks which connections become
 * pins and in what order, and which missing or empty ports fail with which text. It also checks
 * the starting polarity and state bytes of flip-flops, that parameters are ignored, and what each
 * kind prints in debug mode. Failure texts are compared with the shared kMissingKey and
 * kEmptyIndex constants.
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

// Copies the cell's first npins pin ids into a vector for comparison.
Ids pins_of(const SimCell& c) { return Ids(c.pins, c.pins + c.npins); }

struct PinCase {
    const char* type;
    std::vector<const char*> pins;  // in the kind's pin order; connected to nets 10, 11, ...
};

// Every pin connected to its own net; the cell must list them in kind order.
const PinCase kPinCases[] = {
    {"$_MUX_", {"A", "B", "S", "Y"}},
    {"$_AOI3_", {"A", "B", "C", "Y"}},
    {"FAx1_ASAP7_75t_R", {"A", "B", "CI", "SN", "CON"}},
    {"HAxp5_ASAP7_75t_R", {"A", "B", "SN", "CON"}},
    {"TIEHIx1_ASAP7_75t_R", {"H"}},
    {"TIELOx1_ASAP7_75t_R", {"L"}},
    {"OA31x2_ASAP7_75t_R", {"A1", "A2", "A3", "B1", "Y"}},
    {"OA331x1_ASAP7_75t_R", {"A1", "A2", "A3", "B1", "B2", "B3", "C1", "Y"}},
    {"OAI311xp33_ASAP7_75t_R", {"A1", "A2", "A3", "B1", "C1", "Y"}},
    {"OAI331xp33_ASAP7_75t_R", {"A1", "A2", "A3", "B1", "B2", "B3", "C1", "Y"}},
    {"AOI331xp33_ASAP7_75t_R", {"A1", "A2", "A3", "B1", "B2", "B3", "C1", "Y"}},
    {"AOI311xp33_ASAP7_75t_R", {"A1", "A2", "A3", "B", "C", "Y"}},
    {"AO331x2_ASAP7_75t_R", {"A1", "A2", "A3", "B1", "B2", "B3", "C", "Y"}},
    {"OA333x2_ASAP7_75t_R", {"A1", "A2", "A3", "B1", "B2", "B3", "C1", "C2", "C3", "Y"}},
    {"A2O1A1O1Ixp25_ASAP7_75t_R", {"A1", "A2", "B", "C", "D", "Y"}},
    {"O2A1O1Ixp5_ASAP7_75t_R", {"A1", "A2", "B", "C", "Y"}},
    {"AND5x2_ASAP7_75t_R", {"A", "B", "C", "D", "E", "Y"}},
    {"HB4xp67_ASAP7_75t_R", {"A", "Y"}},
    {"DFFHQNx3_ASAP7_75t_R", {"CLK", "D", "QN"}},
    {"$_DFF_P_", {"C", "D", "Q"}},
    {"$_SDFF_PP0_", {"C", "R", "D", "Q"}},
};

class SingleBitPins : public testing::TestWithParam<PinCase> {};

// Conns sorts its ports by name, so the order of the cell's pins comes from the kind and not from
// the map.
TEST_P(SingleBitPins, InKindOrder) {
    const PinCase& c = GetParam();
    std::vector<std::pair<std::string, Ids>> ports;
    Ids expected;
    for (std::size_t i = 0; i < c.pins.size(); ++i) {
        // Net ids are 10 plus the pin's position: $_MUX_ gets A=10, B=11, S=12 and Y=13, and any
        // reordering shows as a mismatch.
        ports.push_back({c.pins[i], {10 + i}});
        expected.push_back(10 + i);
    }
    const Conns conns(ports);
    const auto built = construct(c.type, conns);
    // The cell's tag must equal the registry's tag for the type name.
    EXPECT_EQ(built.cell.tag, find_registration(c.type)->tag);
    EXPECT_EQ(pins_of(built.cell), expected);
}

void PrintTo(const PinCase& c, std::ostream* os) { *os << c.type; }

INSTANTIATE_TEST_SUITE_P(SingleBit, SingleBitPins, testing::ValuesIn(kPinCases),
                         [](const testing::TestParamInfo<PinCase>& p) { return test::type_label(p.param.type); });

// A missing Y leaves a 0 pin, while a missing input fails, as FailuresInLookUpOrder shows.
TEST(SingleBit, OnlyYMayBeAbsent) {
    const auto gate = construct("$_AND_", Conns{{"A", {4}}, {"B", {5}}});
    EXPECT_EQ(pins_of(gate.cell), (Ids{4, 5, 0}));
    const auto inv = construct("INVx1_ASAP7_75t_R", Conns{{"A", {4}}});
    EXPECT_EQ(pins_of(inv.cell), (Ids{4, 0}));
}

// Only the first id of a wide connection is used, so A [7, 8, 9] gives 7 and Y [12, 13] gives 12.
// EXTRA is not a pin of $_OR_ and is ignored even though it is empty.
TEST(SingleBit, FirstIdOfAWideConnectionAndUnusedPortsIgnored) {
    const auto b = construct("$_OR_", Conns{{"A", {7, 8, 9}}, {"B", {3}}, {"Y", {12, 13}}, {"EXTRA", {}}});
    EXPECT_EQ(pins_of(b.cell), (Ids{7, 3, 12}));
}

TEST(SingleBit, NetIdsAreKeptAsGiven) {
    // Ids are stored unchanged up to UINT64_MAX, and 1u << 31 is 2147483648.
    const std::uint64_t huge = UINT64_MAX;
    const auto b = construct("$_NOT_", Conns{{"A", {huge}}, {"Y", {1u << 31}}});
    EXPECT_EQ(pins_of(b.cell), (Ids{huge, 1u << 31}));
}

struct FailCase {
    const char* type;
    Conns conns;
    // The text refers to the namespace-level constants, which outlive the case array.
    const std::string& text;
};

// Each case has a missing port (kMissingKey) or an empty one (kEmptyIndex), and several have both.
// The expected text shows which is checked first. In the fourth case only Y is present and empty,
// yet it gives kEmptyIndex rather than a missing-A failure, so Y is read before A.
TEST(SingleBit, FailuresInLookUpOrder) {
    const FailCase cases[] = {
        {"$_AND_", Conns{}, kMissingKey},
        {"NAND2xp5_ASAP7_75t_R", Conns{{"B", {}}, {"Y", {5}}}, kMissingKey},  // A before B
        {"NAND2xp5_ASAP7_75t_R", Conns{{"A", {}}, {"Y", {5}}}, kEmptyIndex},
        {"NAND2xp5_ASAP7_75t_R", Conns{{"Y", {}}}, kEmptyIndex},  // Y before A
        {"$_AND_", Conns{{"A", {1}}, {"B", {2}}, {"Y", {}}}, kEmptyIndex},
        {"FAx1_ASAP7_75t_R", Conns{{"A", {1}}, {"B", {1}}, {"CI", {1}}, {"CON", {2}}}, kMissingKey},
        {"HAxp5_ASAP7_75t_R", Conns{{"A", {1}}, {"B", {1}}, {"SN", {2}}}, kMissingKey},
        {"TIEHIx1_ASAP7_75t_R", Conns{{"Y", {2}}}, kMissingKey},
        {"TIELOx1_ASAP7_75t_R", Conns{{"H", {2}}}, kMissingKey},
        {"TIELOx1_ASAP7_75t_R", Conns{{"L", {}}}, kEmptyIndex},
        {"OA31x2_ASAP7_75t_R", Conns{{"A1", {2}}, {"A2", {2}}, {"A3", {2}}, {"B", {2}}, {"Y", {3}}}, kMissingKey},
        {"AOI311xp33_ASAP7_75t_R", Conns{{"A1", {2}}, {"A2", {2}}, {"A3", {2}}, {"B1", {2}}, {"C", {2}}, {"Y", {3}}},
         kMissingKey},
        {"$_MUX_", Conns{{"a", {2}}, {"B", {2}}, {"S", {2}}, {"Y", {3}}}, kMissingKey},  // names are case-sensitive
        {"$_DFF_P_", Conns{{"C", {2}}, {"D", {3}}}, kMissingKey},
        {"$_DFF_P_", Conns{{"C", {}}, {"Q", {3}}}, kEmptyIndex},
        {"DFFHQNx1_ASAP7_75t_R", Conns{{"CLK", {2}}, {"D", {3}}, {"QN", {}}}, kEmptyIndex},
        {"$_SDFF_PP0_", Conns{{"C", {2}}, {"D", {3}}, {"Q", {4}}}, kMissingKey},
    };
    // failure_of returns nullopt when nothing fails, which never equals an expected text.
    for (const FailCase& c : cases) EXPECT_EQ(failure_of([&] { construct(c.type, c.conns); }), c.text) << c.type;
}

// Every flip-flop here starts with state[0] at 0, and its polarity bytes are fixed by the kind,
// not by connections.
TEST(SingleBit, FlipFlopBytes) {
    const auto dffhqn = construct("DFFHQNx2_ASAP7_75t_R", Conns{{"CLK", {2}}, {"D", {3}}, {"QN", {4}}});
    EXPECT_EQ(dffhqn.cell.state[0], 0);  // last_clk
    EXPECT_EQ(dffhqn.cell.pol[0], 0);
    const auto dff = construct("$_DFF_P_", Conns{{"C", {2}}, {"D", {3}}, {"Q", {4}}});
    EXPECT_EQ(dff.cell.pol[0], 1);    // clk_polarity
    EXPECT_EQ(dff.cell.state[0], 0);  // last_active
    const auto sdff = construct("$_SDFF_PP0_", Conns{{"C", {2}}, {"R", {5}}, {"D", {3}}, {"Q", {4}}});
    EXPECT_EQ(sdff.cell.pol[0], 1);  // clk_polarity
    EXPECT_EQ(sdff.cell.pol[1], 1);  // reset_polarity
    EXPECT_EQ(sdff.cell.pol[2], 0);  // reset_value
    EXPECT_EQ(sdff.cell.state[0], 0);
}

TEST(SingleBit, ParametersChangeNothing) {
    const Conns conns{{"A", {2}}, {"B", {3}}, {"S", {4}}, {"Y", {5}}};
    const auto plain = construct("$_NMUX_", conns);
    // Parameters, even ones named like real settings, leave pins, is_signed and polarity
    // unchanged: CLK_POLARITY 0 still leaves pol[0] at 1.
    const auto with = construct("$_NMUX_", conns, test::Params{{"A_SIGNED", 1}, {"WIDTH", 99}, {"CLK_POLARITY", 0}});
    EXPECT_EQ(pins_of(plain.cell), pins_of(with.cell));
    EXPECT_EQ(plain.cell.is_signed, with.cell.is_signed);
    const auto ff = construct("$_DFF_P_", Conns{{"C", {2}}, {"D", {3}}, {"Q", {4}}}, test::Params{{"CLK_POLARITY", 0}});
    EXPECT_EQ(ff.cell.pol[0], 1);
}

// In debug mode the whole connection map is printed before any pin lookup. An empty map therefore
// prints "{}" and only then fails with the missing-key text.
TEST(SingleBit, CommonRulePrintsBeforeLookingAtPins) {
    std::optional<std::string> failure;
    const std::string out =
        test::stdout_of([&] { failure = failure_of([] { construct("$_XOR_", Conns{}, {}, kDebug); }); });
    EXPECT_EQ(out, "Parsing connections: {}\n");
    EXPECT_EQ(failure, kMissingKey);

    // Ports the kind does not use, such as Z, still appear in the printed map.
    const std::string unused =
        test::stdout_of([] { construct("$_BUF_", Conns{{"A", {3}}, {"Y", {4}}, {"Z", {}}}, {}, kDebug); });
    EXPECT_EQ(unused,
              "Parsing connections: {\n    \"A\": [\n        3,\n    ],\n    \"Y\": [\n        4,\n    ],\n"
              "    \"Z\": [],\n}\n");
}

TEST(SingleBit, FlipFlopsPrintNothing) {
    // These flip-flop kinds print nothing even with debug on, yet fail on an empty map with the
    // same missing-key text.
    for (const char* type : {"$_DFF_P_", "$_SDFF_PP0_", "DFFHQNx1_ASAP7_75t_R"}) {
        std::optional<std::string> failure;
        const std::string out =
            test::stdout_of([&] { failure = failure_of([&] { construct(type, Conns{}, {}, kDebug); }); });
        EXPECT_EQ(out, "") << type;
        EXPECT_EQ(failure, kMissingKey) << type;
    }
}

TEST(SingleBit, NoPrintWithoutDebug) {
    // With Off, a successful construction prints nothing.
    EXPECT_EQ(test::stdout_of([] { construct("$_BUF_", Conns{{"A", {3}}, {"Y", {4}}}, {}, DebugLines::Off); }), "");
}

}  // namespace
}  // namespace kelmora
