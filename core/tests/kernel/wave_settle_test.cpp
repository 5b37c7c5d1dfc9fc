// The time-parallel settle's own parts: the gate forms against the truth
// tables, the designs it refuses, the pass limit inside a window, and the
// cancel hook.
#include "../../src/kernel/wave_settle.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../../src/kernel/gate_forms.hpp"
#include "../../src/kernel/gate_tables.hpp"
#include "../../src/kernel/kernel_state.hpp"
#include "../../src/kernel/worker_team.hpp"
#include "kernel/kernel_fixture.hpp"

namespace kelmora::test {
namespace {

// Lane x of 512 carries input combination x: pin k of lane x is bit k of x.
TEST(WaveForms, EveryKindMatchesItsTruthTable) {
    int kinds = 0;
    for (unsigned t = 0; t < tag::Add; ++t) {
        const kernel::GateForm& g = kernel::kGateForms[t];
        const kernel::GateTable& tab = kernel::kGateTables[t];
        ASSERT_EQ(g.nout, tab.nout) << t;
        if (g.nout == 0) continue;
        ASSERT_EQ(g.nin, tab.nin) << t;
        for (unsigned block = 0; block < 8; ++block) {
            std::uint64_t x[16] = {};
            for (unsigned k = 0; k < g.nin; ++k)
                for (unsigned lane = 0; lane < 64; ++lane)
                    x[k] |= std::uint64_t{((block * 64 + lane) >> k) & 1u} << lane;
            const std::uint64_t y0 = kernel::eval_form(g.out[0], x);
            const std::uint64_t y1 = g.nout == 2 ? kernel::eval_form(g.out[1], x) : 0;
            for (unsigned lane = 0; lane < 64; ++lane) {
                const unsigned idx = (block * 64 + lane) & ((1u << g.nin) - 1u);
                ASSERT_EQ((y0 >> lane) & 1u, (tab.out0[idx >> 6] >> (idx & 63u)) & 1u)
                    << "tag " << t << " input " << idx;
                if (g.nout == 2) {
                    ASSERT_EQ((y1 >> lane) & 1u, (tab.out1 >> idx) & 1u) << "tag " << t << " input " << idx;
                }
            }
        }
        ++kinds;
    }
    EXPECT_EQ(kinds, 93);
}

TEST(WaveForms, TheCommonYosysGatesFitTwoByTwo) {
    for (unsigned t = 80; t <= 93; ++t) EXPECT_TRUE(kernel::fits_two_by_two(kernel::kGateForms[t])) << t;
    EXPECT_FALSE(kernel::fits_two_by_two(kernel::kGateForms[tag::FA]));
}

// Designs outside the method take the exact passes, with a reason.
TEST(WavePlan, RefusesWhatItCannotTake) {
    struct Case {
        const char* what;
        void (*build)(Cells&);
        const char* reason;  // nullptr: taken
    };
    // clang-format off
    const Case cases[] = {
        {"inverter ring",
         [](Cells& c) {
             c.gate(1, {2, 3});
             c.gate(1, {3, 2});
         },
         "a combinational loop"},
        {"self loop", [](Cells& c) { c.gate(82, {2, 3, 3}); }, "a combinational loop"},
        {"two drivers",
         [](Cells& c) {
             c.gate(80, {2, 4});
             c.gate(81, {3, 4});
         },
         "a net with several drivers"},
        {"flip-flop and gate on one net",
         [](Cells& c) {
             c.gate(80, {2, 4});
             c.gate(tag::DFF_P, {3, 2, 4});
         },
         "a net with several drivers"},
        {"clock from a gate",
         [](Cells& c) {
             c.gate(81, {2, 3});
             c.gate(tag::DFF_P, {3, 4, 5});
         },
         "a clock, load or reset driven by a cell"},
        {"id beyond the store", [](Cells& c) { c.gate(80, {2, 99}); }, "a cell carrying a net id beyond the store"},
        {"loop through a flip-flop",
         [](Cells& c) {
             c.gate(81, {4, 3});
             c.gate(tag::DFF_P, {2, 3, 4});
         },
         nullptr},
        {"several writes to net 0",
         [](Cells& c) {
             c.gate(80, {2, 0});
             c.gate(80, {3, 0});
         },
         nullptr},
    };
    // clang-format on
    for (const Case& k : cases) {
        Cells cells;
        k.build(cells);
        Design d = make_design(std::move(cells), 8);
        if (k.reason == nullptr)
            EXPECT_EQ(d.state->waves.unusable, nullptr) << k.what << ": " << d.state->waves.unusable;
        else
            EXPECT_STREQ(d.state->waves.unusable == nullptr ? "(taken)" : d.state->waves.unusable, k.reason) << k.what;
    }
}

// Cells that write net 0 make the design exact only while it is released.
TEST(WavePlan, ReleasedConstantNetTakesTheExactPasses) {
    Cells cells;
    cells.gate(81, {2, 0});  // INV writing net 0
    Design d = make_design(std::move(cells), 4);
    d.pass_kind = PassKind::Waves;
    EXPECT_TRUE(kernel::waves_apply(d));
    ASSERT_TRUE(unstick_signal(d, 0));
    EXPECT_FALSE(kernel::waves_apply(d));
    ASSERT_TRUE(settle(d));
    EXPECT_EQ(d.signals.values[0], 1);
    reset_design(d);
    EXPECT_TRUE(kernel::waves_apply(d));
}

// A chain of inverters listed readers first: one pass per stage. Stopped
// at every limit around the window boundaries, the state is that of the
// reference after the same number of passes.
TEST(WaveSettle, PassLimitInsideAWindow) {
    constexpr std::uint64_t kStages = 200;
    Cells cells;
    for (std::uint64_t k = kStages; k-- > 0;)
        cells.gate(k % 3 == 0 ? 89 : 1, k % 3 == 0 ? std::initializer_list<std::uint64_t>{2 + k, 1, 3 + k}
                                                   : std::initializer_list<std::uint64_t>{2 + k, 3 + k});
    for (const std::uint64_t limit : {1ull, 2ull, 62ull, 63ull, 64ull, 125ull, 126ull, 127ull, 190ull}) {
        Design ref = make_design(cells, kStages + 3);
        Design waves = make_design(cells, kStages + 3);
        waves.pass_kind = PassKind::Waves;
        for (std::uint64_t k = 0; k < limit; ++k) {
            ref.signals.changed = 0;
            eval_cells(ref);
        }
        std::uint64_t polls = 0;
        const kernel::WaveOutcome o = kernel::wave_settle(waves, limit, CancelHook{}, polls);
        EXPECT_EQ(o.end, kernel::WaveEnd::NotSettled) << limit;
        EXPECT_EQ(o.passes, limit);
        EXPECT_EQ(ref.signals.values, waves.signals.values) << limit;
        EXPECT_EQ(ref.signals.rising, waves.signals.rising) << limit;
        EXPECT_EQ(ref.signals.falling, waves.signals.falling) << limit;
        EXPECT_EQ(ref.passes, waves.passes);
        EXPECT_EQ(waves.signals.changed, 1);
    }
}

bool always(void*) { return true; }

// An interrupt leaves the state of a pass boundary, and the next settle
// finishes the job exactly.
TEST(WaveSettle, InterruptKeepsAPassBoundary) {
    constexpr std::uint64_t kStages = 60000;
    Cells cells;
    for (std::uint64_t k = kStages; k-- > 0;) cells.gate(1, {2 + k, 3 + k});
    Design d = make_design(std::move(cells), kStages + 3);
    d.pass_kind = PassKind::Waves;
    for (std::uint64_t k = 2; k < kStages + 3; ++k) set_net(d.signals, k, k % 2);  // settled already
    ASSERT_TRUE(settle(d));
    EXPECT_EQ(d.passes, 1u);
    d.passes = 0;
    write_net_bits(d, Ids{2}, std::vector<std::uint8_t>{1});
    const auto r = settle(d, CancelHook{always, nullptr});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, DesignError::Kind::Interrupted);
    EXPECT_GT(d.passes, 0u);
    EXPECT_LT(d.passes, kStages);
    ASSERT_TRUE(settle(d));
    for (std::uint64_t k = 2; k < kStages + 3; ++k) ASSERT_EQ(d.signals.values[k], (k + 1) % 2) << k;
}

// Word-level cells with long pin lists: the plan is built in time linear
// in their pins (scanning them for each pin took minutes, without a poll,
// for a 300000-way $pmux) and their lanes evaluate as the reference does.
TEST(WavePlan, LongPinListsBuildInLinearTime) {
    EXPECT_TRUE(in_child(30, [] {
        constexpr std::uint64_t kWays = 300000, kBits = 30000;
        const Ids s = range(2, kWays), b = range(2 + kWays, kWays);
        const std::uint64_t y = 2 + 2 * kWays, a = y + 1;
        const Ids ma = range(a + 1, kBits), mb = range(a + 1 + kBits, kBits), my = range(a + 1 + 2 * kBits, 2 * kBits);
        Cells cells;
        cells.pmux(s, {a}, b, {y});
        cells.word(tag::Mul, ma, mb, my);
        Design d = make_design(cells, my.back() + 1);
        d.state->waves.words_run_faster_exact = false;  // word cells on the new path too
        if (time_parallel_refusal(d) != nullptr) return false;
        Design ref = d;
        ref.pass_kind = PassKind::Reference;
        for (Design* x : {&d, &ref}) {
            put(*x, {s[kWays - 3], b[kWays - 3]}, 3);
            put(*x, ma, (u128{1} << 100) + 12345);
            put(*x, mb, (u128{1} << 90) + 678);
            if (!settle(*x)) return false;
        }
        return d.signals.values[y] == 1 && d.signals.values == ref.signals.values;
    }));
}

// Word cells wider than a short list search, reading nets more than once
// (operands that share bits, a register whose D repeats them), among enough
// gates for the time-parallel settle: the same values and counts as the
// reference after every cycle.
TEST(WaveSettle, WideWordsThatRepeatNets) {
    constexpr std::uint64_t kIn = 40, kY = 100, kGates = 400;
    constexpr std::uint64_t kClk = 2, kA = 3, kSum = kA + kIn, kQ = kSum + kY, kInv = kQ + kY;
    Ids a, b, d;
    for (std::uint64_t i = 0; i < 80; ++i) a.push_back(kA + i % kIn);
    for (std::uint64_t i = 0; i < 70; ++i) b.push_back(kA + (i * 7) % kIn);
    for (std::uint64_t i = 0; i < kY; ++i) d.push_back(kSum + (i * 2) % kY);
    Cells cells;
    for (std::uint64_t i = 0; i < kGates; ++i) cells.gate(1, {i % 2 ? kSum + i % kY : kQ + i % kY, kInv + i});
    cells.word(tag::Add, a, b, range(kSum, kY));
    cells.dff(kClk, 1, d, range(kQ, kY));
    Design ref = make_design(cells, kInv + kGates);
    ref.pass_kind = PassKind::Reference;
    Design waves = make_design(cells, kInv + kGates);
    ASSERT_TRUE(kernel::waves_apply(waves)) << time_parallel_refusal(waves);
    std::mt19937_64 rng(11);
    for (Design* x : {&ref, &waves}) x->clock_net = NetRef{kClk, 1};
    for (int cycle = 0; cycle < 16; ++cycle) {
        const Ids in = range(kA, kIn);
        std::vector<std::uint8_t> bits;
        for (std::uint64_t k = 0; k < kIn; ++k) bits.push_back(static_cast<std::uint8_t>(rng() & 1));
        for (Design* x : {&ref, &waves}) {
            write_net_bits(*x, in, bits);
            ASSERT_TRUE(eval_clocked(*x, 1u));
        }
        ASSERT_EQ(ref.signals.values, waves.signals.values) << cycle;
        ASSERT_EQ(ref.signals.rising, waves.signals.rising) << cycle;
        ASSERT_EQ(ref.signals.falling, waves.signals.falling) << cycle;
    }
}

// A design wide and large enough for worker threads: layers of random
// gates (two-by-two and sum-of-products forms) between registers, in a
// shuffled order. Four workers, one worker and the reference agree after
// every cycle; an interrupt stops the threaded sweep at a pass boundary.
TEST(WaveSettle, WorkerThreadsGiveTheSameResults) {
    if (kernel::usable_cores() < 2) GTEST_SKIP() << "one processor: no worker threads";
    constexpr std::uint64_t kInputs = 64, kWidth = 3000, kLayers = 8;
    std::mt19937_64 rng(5);
    Cells cells;
    constexpr std::uint64_t kRegs = 200;
    std::uint64_t next = 3 + kInputs + kRegs;  // net 2: the clock, then inputs, then register outputs
    std::vector<std::uint64_t> prev;
    for (std::uint64_t k = 0; k < kInputs + kRegs; ++k) prev.push_back(3 + k);
    const std::uint8_t kinds[] = {82, 84, 85, 86, 89, 91, tag::AOI22, tag::OAI21, tag::FA, tag::MAJ};
    for (std::uint64_t layer = 0; layer < kLayers; ++layer) {
        std::vector<std::uint64_t> outs;
        for (std::uint64_t c = 0; c < kWidth; ++c) {
            const std::uint8_t t = kinds[rng() % std::size(kinds)];
            SimCell g = single_bit(t, {});
            const int n = pin_count(t);
            const int nout = t == tag::FA ? 2 : 1;
            for (int k = 0; k < n; ++k) g.pins[k] = k < n - nout ? prev[rng() % prev.size()] : next++;
            g.npins = static_cast<std::uint8_t>(n);
            cells.add(g);
            outs.push_back(g.pins[n - 1]);
        }
        prev = outs;
    }
    for (std::uint64_t k = 0; k < kRegs; ++k) cells.gate(tag::DFF_P, {2, prev[k], 3 + kInputs + k});
    std::shuffle(cells.arr.cells.begin(), cells.arr.cells.end(), rng);
    const std::uint64_t nets = next;

    Design ref = make_design(cells, nets);
    ref.pass_kind = PassKind::Reference;
    setenv("KELMORA_THREADS", "1", 1);
    Design one = make_design(cells, nets);
    setenv("KELMORA_THREADS", "4", 1);
    Design four = make_design(cells, nets);
    unsetenv("KELMORA_THREADS");
    ASSERT_TRUE(four.state->waves.parallel);
    ASSERT_FALSE(one.state->waves.parallel);
    for (Design* d : {&ref, &one, &four}) d->clock_net = NetRef{2, 1};
    for (int cycle = 0; cycle < 12; ++cycle) {
        Ids ids;
        std::vector<std::uint8_t> bits;
        for (std::uint64_t k = 0; k < kInputs; ++k) {
            ids.push_back(3 + k);
            bits.push_back(static_cast<std::uint8_t>(rng() & 1));
        }
        for (Design* d : {&ref, &one, &four}) {
            write_net_bits(*d, ids, bits);
            ASSERT_TRUE(eval_clocked(*d, 1u));
        }
        for (const Design* d : {&one, &four}) {
            ASSERT_EQ(ref.signals.values, d->signals.values) << cycle;
            ASSERT_EQ(ref.signals.rising, d->signals.rising) << cycle;
            ASSERT_EQ(ref.signals.falling, d->signals.falling) << cycle;
            ASSERT_EQ(ref.passes, d->passes) << cycle;
            for (std::size_t i = 0; i < ref.sim_cells.cells.size(); ++i)
                ASSERT_EQ(ref.sim_cells.cells[i].state[0], d->sim_cells.cells[i].state[0]);
        }
    }
    // Cycles run in one call until the poll budget is spent; from the
    // state the interrupt leaves, the threads and the reference agree.
    const auto r = eval_clocked(four, 20u, CancelHook{always, nullptr});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, DesignError::Kind::Interrupted);
    Design again = four;
    again.pass_kind = PassKind::Reference;
    ASSERT_TRUE(settle(four));
    ASSERT_TRUE(settle(again));
    EXPECT_EQ(four.signals.values, again.signals.values);
    EXPECT_EQ(four.signals.rising, again.signals.rising);
    EXPECT_EQ(four.passes, again.passes);
}

// KELMORA_THREADS, or the default, never beyond the cores the process may
// use; text that is not a count asks for one.
TEST(WaveSettle, WorkerCountFromTheEnvironment) {
    const unsigned cores = kernel::usable_cores();
    ASSERT_GE(cores, 1u);
    ASSERT_LE(cores, std::max(1u, std::thread::hardware_concurrency()));
    const char* had = std::getenv("KELMORA_THREADS");
    const std::string saved = had ? had : "";
    struct Case {
        const char* value;  // nullptr: unset
        unsigned want;
    };
    const Case cases[] = {
        {nullptr, std::min(cores, kernel::kDefaultWorkers)},
        {"", std::min(cores, kernel::kDefaultWorkers)},
        {"1", 1},
        {"0", 1},
        {"2x", 1},
        {"-3", 1},
        {"3", std::min(cores, 3u)},
        {"100000", cores},
    };
    for (const Case& c : cases) {
        if (c.value)
            setenv("KELMORA_THREADS", c.value, 1);
        else
            unsetenv("KELMORA_THREADS");
        EXPECT_EQ(kernel::default_workers(), c.want) << (c.value ? c.value : "(unset)");
    }
    if (had)
        setenv("KELMORA_THREADS", saved.c_str(), 1);
    else
        unsetenv("KELMORA_THREADS");
}

}  // namespace
}  // namespace kelmora::test
