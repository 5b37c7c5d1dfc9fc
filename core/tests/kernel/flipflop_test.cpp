// Flip-flop event rules: edges are seen between two evaluations of the cell,
// against the levels it remembers, fresh and after reset.
#include <gtest/gtest.h>

#include "kernel/kernel_fixture.hpp"

namespace kelmora::test {
namespace {

void level(Design& d, std::uint64_t net, int v) { set_net(d.signals, net, static_cast<std::uint8_t>(v)); }
int at(const Design& d, std::uint64_t net) { return d.signals.values[net]; }

TEST(SingleBitFlipFlop, DffhqnCapturesInvertedAtOnceWhenClockStartsHigh) {
    Cells cells;
    cells.gate(tag::DFFHQN, {2, 3, 4});  // CLK D QN
    Design d = make_design(std::move(cells), 5);
    level(d, 2, 1);
    level(d, 3, 0);
    eval_cells(d);
    EXPECT_EQ(at(d, 4), 1);
    level(d, 3, 1);
    eval_cells(d);  // clock stays high: no capture
    EXPECT_EQ(at(d, 4), 1);
    reset_design(d);
    level(d, 2, 1);
    level(d, 3, 1);
    level(d, 4, 1);
    eval_cells(d);  // after reset last_clk is 0 again
    EXPECT_EQ(at(d, 4), 0);
}

TEST(SingleBitFlipFlop, DffPCapturesOncePerRisingEdge) {
    Cells cells;
    cells.gate(tag::DFF_P, {2, 3, 4});  // C D Q
    Design d = make_design(std::move(cells), 5);
    level(d, 3, 1);
    level(d, 2, 1);
    ASSERT_TRUE(settle(d));
    EXPECT_EQ(at(d, 4), 1);
    level(d, 3, 0);
    ASSERT_TRUE(settle(d));
    ASSERT_TRUE(settle(d));
    EXPECT_EQ(at(d, 4), 1);  // D changed while the clock stayed high
    level(d, 2, 0);
    ASSERT_TRUE(settle(d));
    level(d, 2, 1);
    ASSERT_TRUE(settle(d));
    EXPECT_EQ(at(d, 4), 0);
}

TEST(SingleBitFlipFlop, SdffResetsAtTheEdgeOnly) {
    Cells cells;
    cells.gate(tag::SDFF_PP0, {2, 3, 4, 5});  // C R D Q
    Design d = make_design(std::move(cells), 6);
    level(d, 4, 1);
    level(d, 2, 1);
    eval_cells(d);
    EXPECT_EQ(at(d, 5), 1);
    level(d, 2, 0);
    level(d, 3, 1);
    eval_cells(d);
    EXPECT_EQ(at(d, 5), 1);  // R between edges keeps Q
    level(d, 2, 1);
    eval_cells(d);
    EXPECT_EQ(at(d, 5), 0);
}

TEST(SingleBitFlipFlop, StuckOutputStillUpdatesTheState) {
    Cells cells;
    cells.gate(tag::DFF_P, {2, 3, 4});
    Design d = make_design(std::move(cells), 5);
    stick_net(d.signals, 4, 0);
    level(d, 3, 1);
    level(d, 2, 1);
    eval_cells(d);
    EXPECT_EQ(at(d, 4), 0);
    EXPECT_EQ(d.sim_cells.cells[0].state[0], 1);
    unstick_net(d.signals, 4);
    eval_cells(d);  // the edge has passed
    EXPECT_EQ(at(d, 4), 0);
}

// Two stages capture together in either order: the second takes the first's
// old Q at the first edge, the new one at the second.
TEST(SingleBitFlipFlop, ChainMovesOneStagePerEdgeInEitherOrder) {
    for (bool first_stage_first : {true, false}) {
        Cells cells;
        if (first_stage_first) {
            cells.gate(tag::DFF_P, {2, 3, 4});  // D=3 -> Q=4
            cells.gate(tag::DFF_P, {2, 4, 5});  // D=4 -> Q=5
        } else {
            cells.gate(tag::DFF_P, {2, 4, 5});
            cells.gate(tag::DFF_P, {2, 3, 4});
        }
        Design d = make_design(std::move(cells), 6);
        d.clock_net = NetRef{2, 1};
        level(d, 3, 1);
        ASSERT_TRUE(eval_clocked(d, 1u));
        EXPECT_EQ(at(d, 4), 1);
        EXPECT_EQ(at(d, 5), 0);
        ASSERT_TRUE(eval_clocked(d, 1u));
        EXPECT_EQ(at(d, 5), 1);
    }
}

TEST(WordFlipFlop, DffActiveLowDiffersFreshAndAfterReset) {
    Cells cells;
    cells.dff(2, 0, {3, 4}, {5, 6});
    Design d = make_design(std::move(cells), 7);
    put(d, {3, 4}, 3);
    eval_cells(d);  // clock 0, fresh: last_clk 0 is the active level
    EXPECT_EQ(bits_msb_first(d, {5, 6}), "00");
    reset_design(d);
    EXPECT_EQ(d.sim_cells.cells[0].state[0], 1);
    put(d, {3, 4}, 3);
    eval_cells(d);
    EXPECT_EQ(bits_msb_first(d, {5, 6}), "11");
}

TEST(WordFlipFlop, DffCapturesOnceWhileTheClockStaysActive) {
    Cells cells;
    cells.dff(2, 1, {3}, {4});
    Design d = make_design(std::move(cells), 5);
    level(d, 3, 1);
    eval_cells(d);
    EXPECT_EQ(at(d, 4), 0);
    level(d, 2, 1);
    eval_cells(d);
    EXPECT_EQ(at(d, 4), 1);
    level(d, 3, 0);
    eval_cells(d);
    eval_cells(d);
    EXPECT_EQ(at(d, 4), 1);
}

// D = n1, n2 and Q = n2, n3: every D bit is read before Q lands, so n3
// takes n2's old value.
TEST(WordFlipFlop, OverlappingDAndQReadBeforeAnyBitLands) {
    Cells cells;
    cells.dff(2, 1, {3, 4}, {4, 5});
    Design d = make_design(std::move(cells), 6);
    level(d, 3, 1);
    level(d, 2, 1);
    eval_cells(d);
    EXPECT_EQ(at(d, 4), 1);
    EXPECT_EQ(at(d, 5), 0);
}

TEST(WordFlipFlop, AldffLoadsOnEventsOnly) {
    // CLK 2, ALOAD 3, AD 4, D 5, Q 6; both active high.
    Cells cells;
    cells.aldff(2, 3, 1, 1, {4}, {5}, {6});
    Design d = make_design(std::move(cells), 7);
    level(d, 4, 1);
    level(d, 3, 1);
    eval_cells(d);  // load edge
    EXPECT_EQ(at(d, 6), 1);
    level(d, 4, 0);
    eval_cells(d);  // AD changes while ALOAD stays active: no effect
    EXPECT_EQ(at(d, 6), 1);
    level(d, 5, 1);
    level(d, 2, 1);
    eval_cells(d);  // clock edge while loading takes AD, not D
    EXPECT_EQ(at(d, 6), 0);
    level(d, 3, 0);
    level(d, 2, 0);
    eval_cells(d);
    level(d, 2, 1);
    eval_cells(d);  // load inactive: clock edge takes D
    EXPECT_EQ(at(d, 6), 1);
}

TEST(WordFlipFlop, AldffActiveLowLoadFreshAndAfterReset) {
    Cells cells;
    cells.aldff(2, 3, 1, 0, {4}, {5}, {6});
    Design d = make_design(std::move(cells), 7);
    level(d, 4, 1);
    eval_cells(d);  // ALOAD 0 is active, but fresh last_aload 0 sees no edge
    EXPECT_EQ(at(d, 6), 0);
    reset_design(d);
    level(d, 4, 1);
    eval_cells(d);
    EXPECT_EQ(at(d, 6), 1);
}

TEST(WordFlipFlop, AdffeResetEnableAndWidths) {
    // CLK 2, ARST 3, EN 4, D 5..7, Q 8..10; reset value 2 bits (01) onto 3-bit Q.
    Cells cells;
    cells.adffe(2, 3, 4, 1, 1, 1, {1, 0}, {5, 6, 7}, {8, 9, 10});
    Design d = make_design(std::move(cells), 11);
    put(d, {5, 6, 7}, 7);
    put(d, {8, 9, 10}, 4);
    level(d, 2, 1);
    eval_cells(d);  // clock edge, EN inactive: Q kept
    EXPECT_EQ(bits_msb_first(d, {8, 9, 10}), "100");
    level(d, 2, 0);
    eval_cells(d);
    level(d, 4, 1);
    level(d, 2, 1);
    eval_cells(d);  // enabled edge
    EXPECT_EQ(bits_msb_first(d, {8, 9, 10}), "111");
    level(d, 3, 1);
    eval_cells(d);  // reset edge: only the bits reset_value covers
    EXPECT_EQ(bits_msb_first(d, {8, 9, 10}), "101");
    put(d, {8, 9, 10}, 0);
    eval_cells(d);  // reset held, no edge
    EXPECT_EQ(bits_msb_first(d, {8, 9, 10}), "000");
    level(d, 4, 0);
    level(d, 2, 0);
    eval_cells(d);
    level(d, 2, 1);
    eval_cells(d);  // clock edge under reset, EN irrelevant
    EXPECT_EQ(bits_msb_first(d, {8, 9, 10}), "001");
}

TEST(WordFlipFlop, AdffeActiveLowResetFreshAndAfterReset) {
    Cells cells;
    cells.adffe(2, 3, 4, 1, 1, 0, {1}, {5}, {6});
    Design d = make_design(std::move(cells), 7);
    eval_cells(d);  // ARST held at 0 (active), fresh: not reset until a clock edge
    EXPECT_EQ(at(d, 6), 0);
    level(d, 2, 1);
    eval_cells(d);
    EXPECT_EQ(at(d, 6), 1);
    reset_design(d);
    EXPECT_EQ(d.sim_cells.cells[0].state[0], 0);
    EXPECT_EQ(d.sim_cells.cells[0].state[1], 1);
    eval_cells(d);  // after reset: reset edge at the first evaluation
    EXPECT_EQ(at(d, 6), 1);
}

}  // namespace
}  // namespace kelmora::test
