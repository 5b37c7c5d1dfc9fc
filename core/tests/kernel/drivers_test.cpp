// settle, the clocked drivers, reset, forcing, and the non-settling bound.
#include <gtest/gtest.h>

#include "kernel/kernel_fixture.hpp"

namespace kelmora::test {
namespace {

// One $_DFF_P_ clocked by the configured clock (active level 1).
struct DffDesign {
    Design d;
    static constexpr std::uint64_t clk = 2, dnet = 3, q = 4;
    DffDesign() : d(make()) { d.clock_net = NetRef{clk, 1}; }
    static Design make() {
        Cells cells;
        cells.gate(tag::DFF_P, {clk, dnet, q});
        return make_design(std::move(cells), 5);
    }
};

TEST(Drivers, OneCycleOfADffWalkthrough) {
    DffDesign f;
    Design& d = f.d;
    set_net(d.signals, f.dnet, 1);
    // First settle: nothing changes, one pass.
    d.signals.changed = 0;
    ASSERT_TRUE(settle(d));
    EXPECT_EQ(d.signals.values[f.q], 0);
    // Drive to 1: one rising change of the clock, changed untouched.
    d.signals.changed = 0;
    drive_net(d.signals, f.clk, 1);
    EXPECT_EQ(d.signals.rising[f.clk], 1u);
    EXPECT_EQ(d.signals.changed, 0);
    // The next settle captures in its first pass.
    eval_cells(d);
    EXPECT_EQ(d.signals.values[f.q], 1);
    EXPECT_EQ(d.signals.rising[f.q], 1u);
    EXPECT_EQ(d.signals.changed, 1);
    d.signals.changed = 0;
    eval_cells(d);
    EXPECT_EQ(d.signals.changed, 0);  // and ends after its second

    // The same cycle through eval_clocked gives the same counts.
    DffDesign g;
    set_net(g.d.signals, g.dnet, 1);
    ASSERT_TRUE(eval_clocked(g.d, std::nullopt));
    EXPECT_EQ(g.d.signals.rising[g.clk], 1u);
    EXPECT_EQ(g.d.signals.falling[g.clk], 1u);
    EXPECT_EQ(g.d.signals.values[g.clk], 0);
    EXPECT_EQ(g.d.signals.rising[g.q], 1u);
    EXPECT_EQ(g.d.signals.falling[g.q], 0u);
}

TEST(Drivers, ClockedCycleCounts) {
    DffDesign f;
    ASSERT_TRUE(eval_clocked(f.d, 0u));
    EXPECT_EQ(f.d.signals.rising[f.clk], 0u);
    ASSERT_TRUE(eval_clocked(f.d, 3u));
    EXPECT_EQ(f.d.signals.rising[f.clk], 3u);
    EXPECT_EQ(f.d.signals.falling[f.clk], 3u);
}

TEST(Drivers, MissingClockFailsFirst) {
    Cells cells;
    Design d = make_design(std::move(cells), 3);
    for (auto cycles : {std::optional<std::uint32_t>{}, std::optional<std::uint32_t>{0u}}) {
        auto r = eval_clocked(d, cycles);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), "No clock configured");
    }
}

TEST(Drivers, EmptyDesignStillDrivesTheClock) {
    Design d = make_design(Cells{}, 3);
    d.clock_net = NetRef{2, 1};
    ASSERT_TRUE(settle(d));
    ASSERT_TRUE(eval_clocked(d, 1u));
    EXPECT_EQ(d.signals.rising[2], 1u);
    EXPECT_EQ(d.signals.falling[2], 1u);
}

TEST(Drivers, ClockStartingActiveCountsOnlyTheDriveBack) {
    DffDesign f;
    set_net(f.d.signals, f.clk, 1);
    f.d.signals.rising[f.clk] = 0;
    ASSERT_TRUE(eval_clocked(f.d, 1u));
    EXPECT_EQ(f.d.signals.rising[f.clk], 0u);
    EXPECT_EQ(f.d.signals.falling[f.clk], 1u);
}

TEST(Drivers, StuckClockCapturesNothing) {
    DffDesign f;
    set_net(f.d.signals, f.dnet, 1);
    ASSERT_TRUE(stick_signal(f.d, f.clk, 0));
    ASSERT_TRUE(eval_clocked(f.d, 4u));
    EXPECT_EQ(f.d.signals.rising[f.clk], 0u);
    EXPECT_EQ(f.d.signals.values[f.q], 0);
}

// A fresh $dff with clk_polarity 0 remembers its clock as active, so it
// captures only when the drive back to 0 makes a real edge.
TEST(Drivers, ActiveLowClockCapturesOnTheSecondDrive) {
    Cells cells;
    cells.dff(2, 0, {3}, {4});
    Design d = make_design(std::move(cells), 5);
    d.clock_net = NetRef{2, 1};
    set_net(d.signals, 3, 1);
    ASSERT_TRUE(settle(d));
    EXPECT_EQ(d.signals.values[4], 0);
    ASSERT_TRUE(eval_clocked(d, 1u));
    EXPECT_EQ(d.signals.values[4], 1);
}

TEST(Drivers, ResetClocked) {
    DffDesign f;
    f.d.reset_net = NetRef{f.dnet, 1};  // reset drives D for this probe
    ASSERT_TRUE(eval_reset_clocked(f.d, 0u));
    EXPECT_EQ(f.d.signals.rising[f.dnet], 1u);
    EXPECT_EQ(f.d.signals.falling[f.dnet], 1u);
    EXPECT_EQ(f.d.signals.values[f.q], 0);
    ASSERT_TRUE(eval_reset_clocked(f.d, 1u));
    EXPECT_EQ(f.d.signals.values[f.q], 1);  // captured the asserted reset
    EXPECT_EQ(f.d.signals.values[f.dnet], 0);
}

TEST(Drivers, ResetClockedErrors) {
    Design d = make_design(Cells{}, 4);
    auto r = eval_reset_clocked(d, 1u);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "No reset configured");
    EXPECT_EQ(d.signals.rising[3], 0u);
    d.reset_net = NetRef{3, 0};
    set_net(d.signals, 3, 1);
    r = eval_reset_clocked(d, 1u);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "No clock configured");
    EXPECT_EQ(d.signals.values[3], 0);  // left at its active level
    EXPECT_EQ(d.signals.falling[3], 1u);
}

TEST(Drivers, ForcingAndReleasing) {
    Cells cells;
    cells.gate(tag::BUF, {2, 5});
    Design d = make_design(std::move(cells), 6);
    d.signals.changed = 0;
    ASSERT_TRUE(stick_signal(d, 5, 1));
    EXPECT_EQ(d.signals.values[5], 1);
    EXPECT_EQ(d.signals.rising[5], 0u);
    EXPECT_EQ(d.signals.changed, 0);
    ASSERT_TRUE(settle(d));
    EXPECT_EQ(d.signals.values[5], 1);   // the buffer drives 0 but the net is forced
    ASSERT_TRUE(stick_signal(d, 5, 0));  // forcing again replaces the value
    EXPECT_EQ(d.signals.values[5], 0);
    ASSERT_TRUE(unstick_signal(d, 5));
    EXPECT_EQ(d.signals.values[5], 0);
    EXPECT_EQ(d.signals.stuck[5], 0);
}

TEST(Drivers, ForcingErrorsInOrder) {
    Design d = make_design(Cells{}, 4);
    auto r = stick_signal(d, 4, 2);
    ASSERT_FALSE(r);
    ASSERT_TRUE(std::holds_alternative<BitError>(r.error()));
    EXPECT_EQ(std::get<BitError>(r.error()).message(), "Couldn't convert `2` to a Bit, must be 0 or 1");
    r = stick_signal(d, 4, 0);
    ASSERT_FALSE(r);
    EXPECT_EQ(std::get<DesignError>(r.error()).message(), "Net `4` doesn't exist");
    auto u = unstick_signal(d, UINT64_MAX);
    ASSERT_FALSE(u);
    EXPECT_EQ(u.error().message(), "Net `18446744073709551615` doesn't exist");
    ASSERT_TRUE(stick_signal(d, 0, 1));  // the constant-0 net reads 1 until reset
    EXPECT_EQ(d.signals.values[0], 1);
    reset_design(d);
    EXPECT_EQ(d.signals.values[0], 0);
    EXPECT_EQ(d.signals.stuck[0], 1);
}

TEST(Drivers, ResetDesignClearsNetsAndRearmsFlipFlops) {
    Cells cells;
    cells.gate(tag::INV, {2, 3});
    cells.gate(tag::DFF_P, {4, 5, 6});
    cells.adffe(4, 2, 3, 0, 1, 1, {1}, {5}, {6});
    cells.aldff(4, 2, 1, 0, {5}, {5}, {6});
    Design d = make_design(std::move(cells), 7);
    set_net(d.signals, 4, 1);
    ASSERT_TRUE(settle(d));
    ASSERT_TRUE(stick_signal(d, 5, 1));
    reset_design(d);
    const auto& c = d.sim_cells.cells;
    EXPECT_EQ(c[1].state[0], 0);
    EXPECT_EQ(c[2].state[0], 1);  // inverse of clk_polarity 0
    EXPECT_EQ(c[2].state[1], 0);  // inverse of arst_polarity 1
    EXPECT_EQ(c[3].state[0], 0);
    EXPECT_EQ(c[3].state[1], 1);
    for (std::uint64_t n = 2; n < 7; ++n) {
        EXPECT_EQ(d.signals.values[n], 0);
        EXPECT_EQ(d.signals.stuck[n], 0);
        EXPECT_EQ(d.signals.rising[n], 0u);
        EXPECT_EQ(d.signals.falling[n], 0u);
    }
    EXPECT_EQ(d.signals.changed, 0);
    eval_cells(d);
    EXPECT_EQ(d.signals.values[3], 1);  // the inverter's output rises at the next pass
    EXPECT_EQ(d.signals.rising[3], 1u);
}

TEST(Drivers, OscillatingDesignReportsNotSettled) {
    Cells cells;
    cells.gate(tag::INV, {2, 2});  // an inverter fed by its own output
    Design d = make_design(std::move(cells), 3);
    auto r = settle(d);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, DesignError::Kind::NotSettled);
    EXPECT_EQ(r.error().message(), "Design did not settle after 1004 passes");
    EXPECT_EQ(d.signals.rising[2] + d.signals.falling[2], 1004u);
    // Still usable: break the loop by forcing the net.
    ASSERT_TRUE(stick_signal(d, 2, 0));
    EXPECT_TRUE(settle(d));
    d.clock_net = NetRef{2, 1};
    EXPECT_TRUE(eval_clocked(d, 2u));
}

TEST(Drivers, NotSettledStopsClockedRuns) {
    Cells cells;
    cells.word(tag::Add, {3, 4}, {1}, {3, 4});  // counts up on every pass
    Design d = make_design(std::move(cells), 5);
    d.clock_net = NetRef{2, 1};
    auto r = eval_clocked(d, 5u);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "Design did not settle after 1004 passes");
    EXPECT_EQ(d.signals.rising[2], 0u);  // stopped in the first settle
}

struct PollCount {
    int calls = 0;
    int stop_at = 0;
};
bool poll(void* ctx) {
    auto* p = static_cast<PollCount*>(ctx);
    return ++p->calls >= p->stop_at;
}

TEST(Drivers, CancelHookInterruptsLongRuns) {
    Cells cells;
    cells.gate(tag::DFF_P, {2, 3, 4});
    Design d = make_design(std::move(cells), 5);
    d.clock_net = NetRef{2, 1};
    PollCount pc{0, 3};
    auto r = eval_clocked(d, UINT32_MAX, CancelHook{poll, &pc});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, DesignError::Kind::Interrupted);
    EXPECT_EQ(r.error().message(), "Interrupted");
    EXPECT_EQ(pc.calls, 3);
    // Polls come every ~65536 evaluations, so the run stopped long before
    // its 2^32 cycles.
    EXPECT_GT(d.signals.rising[2], 0u);
    EXPECT_LT(d.signals.rising[2], 1u << 20);
    PollCount never{0, 1 << 30};
    EXPECT_TRUE(eval_clocked(d, 100u, CancelHook{poll, &never}));
}

TEST(Drivers, WriteNetBitsStopsAtTheShorter) {
    Design d = make_design(Cells{}, 6);
    const std::uint64_t ids[] = {2, 3, 4};
    const std::uint8_t bits[] = {1, 1};
    d.signals.changed = 0;
    write_net_bits(d, ids, bits);
    EXPECT_EQ(d.signals.values[2], 1);
    EXPECT_EQ(d.signals.values[3], 1);
    EXPECT_EQ(d.signals.values[4], 0);
    EXPECT_EQ(d.signals.changed, 1);
}

}  // namespace
}  // namespace kelmora::test
