// Cells connected to net ids beyond the store: the exact failure text and
// exactly the writes made before it.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "kernel/kernel_fixture.hpp"
#include "kernel/kernel_state.hpp"

namespace kelmora::test {
namespace {

// Valid net ids are 0..9. The id 77 lies outside them, and kText is the exact failure text for
// that pair of numbers.
constexpr std::uint64_t kNets = 10;
constexpr std::uint64_t kBad = 77;
const std::string kText = "index out of bounds: the len is 10 but the index is 77";

// Assembly flags a cell in needs_check when any of its net ids is at least kNets, and
// checked_cells counts the flagged cells, here 3 of 5. The bad values in the adffe reset list are
// not flagged, while the dff with a bad clock net is.
TEST(Bounds, OnlyCellsWithBadIdsAreFlagged) {
    Cells cells;
    cells.gate(tag::INV, {2, 3});
    cells.gate(tag::INV, {2, kBad});
    cells.word(tag::Add, {2}, {kBad}, {4});
    cells.adffe(2, 3, 4, 1, 1, 1, {kBad, kBad}, {5}, {6});  // reset_value holds bits, not ids
    cells.dff(kBad, 1, {5}, {6});
    Design d = make_design(std::move(cells), kNets);
    EXPECT_EQ(d.state->needs_check, (std::vector<std::uint8_t>{0, 1, 1, 0, 1}));
    EXPECT_EQ(d.state->checked_cells, 3u);
}

TEST(Bounds, MalformedRecordsAreRefusedAtAssembly) {
    Cells bad_tag;
    // Each record is refused at assembly with InternalFailure: one has a tag equal to kCount, one
    // has a pin count that does not match its tag, and one has a list offset of 1000.
    bad_tag.gate(tag::INV, {2, 3}).tag = tag::kCount;
    EXPECT_THROW(make_design(std::move(bad_tag), kNets), InternalFailure);
    Cells bad_pins;
    bad_pins.gate(tag::AND2, {2, 3});  // AND2 needs three pins
    EXPECT_THROW(make_design(std::move(bad_pins), kNets), InternalFailure);
    Cells bad_list;
    bad_list.word(tag::Add, {2}, {3}, {4}).w.list[slot::B].offset = 1000;
    EXPECT_THROW(make_design(std::move(bad_list), kNets), InternalFailure);
}

// Earlier cells keep their writes, the failing cell writes nothing, and every
// later pass stops at the same cell.
TEST(Bounds, PassStopsAtTheCellEveryTime) {
    Cells cells;
    cells.gate(tag::INV, {2, 3});         // 3 = 1
    cells.gate(tag::AND2, {2, kBad, 4});  // a bad input
    cells.gate(tag::INV, {2, 5});         // never reached
    Design d = make_design(std::move(cells), kNets);
    // changed is cleared so the single write made by the first inverter can be counted.
    d.signals.changed = 0;
    EXPECT_EQ(failure_text(d), kText);
    EXPECT_EQ(d.signals.values[3], 1);
    EXPECT_EQ(d.signals.changed, 1);
    EXPECT_EQ(d.signals.values[5], 0);
    // Each later settle throws the same text again, and none of them adds another edge to net 3.
    for (int i = 0; i < 3; ++i) {
        try {
            (void)settle(d);
            ADD_FAILURE() << "settle returned";
        } catch (const InternalFailure& e) {
            EXPECT_EQ(e.text(), kText);
        }
    }
    EXPECT_EQ(d.signals.rising[3], 1u);
    EXPECT_TRUE(stick_signal(d, 5, 1));  // the design stays usable
}

// One partial-write probe: builds the cells, sets inputs, then compares the failure text and the
// watched nets.
struct PartialCase {
    const char* what;
    std::function<void(Cells&)> build;
    std::function<void(Design&)> inputs;
    std::string text;  // "" when no failure is expected
    Ids watch;         // nets whose values are checked afterwards
    std::string want;  // their values, most significant (last listed) first
};

// Worked cases: in the word Y case, A = {2, 3} holds 3 and B is empty, so Y = 3. Bits 1 and 1 land
// on nets 4 and 5, the write stops at kBad, and net 6 stays 0, giving "011". In the wide Y case, 0
// - 1 sets all six Y bits before the bad id. For pmux, only the list chosen by net 2 is read, so a
// bad id in the other list is never reported.
TEST(Bounds, PartialWrites) {
    // clang-format off
    const PartialCase cases[] = {
        {"gate with a bad output writes nothing else", [](Cells& c) { c.gate(tag::AND2, {2, 3, kBad}); },
         [](Design&) {}, kText, {}, ""},
        {"FA writes SN before CON fails", [](Cells& c) { c.gate(tag::FA, {2, 3, 4, 5, kBad}); },
         [](Design&) {}, kText, {5}, "1"},
        {"FA with a bad input writes nothing", [](Cells& c) { c.gate(tag::FA, {2, kBad, 4, 5, 6}); },
         [](Design&) {}, kText, {5, 6}, "00"},
        {"word Y bits before the bad id are written",
         [](Cells& c) { c.word(tag::Add, {2, 3}, {}, {4, 5, kBad, 6}); },
         [](Design& d) { put(d, {2, 3}, 3); }, kText, {4, 5, 6}, "011"},
        {"bad A fails even with an empty Y", [](Cells& c) { c.word(tag::Add, {2, kBad}, {}, {}); },
         [](Design&) {}, kText, {}, ""},
        {"a bad divisor id fails before Y", [](Cells& c) { c.word(tag::Div, {1}, {kBad}, {4}); },
         [](Design&) {}, kText, {4}, "0"},
        {"a zero divisor writes Y up to a bad id", [](Cells& c) { c.word(tag::Mod, {1}, {}, {4, kBad}); },
         [](Design& d) { set_net(d.signals, 4, 1); }, kText, {4}, "0"},
        {"wide Y bits before the bad id are written",
         [](Cells& c) { c.word(tag::Sub, {2}, {3}, {4, 5, 6, 7, 8, 9, kBad}); },
         [](Design& d) { put(d, {3}, 1); }, kText, {4, 5, 6, 7, 8, 9}, "111111"},
        {"multi-word: a bad id in B fails before Y", [](Cells& c) { c.word(tag::Add, Ids(130, 1), {kBad}, {4}); },
         [](Design&) {}, kText, {4}, "0"},
        {"not reads all of A first", [](Cells& c) { c.word(tag::Not, {2, kBad}, {}, {4, 5}); },
         [](Design&) {}, kText, {4, 5}, "00"},
        {"reduction with bad A and empty Y reports the id",
         [](Cells& c) { c.word(tag::ReduceOr, {kBad}, {}, {}); }, [](Design&) {}, kText, {}, ""},
        {"mux with a bad select writes nothing", [](Cells& c) { c.mux(kBad, {1}, {1}, {4}); },
         [](Design&) {}, kText, {4}, "0"},
        {"mux copies pairs up to the bad source", [](Cells& c) { c.mux(2, {1, 1, kBad, 1}, {}, {4, 5, 6, 7}); },
         [](Design&) {}, kText, {4, 5, 6, 7}, "0011"},
        {"bmux checks all of A, not only the slice", [](Cells& c) { c.bmux({}, {1, kBad}, {4}); },
         [](Design&) {}, kText, {4}, "0"},
        {"pmux reads A only without a select", [](Cells& c) { c.pmux({2}, {kBad}, {1}, {4}); },
         [](Design& d) { set_net(d.signals, 2, 1); }, "", {4}, "1"},
        {"pmux reads B only with a select", [](Cells& c) { c.pmux({2}, {1}, {kBad}, {4}); },
         [](Design&) {}, "", {4}, "1"},
        {"pmux with a bad B fails", [](Cells& c) { c.pmux({2}, {1}, {kBad}, {4}); },
         [](Design& d) { set_net(d.signals, 2, 1); }, kText, {4}, "0"},
        {"DFF_P reads D only at an edge", [](Cells& c) { c.gate(tag::DFF_P, {2, kBad, 4}); },
         [](Design&) {}, "", {}, ""},
    };
    // clang-format on
    for (const PartialCase& c : cases) {
        // Each case gets a fresh design of kNets nets, so no case sees the writes of another.
        Cells cells;
        c.build(cells);
        Design d = make_design(std::move(cells), kNets);
        c.inputs(d);
        const std::string got = failure_text(d);
        EXPECT_EQ(got, c.text.empty() ? "(no failure)" : c.text) << c.what;
        EXPECT_EQ(bits_msb_first(d, c.watch), c.want) << c.what;
    }
}

// A failing flip-flop changes nothing, not even the Q bits before its bad
// id; a flip-flop that captured earlier in the pass still lands.
TEST(Bounds, FlipFlopFailureKeepsItsState) {
    // Each builder adds a second flip-flop that must fail at the rising clock on net 2.
    const std::vector<std::function<void(Cells&)>> failing = {
        [](Cells& c) { c.gate(tag::DFF_P, {2, kBad, 4}); },
        [](Cells& c) { c.dff(2, 1, {1, kBad}, {5, 6}); },  // bad D after a good pair
        [](Cells& c) { c.dff(2, 1, {1, 1}, {5, kBad}); },  // bad Q after a good pair
    };
    for (const PassKind kind : {PassKind::Reference, PassKind::Scheduled}) {
        for (std::size_t k = 0; k < failing.size(); ++k) {
            Cells cells;
            // Cell 0 captures net 1 into net 3 on the same edge, before the failing cell.
            cells.gate(tag::DFF_P, {2, 1, 3});
            failing[k](cells);
            Design d = make_design(std::move(cells), kNets);
            d.pass_kind = kind;
            set_net(d.signals, 2, 1);
            // The failing cell does not record the edge, so the second attempt sees it again and
            // fails again. Net 3 keeps the 1 captured by cell 0, and nets 4 to 6 stay 0.
            for (int attempt = 0; attempt < 2; ++attempt) {  // still an edge at the next pass
                std::string got = "(no failure)";
                try {
                    if (kind == PassKind::Reference)
                        eval_cells(d);
                    else
                        eval_cells_scheduled(d);
                } catch (const InternalFailure& e) {
                    got = e.text();
                }
                EXPECT_EQ(got, kText) << k;
                EXPECT_EQ(bits_msb_first(d, {3, 4, 5, 6}), "0001") << k;
                EXPECT_EQ(d.sim_cells.cells[0].state[0], 1);
                EXPECT_EQ(d.sim_cells.cells[1].state[0], 0) << k;  // the edge failed: not recorded
            }
        }
    }
}

TEST(Bounds, AdffeChecksEnableEvenUnderReset) {
    Cells cells;
    // Net 3 is driven to 1, asserting the reset, yet the bad enable id still fails the cell. Q
    // (net 5) stays 0 although the reset bits are {1}, and state[1] is left unchanged.
    cells.adffe(2, 3, kBad, 1, 1, 1, {1}, {4}, {5});
    Design d = make_design(std::move(cells), kNets);
    set_net(d.signals, 3, 1);
    EXPECT_EQ(failure_text(d), kText);
    EXPECT_EQ(d.signals.values[5], 0);
    EXPECT_EQ(d.sim_cells.cells[0].state[1], 0);
}

// The checked path forced on every cell of a random valid design gives the
// same results as the unchecked one.
TEST(Bounds, CheckedPathMatchesUnchecked) {
    // A fixed seed keeps the random design and input sequence the same on every run.
    std::mt19937_64 rng(7);
    const std::uint64_t nets = 40;
    // Returns between 0 and max ids, each below nets, so every cell is valid and nothing should
    // fail.
    auto ids = [&](std::size_t max) {
        Ids r(rng() % (max + 1));
        for (auto& id : r) id = rng() % nets;
        return r;
    };
    auto bit = [&] { return static_cast<std::uint8_t>(rng() & 1); };
    Cells cells;
    for (int i = 0; i < 300; ++i) {
        const auto t = static_cast<std::uint8_t>(rng() % tag::kCount);
        if (tag::is_single_bit(t)) {
            SimCell c = single_bit(t, {});
            c.npins = static_cast<std::uint8_t>(pin_count(t));
            for (int k = 0; k < c.npins; ++k) c.pins[k] = rng() % nets;
            cells.add(c);
        } else if (t == tag::Mux) {
            cells.mux(rng() % nets, ids(5), ids(5), ids(5));
        } else if (t == tag::Bmux) {
            cells.bmux(ids(3), ids(20), ids(4));
        } else if (t == tag::Pmux) {
            // Lists of up to 200 or 300 ids make word cells span several 64-bit words, and the
            // widest pmux list reaches 200 entries.
            cells.pmux(ids(70), ids(4), ids(200), ids(4));
        } else if (t == tag::Dff) {
            cells.dff(rng() % nets, bit(), ids(4), ids(4));
        } else if (t == tag::Aldff) {
            cells.aldff(rng() % nets, rng() % nets, bit(), bit(), ids(4), ids(4), ids(4));
        } else if (t == tag::Adffe) {
            cells.adffe(rng() % nets, rng() % nets, rng() % nets, bit(), bit(), bit(), {1, 0, 1}, ids(4), ids(4));
        } else if (t == tag::ReduceAnd || t == tag::ReduceOr || t == tag::LogicAnd || t == tag::LogicNot ||
                   t == tag::LogicOr) {
            cells.word(t, ids(6), ids(6), ids(3), bit());
        } else {
            cells.word(t, ids(200), ids(200), ids(300), bit());
        }
    }
    // Both designs are built from the same cells, which are copied rather than moved.
    Design plain = make_design(cells, nets);
    Design checked = make_design(cells, nets);
    // Every cell is marked for the checked path, and checked_cells is set to match the count.
    std::fill(checked.state->needs_check.begin(), checked.state->needs_check.end(), 1);
    checked.state->checked_cells = checked.state->needs_check.size();
    for (int pass = 0; pass < 30; ++pass) {
        // Only nets from 2 upward receive random inputs, and both designs get the same values.
        for (std::uint64_t n = 2; n < nets; ++n) {
            if (rng() % 4 == 0) {
                const auto v = static_cast<std::uint8_t>(rng() & 1);
                set_net(plain.signals, n, v);
                set_net(checked.signals, n, v);
            }
        }
        eval_cells(plain);
        eval_cells(checked);
        ASSERT_EQ(plain.signals.values, checked.signals.values) << "pass " << pass;
        ASSERT_EQ(plain.signals.rising, checked.signals.rising);
        ASSERT_EQ(plain.signals.falling, checked.signals.falling);
        ASSERT_EQ(plain.signals.changed, checked.signals.changed);
    }
    // The remembered levels of every cell must also agree after all 30 passes.
    for (std::size_t i = 0; i < plain.sim_cells.cells.size(); ++i) {
        EXPECT_EQ(plain.sim_cells.cells[i].state[0], checked.sim_cells.cells[i].state[0]);
        EXPECT_EQ(plain.sim_cells.cells[i].state[1], checked.sim_cells.cells[i].state[1]);
    }
}

}  // namespace
}  // namespace kelmora::test
