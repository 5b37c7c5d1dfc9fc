// Flip-flops capture together: every flip-flop of a pass reads the values
// from before any of them wrote, whatever the cell order. Register networks
// (delay lines, rotations, swaps) in every kind and many orders against a
// model that moves every register one step per clock edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "kernel/kernel_fixture.hpp"
#include "kernel/kernel_state.hpp"

namespace kelmora::test {
namespace {

constexpr std::uint64_t kClk = 2;
const std::uint8_t kKinds[] = {tag::DFFHQN, tag::DFF_P, tag::SDFF_PP0, tag::Dff, tag::Aldff, tag::Adffe};

std::string kind_name(std::uint8_t t) {
    switch (t) {
        case tag::DFFHQN: return "DFFHQN";
        case tag::DFF_P: return "$_DFF_P_";
        case tag::SDFF_PP0: return "$_SDFF_PP0_";
        case tag::Dff: return "$dff";
        case tag::Aldff: return "$aldff";
        default: return "$adffe";
    }
}

// One rising-edge register of the kind, its load, reset and enable held so
// that only D matters: one cell per bit for the single-bit kinds.
void add_register(Cells& cells, std::uint8_t t, const Ids& d, const Ids& q) {
    for (std::size_t j = 0; j < q.size() && tag::is_single_bit(t); ++j) {
        if (t == tag::SDFF_PP0)
            cells.gate(t, {kClk, 0, d[j], q[j]});  // R is net 0: never resets
        else
            cells.gate(t, {kClk, d[j], q[j]});
    }
    if (t == tag::Dff) cells.dff(kClk, 1, d, q);
    if (t == tag::Aldff) cells.aldff(kClk, 0, 1, 1, Ids(q.size(), 1), d, q);        // ALOAD net 0: never loads
    if (t == tag::Adffe) cells.adffe(kClk, 0, 1, 1, 1, 1, Ids(q.size(), 1), d, q);  // enabled, never reset
}

struct Register {
    Ids d, q;
};

struct Network {
    std::string name;
    Ids inputs;
    std::vector<Register> regs;
    std::uint64_t nets;
};

// Nets from 3 on: inputs first, then the registers' Q bits.
std::vector<Network> networks() {
    std::vector<Network> all;
    {  // q1 <= in; q2 <= q1; q3 <= q2; q4 <= q3, two bits wide
        Network n{"4-stage delay line", {3, 4}, {}, 13};
        Ids prev = n.inputs;
        for (std::uint64_t k = 0; k < 4; ++k) {
            const Ids q = {5 + 2 * k, 6 + 2 * k};
            n.regs.push_back({prev, q});
            prev = q;
        }
        all.push_back(n);
    }
    {  // r <= {r[6:0], r[7]}: D bit j is Q bit j - 1 of the same word
        Network n{"rotation in one word", {}, {}, 11};
        const Ids q = range(3, 8);
        Ids d = {q[7]};
        d.insert(d.end(), q.begin(), q.end() - 1);
        n.regs.push_back({d, q});
        all.push_back(n);
    }
    {  // r <= {r[6:0], in}
        Network n{"shift register in one word", {3}, {}, 12};
        const Ids q = range(4, 8);
        Ids d = {3};
        d.insert(d.end(), q.begin(), q.end() - 1);
        n.regs.push_back({d, q});
        all.push_back(n);
    }
    {  // a <= b; b <= a
        Network n{"swap of two registers", {}, {}, 9};
        const Ids a = range(3, 3), b = range(6, 3);
        n.regs.push_back({b, a});
        n.regs.push_back({a, b});
        all.push_back(n);
    }
    return all;
}

// Q(t+1) = D(t) for every register at once; DFFHQN keeps the inverse.
std::vector<std::uint8_t> model_step(const Network& n, const std::vector<std::uint8_t>& v, std::uint8_t t) {
    std::vector<std::uint8_t> next = v;
    for (const Register& r : n.regs)
        for (std::size_t j = 0; j < r.q.size(); ++j)
            next[r.q[j]] = static_cast<std::uint8_t>(v[r.d[j]] ^ (t == tag::DFFHQN ? 1u : 0u));
    return next;
}

// Every order of the cells for a few cells, else a sample of them.
std::vector<std::vector<std::size_t>> orders(std::size_t count, std::mt19937_64& rng) {
    std::vector<std::size_t> p(count);
    std::iota(p.begin(), p.end(), 0);
    std::vector<std::vector<std::size_t>> all;
    if (count <= 4) {
        do all.push_back(p);
        while (std::next_permutation(p.begin(), p.end()));
        return all;
    }
    all.push_back(p);
    std::reverse(p.begin(), p.end());
    all.push_back(p);
    for (int k = 0; k < 30; ++k) {
        std::shuffle(p.begin(), p.end(), rng);
        all.push_back(p);
    }
    return all;
}

TEST(FlipFlopCapture, RegisterNetworksMoveOneStepPerEdgeInAnyOrder) {
    std::mt19937_64 rng(12);
    int runs = 0;
    for (const Network& n : networks()) {
        for (const std::uint8_t t : kKinds) {
            Cells built;
            for (const Register& r : n.regs) add_register(built, t, r.d, r.q);
            for (const std::vector<std::size_t>& order : orders(built.arr.cells.size(), rng)) {
                for (const PassKind kind : {PassKind::Reference, PassKind::Scheduled, PassKind::Waves}) {
                    Cells cells = built;
                    for (std::size_t k = 0; k < order.size(); ++k) cells.arr.cells[k] = built.arr.cells[order[k]];
                    Design d = make_design(std::move(cells), n.nets);
                    d.pass_kind = kind;
                    d.state->waves.words_run_faster_exact = false;  // word flip-flops on the new path too
                    d.clock_net = NetRef{kClk, 1};
                    std::mt19937_64 data(runs);
                    for (const Register& r : n.regs)
                        for (const std::uint64_t q : r.q) set_net(d.signals, q, static_cast<std::uint8_t>(data() & 1));
                    std::vector<std::uint8_t> want = d.signals.values;
                    for (int cycle = 0; cycle < 10; ++cycle) {
                        for (const std::uint64_t in : n.inputs)
                            set_net(d.signals, in, static_cast<std::uint8_t>(data() & 1));
                        for (const std::uint64_t in : n.inputs) want[in] = d.signals.values[in];
                        ASSERT_TRUE(eval_clocked(d, 1u));
                        want = model_step(n, want, t);
                        ASSERT_EQ(d.signals.values, want) << n.name << ", " << kind_name(t) << ", cycle " << cycle
                                                          << ", reference " << (kind == PassKind::Reference);
                    }
                    ++runs;
                }
            }
        }
    }
    EXPECT_GT(runs, 500);
}

// A capture lands when its pass ends: the pass that sees the edge changes Q
// and sets `changed`, the next one finds nothing to do.
TEST(FlipFlopCapture, CaptureLandsAtTheEndOfItsPass) {
    for (const PassKind kind : {PassKind::Reference, PassKind::Scheduled, PassKind::Waves}) {
        Cells cells;
        cells.gate(tag::DFF_P, {kClk, 3, 4});
        cells.gate(tag::INV, {4, 5});  // after the flip-flop in the order: sees Q a pass later
        Design d = make_design(std::move(cells), 6);
        d.pass_kind = kind;
        d.state->waves.words_run_faster_exact = false;  // word flip-flops on the new path too
        set_net(d.signals, 3, 1);
        ASSERT_TRUE(settle(d));
        EXPECT_EQ(d.signals.values[5], 1);
        d.passes = 0;
        drive_net(d.signals, kClk, 1);
        ASSERT_TRUE(settle(d));
        EXPECT_EQ(d.signals.values[4], 1);
        EXPECT_EQ(d.signals.values[5], 0);
        EXPECT_EQ(d.signals.rising[4], 1u);
        EXPECT_EQ(d.passes, 3u);  // capture, the inverter, a quiet pass
    }
}

// The load and reset of $aldff/$adffe act in the pass that sees them and
// land with the clocked captures: a register loading or reset in the same
// pass as its neighbour's capture or load is seen with its old value.
TEST(FlipFlopCapture, AsynchronousLoadAndResetLandWithTheCaptures) {
    constexpr std::uint64_t kCtl = 3, kIn = 4;
    for (const bool load_first : {true, false}) {
        for (const PassKind kind : {PassKind::Reference, PassKind::Scheduled, PassKind::Waves}) {
            // a loads kIn, b loads a's Q, both on ALOAD kCtl (active high).
            Cells loads;
            auto a = [&] { loads.aldff(kClk, kCtl, 1, 1, {kIn}, {0}, {5}); };
            auto b = [&] { loads.aldff(kClk, kCtl, 1, 1, {5}, {0}, {6}); };
            if (load_first)
                a(), b();
            else
                b(), a();
            Design d = make_design(std::move(loads), 8);
            d.pass_kind = kind;
            d.state->waves.words_run_faster_exact = false;  // word flip-flops on the new path too
            set_net(d.signals, kIn, 1);
            set_net(d.signals, kCtl, 1);
            ASSERT_TRUE(settle(d));
            EXPECT_EQ(bits_msb_first(d, {5, 6}), "01") << "load, a first " << load_first;

            // a reset (to 1) in the same pass as b's clock edge: b takes a's old 0.
            Cells resets;
            auto ra = [&] { resets.adffe(kClk, kCtl, 1, 1, 1, 1, {1}, {0}, {5}); };
            auto rb = [&] { resets.adffe(kClk, 0, 1, 1, 1, 1, {0}, {5}, {6}); };
            if (load_first)
                ra(), rb();
            else
                rb(), ra();
            Design e = make_design(std::move(resets), 8);
            e.pass_kind = kind;
            set_net(e.signals, kCtl, 1);
            set_net(e.signals, kClk, 1);
            ASSERT_TRUE(settle(e));
            EXPECT_EQ(bits_msb_first(e, {5, 6}), "01") << "reset, a first " << load_first;
        }
    }
}

}  // namespace
}  // namespace kelmora::test
