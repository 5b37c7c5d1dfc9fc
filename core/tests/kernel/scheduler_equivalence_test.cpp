// The activity-driven pass and the time-parallel settle against the
// reference pass: random designs of all 126 kinds, random wiring, several
// cell orders and random operations, compared net by net, counter by
// counter, state byte by state byte and pass by pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "../../src/kernel/activity_code.hpp"
#include "kernel/kernel_fixture.hpp"
#include "kernel/kernel_state.hpp"

namespace kelmora::test {
namespace {

using Rng = std::mt19937_64;

// What an operation returned, as text, so both paths can be compared.
template <class F>
std::string outcome(F&& op) {
    try {
        auto r = op();
        if (r) return "ok";
        if constexpr (std::is_same_v<typename decltype(r)::error_type, DesignError>)
            return "E:" + r.error().message();
        else
            return "E:" + std::visit([](const auto& e) { return e.message(); }, r.error());
    } catch (const InternalFailure& e) {
        return "F:" + e.text();
    }
}

void expect_same(const Design& ref, const Design& sched, const std::string& where) {
    ASSERT_EQ(ref.signals.values, sched.signals.values) << where;
    ASSERT_EQ(ref.signals.stuck, sched.signals.stuck) << where;
    ASSERT_EQ(ref.signals.rising, sched.signals.rising) << where;
    ASSERT_EQ(ref.signals.falling, sched.signals.falling) << where;
    ASSERT_EQ(ref.signals.changed, sched.signals.changed) << where;
    ASSERT_EQ(ref.passes, sched.passes) << where;
    for (std::size_t i = 0; i < ref.sim_cells.cells.size(); ++i) {
        ASSERT_EQ(ref.sim_cells.cells[i].state[0], sched.sim_cells.cells[i].state[0]) << where << " cell " << i;
        ASSERT_EQ(ref.sim_cells.cells[i].state[1], sched.sim_cells.cells[i].state[1]) << where << " cell " << i;
    }
}

// Random cells over nets [0, nets), with a few ids beyond the store when
// bad_ids. Layered designs draw inputs from earlier outputs (acyclic apart
// from stray extra drivers, so most of them settle); the others are wired
// at random, with loops, self-loops and several drivers per net.
struct Generator {
    Rng& rng;
    std::uint64_t nets;
    bool layered;
    bool bad_ids;
    std::uint64_t next_fresh = 2;
    // Layered with one driver per net and flip-flop clocks, loads and resets
    // on the inputs: what the time-parallel settle takes.
    bool clean = false;
    std::uint64_t first_fresh = 2;
    bool deep = false;  // each cell's first input the latest output: long paths
    bool chain_next = false;

    std::uint64_t pick(std::uint64_t n) { return n == 0 ? 0 : rng() % n; }
    bool chance(unsigned percent) { return pick(100) < percent; }
    std::uint8_t bit() { return static_cast<std::uint8_t>(rng() & 1); }

    std::uint64_t input() {
        if (bad_ids && pick(400) == 0) return chance(50) ? nets + pick(3) : (std::uint64_t{1} << 40);
        if (chance(6)) return pick(2);  // the constants
        if (deep && chain_next && next_fresh > first_fresh) {
            chain_next = false;
            return next_fresh - 1;
        }
        if (layered) return pick(std::min(next_fresh, nets));
        return pick(nets);
    }
    std::uint64_t control() { return clean ? pick(first_fresh) : input(); }
    std::uint64_t output() {
        if (clean) return next_fresh < nets ? next_fresh++ : pick(2);
        if (bad_ids && pick(400) == 0) return nets + pick(3);
        if (layered && !chance(2) && next_fresh < nets) return next_fresh++;
        return chance(3) ? pick(2) : pick(nets);
    }
    std::uint64_t width() {
        const std::uint64_t r = pick(100);
        if (r < 8) return 0;
        if (r < 92) return 1 + pick(6);
        if (r < 96) return 60 + pick(12);  // around the 64-bit path boundary
        return 124 + pick(140);            // the 128-bit one, and the multi-word path
    }
    Ids inputs(std::uint64_t n) {
        Ids v;
        for (std::uint64_t i = 0; i < n; ++i) v.push_back(input());
        return v;
    }
    Ids outputs(std::uint64_t n) {
        Ids v;
        for (std::uint64_t i = 0; i < n; ++i) v.push_back(output());
        return v;
    }

    // D of a word-level flip-flop: mostly other nets, sometimes its own Q
    // rotated (a rotation or shift inside the word).
    Ids flip_flop_data(const Ids& q) {
        if (q.empty() || !chance(25)) return inputs(width() % 8);
        Ids d = q;
        std::rotate(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(pick(q.size())), d.end());
        if (chance(30)) d[0] = input();
        return d;
    }

    void add(Cells& cells, std::uint8_t t) {
        chain_next = true;
        if (tag::is_single_bit(t)) {
            const int n = pin_count(t);
            const int outs = (t == tag::FA || t == tag::HA) ? 2 : 1;
            const bool ff = t == tag::DFFHQN || t == tag::DFF_P || t == tag::SDFF_PP0;
            SimCell c = single_bit(t, {});
            for (int k = 0; k < n; ++k) c.pins[k] = k < n - outs ? (ff && k == 0 ? control() : input()) : output();
            c.npins = static_cast<std::uint8_t>(n);
            cells.add(c);
            return;
        }
        switch (t) {
            case tag::Dff: {
                Ids q = outputs(width() % 8);
                cells.dff(control(), bit(), flip_flop_data(q), q);
                return;
            }
            case tag::Aldff: {
                Ids q = outputs(width() % 8);
                cells.aldff(control(), control(), bit(), bit(), inputs(width() % 8), flip_flop_data(q), q);
                return;
            }
            case tag::Adffe: {
                Ids rv;
                for (std::uint64_t k = pick(6); k > 0; --k) rv.push_back(bit());
                Ids q = outputs(width() % 8);
                cells.adffe(control(), control(), input(), bit(), bit(), bit(), rv, flip_flop_data(q), q);
                return;
            }
            case tag::Mux: {
                // Inputs drawn before outputs, so layered designs stay acyclic.
                const std::uint64_t w = width() % 8;
                const std::uint64_t sel = input();
                const Ids a = inputs(chance(80) ? w : pick(8));
                const Ids b = inputs(chance(80) ? w : pick(8));
                cells.mux(sel, a, b, outputs(w));
                return;
            }
            case tag::Bmux: {
                const std::uint64_t s = pick(4), y = pick(4);
                const std::uint64_t a = chance(80) ? (y << s) : pick(20);
                const Ids sel = inputs(s);
                const Ids in = inputs(a);
                cells.bmux(sel, in, outputs(y));
                return;
            }
            case tag::Pmux: {
                const std::uint64_t s = pick(5), y = pick(4);
                const std::uint64_t b = chance(80) ? y * s : pick(20);
                const Ids sel = inputs(s);
                const Ids a = inputs(chance(80) ? y : pick(6));
                const Ids in = inputs(b);
                cells.pmux(sel, a, in, outputs(y));
                return;
            }
            default: break;
        }
        const bool reduce =
            t == tag::ReduceAnd || t == tag::ReduceOr || t == tag::LogicNot || t == tag::LogicAnd || t == tag::LogicOr;
        Ids a = inputs(width());
        Ids b = inputs(width());
        if ((t == tag::Div || t == tag::Mod) && chance(85)) b.insert(b.begin(), 1);  // mostly nonzero divisors
        Ids y = outputs(reduce ? (chance(95) ? 1 + pick(3) : 0) : width());
        if (!layered && chance(10) && !a.empty() && !y.empty()) y[0] = a[0];  // Y aliasing A
        if (clean && (t == tag::Div || t == tag::Mod) && chance(50)) b.insert(b.begin(), 1);
        cells.word(t, a, b, y, bit() != 0);
    }
};

// One design three times: the reference, the activity-driven and the
// time-parallel settle.
struct Pair {
    Design ref;
    Design sched;
    Design waves;
};

// Cell orders of the layered designs: drivers first (as generated),
// readers first, shuffled, and drivers first with the flip-flops moved to
// random places.
void reorder(Rng& rng, std::vector<SimCell>& cells, std::uint64_t mode) {
    if (mode == 1) std::reverse(cells.begin(), cells.end());
    if (mode == 2) std::shuffle(cells.begin(), cells.end(), rng);
    if (mode == 3) {
        std::vector<SimCell> ffs, rest;
        for (const SimCell& c : cells) {
            const bool ff = c.tag == tag::DFFHQN || c.tag == tag::DFF_P || c.tag == tag::SDFF_PP0 ||
                            c.tag == tag::Dff || c.tag == tag::Aldff || c.tag == tag::Adffe;
            (ff ? ffs : rest).push_back(c);
        }
        for (const SimCell& c : ffs)
            rest.insert(rest.begin() + static_cast<std::ptrdiff_t>(rng() % (rest.size() + 1)), c);
        cells = rest;
    }
}

Pair make_pair(Rng& rng, std::uint64_t case_no, bool deep = false) {
    const bool layered = deep || case_no % 5 != 0;
    const bool clean = deep || case_no % 5 == 3 || case_no % 5 == 4;
    const std::uint64_t count = deep ? 100 + rng() % 300 : 1 + rng() % 48;
    const std::uint64_t nets = deep ? 8 + 40 * count : layered ? 8 + 6 * count + rng() % 16 : 4 + rng() % 44;
    Generator g{rng, nets, layered, !clean && case_no % 4 == 1, 2 + rng() % 12};  // nets below next_fresh: inputs
    g.clean = clean;
    g.deep = deep;
    g.first_fresh = g.next_fresh;
    Cells cells;
    for (std::uint64_t i = 0; i < count; ++i) {
        // Every kind equally often, the single-bit flip-flops a little more.
        std::uint8_t t = static_cast<std::uint8_t>(rng() % tag::kCount);
        // Deep designs: mostly kinds that pass every input change on.
        static constexpr std::uint8_t kPassOn[] = {0,  1,  6,  7,  24,       25,       80,      81,
                                                   88, 89, 91, 92, tag::Xor, tag::Add, tag::Not};
        if (deep && rng() % 4 != 0) t = kPassOn[rng() % std::size(kPassOn)];
        if (rng() % 20 == 0) t = (rng() & 1) ? tag::DFF_P : tag::SDFF_PP0;
        g.add(cells, t);
    }
    static constexpr std::uint64_t kDeepOrders[] = {1, 2, 1, 3};
    if (layered) reorder(rng, cells.arr.cells, deep ? kDeepOrders[case_no % 4] : clean ? (case_no / 5) % 4 : 2);
    Pair p{make_design(cells, nets), make_design(cells, nets), make_design(cells, nets)};
    p.ref.pass_kind = PassKind::Reference;
    p.waves.pass_kind = PassKind::Waves;
    p.waves.state->waves.words_run_faster_exact = false;  // word cells on the new path too
    if (case_no % 5 == 2) {
        // The records a store of more than 2^32 nets gets: every cell from
        // its SimCell and the 64-bit pool.
        std::vector<std::uint32_t>& recs = p.sched.state->schedule.records;
        for (std::size_t r = 0; r < recs.size(); r += kernel::rec::kWords)
            if ((recs[r] >> kernel::rec::kModeShift) != kernel::rec::Checked)
                recs[r] = (recs[r] & ((1u << kernel::rec::kModeShift) - 1)) |
                          (kernel::rec::Record64 << kernel::rec::kModeShift);
    }
    // Clean designs clock and reset on their inputs.
    const std::uint64_t pins = clean ? g.first_fresh : nets;
    const std::uint64_t clk = rng() % pins;
    if (rng() % 8 != 0)
        p.ref.clock_net = p.sched.clock_net = p.waves.clock_net = NetRef{clk, static_cast<std::uint8_t>(rng() & 1)};
    if (rng() % 3 != 0) {
        const std::uint64_t rst = rng() % pins;
        if (rst != clk)
            p.ref.reset_net = p.sched.reset_net = p.waves.reset_net = NetRef{rst, static_cast<std::uint8_t>(rng() & 1)};
    }
    return p;
}

// One random operation, applied to both designs.
std::string step(Rng& rng, Pair& p) {
    const std::uint64_t nets = p.ref.signals.net_count;
    const std::uint64_t r = rng() % 100;
    std::optional<std::uint32_t> cycles;
    if (rng() % 5 != 0) cycles = static_cast<std::uint32_t>(rng() % 4);
    auto both = [&](auto&& op) {
        const std::string a = outcome([&] { return op(p.ref); });
        const std::string b = outcome([&] { return op(p.sched); });
        const std::string c = outcome([&] { return op(p.waves); });
        EXPECT_EQ(a, b);
        EXPECT_EQ(a, c);
        return a;
    };
    if (r < 25) {
        Ids ids;
        std::vector<std::uint8_t> bits;
        for (std::uint64_t k = 1 + rng() % 6; k > 0; --k) {
            ids.push_back(2 + rng() % (nets - 2));
            bits.push_back(static_cast<std::uint8_t>(rng() & 1));
        }
        return "write " + both([&](Design& d) {
                   write_net_bits(d, ids, bits);
                   return Result<void>{};
               });
    }
    if (r < 30) {
        const std::uint64_t id = rng() % nets;
        const auto v = static_cast<std::uint8_t>(rng() & 1);
        return "set_net " + both([&](Design& d) {
                   set_net(d.signals, id, v);
                   return Result<void>{};
               });
    }
    if (r < 37) {
        const std::uint64_t id = rng() % (nets + 1);
        const auto v = static_cast<std::uint8_t>(rng() % 20 == 0 ? 2 : rng() & 1);
        return "stick " + both([&](Design& d) { return stick_signal(d, id, v); });
    }
    if (r < 43) {
        const std::uint64_t id = rng() % (nets + 1);
        return "unstick " + both([&](Design& d) { return unstick_signal(d, id); });
    }
    if (r < 46) {
        return "reset " + both([&](Design& d) {
                   reset_design(d);
                   return Result<void>{};
               });
    }
    if (r < 48) {  // a reference pass in the middle of scheduled runs
        return "full pass " + both([&](Design& d) {
                   eval_cells(d);
                   return Result<void>{};
               });
    }
    if (r < 60) {
        return "pass " + both([&](Design& d) {
                   if (d.pass_kind == PassKind::Reference)
                       eval_cells(d);
                   else
                       eval_cells_scheduled(d);
                   return Result<void>{};
               });
    }
    if (r < 75) return "settle " + both([&](Design& d) { return settle(d); });
    if (r < 92) return "clocked " + both([&](Design& d) { return eval_clocked(d, cycles); });
    return "reset_clocked " + both([&](Design& d) { return eval_reset_clocked(d, cycles); });
}

TEST(SchedulerEquivalence, RandomDesignsAndOperations) {
    Rng rng(20240611);
    int settled = 0, failed = 0, oscillated = 0, time_parallel = 0;
    for (std::uint64_t case_no = 0; case_no < 1000; ++case_no) {
        Pair p = make_pair(rng, case_no);
        expect_same(p.ref, p.sched, "case " + std::to_string(case_no) + " at assembly");
        expect_same(p.ref, p.waves, "case " + std::to_string(case_no) + " at assembly");
        if (p.waves.state->waves.unusable == nullptr) ++time_parallel;
        // Randomly wired designs mostly oscillate, each settle running the
        // full bound of passes: fewer steps for them.
        const int steps = case_no % 5 != 0 ? 30 : 12;
        for (int k = 0; k < steps; ++k) {
            const std::string what = step(rng, p);
            if (what == "settle ok" || what == "clocked ok" || what == "reset_clocked ok") ++settled;
            if (what.find(" F:") != std::string::npos) ++failed;
            if (what.find("did not settle") != std::string::npos) ++oscillated;
            expect_same(p.ref, p.sched, "case " + std::to_string(case_no) + " step " + std::to_string(k) + " " + what);
            expect_same(p.ref, p.waves,
                        "waves: case " + std::to_string(case_no) + " step " + std::to_string(k) + " " + what);
            if (::testing::Test::HasFatalFailure() || ::testing::Test::HasNonfatalFailure()) return;
        }
    }
    // The mix must exercise all three endings of a settle.
    EXPECT_GT(settled, 500);
    EXPECT_GT(failed, 100);
    EXPECT_GT(oscillated, 20);
    EXPECT_GT(time_parallel, 350);
}

// Designs with paths of hundreds of cells, most orders making them take
// more passes than one window holds.
TEST(SchedulerEquivalence, DeepDesignsAcrossWindows) {
    Rng rng(99);
    int long_settles = 0;
    for (std::uint64_t case_no = 0; case_no < 80; ++case_no) {
        Pair p = make_pair(rng, case_no, true);
        ASSERT_EQ(p.waves.state->waves.unusable, nullptr) << case_no << " " << p.waves.state->waves.unusable;
        for (int k = 0; k < 16; ++k) {
            const std::uint64_t before = p.ref.passes;
            const std::string what = step(rng, p);
            if (p.ref.passes - before > 63) ++long_settles;
            expect_same(p.ref, p.sched, "case " + std::to_string(case_no) + " step " + std::to_string(k) + " " + what);
            expect_same(p.ref, p.waves,
                        "waves: case " + std::to_string(case_no) + " step " + std::to_string(k) + " " + what);
            if (::testing::Test::HasFatalFailure() || ::testing::Test::HasNonfatalFailure()) return;
        }
    }
    EXPECT_GT(long_settles, 5);
}

// Registers whose D bits come from inputs, from Q bits (their own and
// others': copies, swaps, rotations) and from acyclic logic over both,
// flip-flops interleaved with the logic in shuffled orders. The clock and
// the asynchronous controls are inputs that drive nothing else, and those
// controls change only between settles: then every order gives the same
// values, and in each order both passes agree in everything. (No reset():
// a flip-flop of active-low clock sees an edge at the first pass after it,
// before the logic has settled, which does depend on the order.)
struct RegisterNetwork {
    Cells cells;
    std::uint64_t nets;
    Ids data_inputs;
    Ids controls;  // ALOAD and ARST nets
};

constexpr std::uint64_t kNetClk = 2;

RegisterNetwork register_network(Rng& rng) {
    RegisterNetwork n;
    std::uint64_t next = 3;
    auto pick = [&](std::uint64_t k) { return k == 0 ? 0 : rng() % k; };
    auto bit = [&] { return static_cast<std::uint8_t>(rng() & 1); };
    for (std::uint64_t k = 1 + pick(4); k > 0; --k) n.data_inputs.push_back(next++);
    for (std::uint64_t k = 1 + pick(2); k > 0; --k) n.controls.push_back(next++);

    // Q bits first, so that D and the logic can read any of them.
    struct Reg {
        std::uint8_t t;
        Ids q;
    };
    std::vector<Reg> regs;
    const std::uint8_t kinds[] = {tag::DFFHQN, tag::DFF_P, tag::SDFF_PP0, tag::Dff, tag::Aldff, tag::Adffe};
    for (std::uint64_t k = 2 + pick(8); k > 0; --k) {
        Reg r{kinds[pick(6)], {}};
        const std::uint64_t w = tag::is_single_bit(r.t) ? 1 : 1 + pick(8);
        for (std::uint64_t j = 0; j < w; ++j) r.q.push_back(next++);
        regs.push_back(r);
    }
    Ids readable = n.data_inputs;
    readable.push_back(0);
    readable.push_back(1);
    for (const Reg& r : regs) readable.insert(readable.end(), r.q.begin(), r.q.end());
    auto any = [&] { return readable[pick(readable.size())]; };
    auto some = [&](std::uint64_t w) {
        Ids v;
        for (std::uint64_t j = 0; j < w; ++j) v.push_back(any());
        return v;
    };
    auto fresh = [&](std::uint64_t w) {
        Ids v;
        for (std::uint64_t j = 0; j < w; ++j) v.push_back(next++);
        return v;
    };

    // Logic in layers: each cell reads what exists so far.
    for (std::uint64_t k = pick(12); k > 0; --k) {
        Ids out;
        if (rng() % 3 != 0) {
            std::uint8_t t = static_cast<std::uint8_t>(pick(tag::Add));
            while (t == tag::DFFHQN || t == tag::DFF_P || t == tag::SDFF_PP0)
                t = static_cast<std::uint8_t>(pick(tag::Add));
            const int pins = pin_count(t);
            const int outs = (t == tag::FA || t == tag::HA) ? 2 : 1;
            SimCell c = single_bit(t, {});
            for (int p = 0; p < pins; ++p) c.pins[p] = p < pins - outs ? any() : next++;
            c.npins = static_cast<std::uint8_t>(pins);
            n.cells.add(c);
            for (int p = pins - outs; p < pins; ++p) out.push_back(c.pins[p]);
        } else {
            const std::uint8_t word_kinds[] = {tag::Add, tag::Sub, tag::Xor, tag::Eq, tag::Lt, tag::Shl, tag::Mul};
            const std::uint64_t w = 1 + pick(6);
            out = fresh(w);
            n.cells.word(word_kinds[pick(7)], some(1 + pick(6)), some(1 + pick(4)), out, bit() != 0);
        }
        readable.insert(readable.end(), out.begin(), out.end());
    }

    for (const Reg& r : regs) {
        const std::uint64_t w = r.q.size();
        Ids d = some(w);
        if (w > 1 && rng() % 3 == 0) {  // own Q rotated, maybe shifting in one bit
            d = r.q;
            std::rotate(d.begin(), d.begin() + 1 + static_cast<std::ptrdiff_t>(pick(w - 1)), d.end());
            if (bit()) d[0] = any();
        } else if (rng() % 3 == 0) {  // a bare copy of another register
            const Reg& src = regs[pick(regs.size())];
            for (std::uint64_t j = 0; j < w; ++j) d[j] = src.q[j % src.q.size()];
        }
        const std::uint64_t ctl = n.controls[pick(n.controls.size())];
        const std::uint8_t pol = bit();
        switch (r.t) {
            case tag::DFFHQN: n.cells.gate(r.t, {kNetClk, d[0], r.q[0]}); break;
            case tag::DFF_P: n.cells.gate(r.t, {kNetClk, d[0], r.q[0]}); break;  // rising edge, as built
            case tag::SDFF_PP0: n.cells.gate(r.t, {kNetClk, any(), d[0], r.q[0]}).pol[2] = bit(); break;
            case tag::Dff: n.cells.dff(kNetClk, pol, d, r.q); break;
            case tag::Aldff: n.cells.aldff(kNetClk, ctl, pol, bit(), some(w), d, r.q); break;
            default: n.cells.adffe(kNetClk, ctl, any(), pol, bit(), bit(), some(w), d, r.q); break;
        }
    }
    n.nets = next;
    return n;
}

TEST(SchedulerEquivalence, RegisterNetworksInShuffledOrders) {
    Rng rng(1207);
    int compared = 0;
    for (int design = 0; design < 400; ++design) {
        const RegisterNetwork n = register_network(rng);
        std::vector<Pair> runs;
        for (int k = 0; k < 4; ++k) {
            Cells cells = n.cells;
            std::vector<SimCell>& v = cells.arr.cells;
            if (k == 1) std::reverse(v.begin(), v.end());
            if (k >= 2) std::shuffle(v.begin(), v.end(), rng);
            Pair p{make_design(cells, n.nets), make_design(cells, n.nets), make_design(cells, n.nets)};
            p.ref.pass_kind = PassKind::Reference;
            p.waves.pass_kind = PassKind::Waves;
            p.waves.state->waves.words_run_faster_exact = false;
            p.ref.clock_net = p.sched.clock_net = p.waves.clock_net = NetRef{kNetClk, 1};
            p.ref.reset_net = p.sched.reset_net = p.waves.reset_net = NetRef{n.controls[0], 1};
            runs.push_back(std::move(p));
        }
        auto every = [&](auto&& op) {
            std::string first;
            for (Pair& p : runs) {
                const std::string a = outcome([&] { return op(p.ref); });
                const std::string b = outcome([&] { return op(p.sched); });
                const std::string c = outcome([&] { return op(p.waves); });
                EXPECT_EQ(a, b);
                EXPECT_EQ(a, c);
                if (first.empty()) first = a;
                EXPECT_EQ(a, first) << "orders differ";
            }
            return first;
        };
        for (int step = 0; step < 20; ++step) {
            const std::uint64_t r = rng() % 9;
            std::string what;
            if (r < 6) {
                Ids ids = n.data_inputs;
                std::vector<std::uint8_t> bits;
                for (std::size_t k = 0; k < ids.size(); ++k) bits.push_back(static_cast<std::uint8_t>(rng() & 1));
                const std::uint32_t cycles = 1 + static_cast<std::uint32_t>(rng() % 3);
                what = "clocked " + every([&](Design& d) {
                           write_net_bits(d, ids, bits);
                           return eval_clocked(d, cycles);
                       });
            } else if (r < 8) {
                const std::uint64_t ctl = n.controls[rng() % n.controls.size()];
                const auto v = static_cast<std::uint8_t>(rng() & 1);
                what = "control " + every([&](Design& d) {
                           if (auto s = settle(d); !s) return s;
                           set_net(d.signals, ctl, v);
                           return settle(d);
                       });
            } else {
                what = "reset_clocked " + every([&](Design& d) {
                           if (auto s = settle(d); !s) return s;  // the reset is also a control
                           return eval_reset_clocked(d, 1u);
                       });
            }
            const std::string where = "design " + std::to_string(design) + " step " + std::to_string(step) + " " + what;
            for (const Pair& p : runs) {
                expect_same(p.ref, p.sched, where);
                expect_same(p.ref, p.waves, "waves: " + where);
                ASSERT_EQ(p.ref.signals.values, runs[0].ref.signals.values) << where << ": orders differ";
            }
            if (::testing::Test::HasFailure()) return;
            ++compared;
        }
    }
    EXPECT_EQ(compared, 400 * 20);
}

// A flip-flop evaluated once is clean until its clock, load or reset level
// changes: whatever its data pins (D, AD, EN, R, Q) do, a second evaluation
// changes nothing. This is why only those pins wake it. Every kind, every
// polarity, every starting state and control level.
TEST(SchedulerEquivalence, FlipFlopsDependOnlyOnControlLevels) {
    Rng rng(7);
    constexpr std::uint64_t kClk = 2, kCtl = 3, kEn = 4, kNets = 16;
    const Ids d = {5, 6}, ad = {7, 8}, q = {9, 10};
    const std::uint8_t kinds[] = {tag::DFFHQN, tag::DFF_P, tag::SDFF_PP0, tag::Dff, tag::Aldff, tag::Adffe};
    int cases = 0;
    for (const std::uint8_t t : kinds) {
        for (unsigned pols = 0; pols < 8; ++pols) {
            for (unsigned levels = 0; levels < 16; ++levels) {
                auto pol = [pols](unsigned k) { return static_cast<std::uint8_t>((pols >> k) & 1u); };
                Cells cells;
                if (t == tag::Dff) cells.dff(kClk, pol(0), d, q);
                if (t == tag::Aldff) cells.aldff(kClk, kCtl, pol(0), pol(1), ad, d, q);
                if (t == tag::Adffe) cells.adffe(kClk, kCtl, kEn, pol(0), pol(1), pol(2), {1, 0}, d, q);
                if (t == tag::DFFHQN) cells.gate(t, {kClk, d[0], q[0]});
                if (t == tag::DFF_P) cells.gate(t, {kClk, d[0], q[0]});
                if (t == tag::SDFF_PP0) cells.gate(t, {kClk, kCtl, d[0], q[0]});
                Design des = make_design(std::move(cells), kNets);
                SimCell& c = des.sim_cells.cells[0];
                auto level = [levels](unsigned k) { return static_cast<std::uint8_t>((levels >> k) & 1u); };
                c.state[0] = level(0);
                c.state[1] = level(1);
                set_net(des.signals, kClk, level(2));
                set_net(des.signals, kCtl, level(3));
                for (std::uint64_t n = 4; n < kNets; ++n) set_net(des.signals, n, static_cast<std::uint8_t>(rng() & 1));
                eval_cells(des);
                for (int round = 0; round < 4; ++round) {
                    for (std::uint64_t n = 4; n < kNets; ++n)
                        set_net(des.signals, n, static_cast<std::uint8_t>(rng() & 1));
                    const auto values = des.signals.values;
                    const auto rising = des.signals.rising;
                    const auto falling = des.signals.falling;
                    const std::uint8_t s0 = c.state[0], s1 = c.state[1];
                    des.signals.changed = 0;
                    eval_cells(des);
                    ASSERT_EQ(des.signals.values, values) << int{t} << " " << pols << " " << levels;
                    ASSERT_EQ(des.signals.rising, rising);
                    ASSERT_EQ(des.signals.falling, falling);
                    ASSERT_EQ(des.signals.changed, 0);
                    ASSERT_EQ(c.state[0], s0);
                    ASSERT_EQ(c.state[1], s1);
                    ++cases;
                }
            }
        }
    }
    EXPECT_EQ(cases, 6 * 8 * 16 * 4);
}

// A chain of inverters listed sinks first needs one pass per stage either
// way, but the scheduled passes touch only the stage that changed.
TEST(SchedulerEquivalence, ChainSettlesInTheSamePassesWithFarFewerEvaluations) {
    constexpr std::uint64_t kStages = 300;
    Cells cells;
    for (std::uint64_t k = kStages; k-- > 0;) cells.gate(tag::INV, {2 + k, 3 + k});  // INV: net k+2 -> net k+3
    Design ref = make_design(cells, kStages + 3);
    Design sched = make_design(cells, kStages + 3);
    Design waves = make_design(cells, kStages + 3);
    ref.pass_kind = PassKind::Reference;
    waves.pass_kind = PassKind::Waves;
    for (Design* d : {&ref, &sched, &waves}) {
        ASSERT_TRUE(settle(*d));
        d->passes = d->evaluations = 0;
        write_net_bits(*d, Ids{2}, std::vector<std::uint8_t>{1});
        ASSERT_TRUE(settle(*d));
    }
    expect_same(ref, sched, "chain");
    expect_same(ref, waves, "chain");
    EXPECT_EQ(sched.passes, kStages + 1);
    EXPECT_EQ(ref.evaluations, (kStages + 1) * kStages);
    EXPECT_LE(sched.evaluations, 2 * kStages);
    EXPECT_LE(waves.evaluations, 2 * kStages);
}

// Port writes to more nets than the touched list keeps fall back to waking
// every cell.
TEST(SchedulerEquivalence, ManyTouchedNetsBetweenPasses) {
    constexpr std::uint64_t kBufs = 1500;
    Cells cells;
    for (std::uint64_t k = 0; k < kBufs; ++k) cells.gate(tag::BUF, {2 + k, 2 + kBufs + k});
    Design ref = make_design(cells, 2 + 2 * kBufs);
    Design sched = make_design(cells, 2 + 2 * kBufs);
    ref.pass_kind = PassKind::Reference;
    Rng rng(3);
    for (int round = 0; round < 6; ++round) {
        Ids ids;
        std::vector<std::uint8_t> bits;
        for (std::uint64_t k = 0; k < (round % 2 ? 40 : kBufs); ++k) {
            ids.push_back(2 + rng() % (2 * kBufs));
            bits.push_back(static_cast<std::uint8_t>(rng() & 1));
        }
        for (Design* d : {&ref, &sched}) {
            write_net_bits(*d, ids, bits);
            ASSERT_TRUE(settle(*d));
        }
        expect_same(ref, sched, "round " + std::to_string(round));
    }
}

// Cells whose outputs are forced must still follow their inputs once the
// force is released; a stuck input's forced value must reach its readers.
TEST(SchedulerEquivalence, StuckNetsAndRelease) {
    Cells cells;
    cells.gate(tag::BUF, {2, 3});
    cells.gate(tag::INV, {3, 4});
    Design d = make_design(std::move(cells), 5);
    ASSERT_TRUE(settle(d));
    EXPECT_EQ(d.signals.values[4], 1);
    ASSERT_TRUE(stick_signal(d, 3, 1));  // forced input of the inverter
    ASSERT_TRUE(settle(d));
    EXPECT_EQ(d.signals.values[4], 0);
    ASSERT_TRUE(stick_signal(d, 4, 1));  // forced output: the inverter writes nothing
    write_net_bits(d, Ids{2}, std::vector<std::uint8_t>{1});
    ASSERT_TRUE(settle(d));
    EXPECT_EQ(d.signals.values[4], 1);
    ASSERT_TRUE(unstick_signal(d, 4));  // released: the next evaluation writes it
    ASSERT_TRUE(settle(d));
    EXPECT_EQ(d.signals.values[4], 0);
    ASSERT_TRUE(unstick_signal(d, 3));
    write_net_bits(d, Ids{2}, std::vector<std::uint8_t>{0});
    ASSERT_TRUE(settle(d));
    EXPECT_EQ(d.signals.values[3], 0);
    EXPECT_EQ(d.signals.values[4], 1);
}

}  // namespace
}  // namespace kelmora::test
