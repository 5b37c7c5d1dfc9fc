// The net store and its write rule.
#include "kelmora/kernel/signals.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace kelmora {
namespace {

// Runs f and returns the text of the InternalFailure it throws, or "(no failure)" when f returns
// normally; any other exception passes through to the test.
std::string failure(auto&& f) {
    try {
        f();
    } catch (const InternalFailure& e) {
        return e.text();
    }
    return "(no failure)";
}

// Nets 0 and 1 are created stuck at 0 and 1; the remaining nets start at 0, unstuck, with zero
// counters.
TEST(Signals, NewStoreHasStuckConstants) {
    Signals s = new_signals(4);
    EXPECT_EQ(s.net_count, 4u);
    EXPECT_EQ(s.values, (std::vector<std::uint8_t>{0, 1, 0, 0}));
    EXPECT_EQ(s.stuck, (std::vector<std::uint8_t>{1, 1, 0, 0}));
    EXPECT_EQ(s.rising, (std::vector<std::uint64_t>(4, 0)));
    EXPECT_EQ(s.changed, 0);
}

// Asking for fewer than two nets still yields a store holding exactly the two constant nets.
TEST(Signals, StoreAlwaysHoldsTheTwoConstants) {
    for (const std::uint64_t n : {0u, 1u, 2u}) {
        Signals s = new_signals(n);
        EXPECT_EQ(s.net_count, 2u) << n;
        EXPECT_EQ(s.values, (std::vector<std::uint8_t>{0, 1})) << n;
        EXPECT_EQ(s.stuck, (std::vector<std::uint8_t>{1, 1})) << n;
    }
}

// Only a write that changes the value marks changed and bumps one counter. A write to a stuck net
// is dropped without counting.
TEST(Signals, WriteRuleCountsOnlyChanges) {
    Signals s = new_signals(3);
    set_net(s, 2, 0);
    EXPECT_EQ(s.changed, 0);
    EXPECT_EQ(s.falling[2], 0u);
    set_net(s, 2, 1);
    EXPECT_EQ(s.changed, 1);
    EXPECT_EQ(s.rising[2], 1u);
    // Cleared by hand so the next check sees only the repeated write.
    s.changed = 0;
    set_net(s, 2, 1);
    EXPECT_EQ(s.changed, 0);
    set_net(s, 2, 0);
    EXPECT_EQ(s.falling[2], 1u);
    set_net(s, 1, 0);  // stuck constant
    EXPECT_EQ(s.values[1], 1);
    EXPECT_EQ(s.falling[1], 0u);
}

// drive_net moves the value and the toggle counts as set_net does but leaves changed alone, and a
// stuck net still ignores it.
TEST(Signals, DriveLeavesChangedAlone) {
    Signals s = new_signals(3);
    drive_net(s, 2, 1);
    EXPECT_EQ(s.values[2], 1);
    EXPECT_EQ(s.rising[2], 1u);
    EXPECT_EQ(s.changed, 0);
    stick_net(s, 2, 0);
    drive_net(s, 2, 1);
    EXPECT_EQ(s.values[2], 0);
    EXPECT_EQ(s.rising[2], 1u);
}

// Sticking moves a net's value without counting a toggle. Releasing keeps that value, and even
// constant net 0 takes writes once released.
TEST(Signals, StickCountsNothingAndUnstickKeepsTheValue) {
    Signals s = new_signals(3);
    stick_net(s, 2, 1);
    EXPECT_EQ(s.rising[2], 0u);
    EXPECT_EQ(s.changed, 0);
    unstick_net(s, 2);
    EXPECT_EQ(s.values[2], 1);
    EXPECT_EQ(s.stuck[2], 0);
    unstick_net(s, 0);
    set_net(s, 0, 1);
    EXPECT_EQ(s.values[0], 1);
}

// Counters wrap modulo 2^64: max plus one rising edge gives 0, and total_toggles of max rising
// plus 5 falling gives 4.
TEST(Signals, CountersWrap) {
    Signals s = new_signals(3);
    s.rising[2] = std::numeric_limits<std::uint64_t>::max();
    set_net(s, 2, 1);
    EXPECT_EQ(s.rising[2], 0u);
    s.falling[2] = 5;
    s.rising[2] = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(total_toggles(s, 2), 4u);
    EXPECT_EQ(rising_toggles(s, 2), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(falling_toggles(s, 2), 5u);
}

// Reset re-sticks both constants at their creation values, clears every other net, flag and
// counter, and keeps net_count.
TEST(Signals, ResetRestoresCreationState) {
    Signals s = new_signals(4);
    set_net(s, 2, 1);
    stick_net(s, 3, 1);
    stick_net(s, 1, 0);
    unstick_net(s, 0);
    reset_signals(s);
    const Signals fresh = new_signals(4);
    EXPECT_EQ(s.values, fresh.values);
    EXPECT_EQ(s.stuck, fresh.stuck);
    EXPECT_EQ(s.rising, fresh.rising);
    EXPECT_EQ(s.falling, fresh.falling);
    EXPECT_EQ(s.changed, 0);
    EXPECT_EQ(s.net_count, 4u);
}

// Every accessor checks the id against the store length before touching anything, so changed is
// still 0 after all the failed calls.
TEST(Signals, OutOfRangeIdsFailBeforeWriting) {
    Signals s = new_signals(3);
    const char* text = "index out of bounds: the len is 3 but the index is 3";
    EXPECT_EQ(failure([&] { get_net(s, 3); }), text);
    EXPECT_EQ(failure([&] { set_net(s, 3, 1); }), text);
    EXPECT_EQ(failure([&] { drive_net(s, 3, 1); }), text);
    EXPECT_EQ(failure([&] { rising_toggles(s, 3); }), text);
    EXPECT_EQ(failure([&] { total_toggles(s, 3); }), text);
    EXPECT_EQ(s.changed, 0);
}

}  // namespace
}  // namespace kelmora
