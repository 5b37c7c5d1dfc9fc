// Differential fuzzing of the three pass kinds (reference, activity-driven,
// time-parallel): random designs over all 126 kinds built from shapes that
// stress the paths' assumptions (loops, several drivers, clocks from logic,
// flip-flops reading their own outputs, outputs on their own inputs, chains
// whose settles end at and around the 63-pass windows, huge fan-out, ids
// beyond the store, constant nets written and released), driven by random
// user operations and compared in everything after each one.
//
// make test runs 600 cases of seed 1 (a few seconds); by hand (make fuzz-kernel):
//   KELMORA_FUZZ_CASES=200000 KELMORA_FUZZ_SEED=7 build/core/kernel_tests --gtest_filter='PassKindsFuzz.*'
// A failure names the seed and the case; KELMORA_FUZZ_CASE=N runs that case
// alone and prints its design and operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "kernel/kernel_fixture.hpp"
#include "kernel/kernel_state.hpp"

namespace kelmora::test {
namespace {

using Rng = std::mt19937_64;

std::uint64_t env_or(const char* name, std::uint64_t fallback) {
    const char* v = std::getenv(name);
    return v == nullptr || *v == 0 ? fallback : std::strtoull(v, nullptr, 10);
}

bool is_ff(std::uint8_t t) {
    return t == tag::DFFHQN || t == tag::DFF_P || t == tag::SDFF_PP0 || t == tag::Dff || t == tag::Aldff ||
           t == tag::Adffe;
}

// Ids at or above this are stand-ins for ids beyond the store, fixed once
// the design's net count is known.
constexpr std::uint64_t kBeyond = std::uint64_t{1} << 62;

struct Builder {
    Rng& rng;
    bool clean;  // no shape the time-parallel settle refuses
    Cells cells;
    std::uint64_t next = 2;
    Ids controls;  // undriven nets for clocks, loads and resets
    Ids readable;  // nets a cell may read without closing a loop
    Ids driven;    // nets some cell writes

    std::uint64_t pick(std::uint64_t n) { return n == 0 ? 0 : rng() % n; }
    bool chance(unsigned percent) { return pick(100) < percent; }
    std::uint8_t bit() { return static_cast<std::uint8_t>(rng() & 1); }

    std::uint64_t fresh() { return next++; }
    std::uint64_t any() {
        if (chance(5) || readable.empty()) return pick(2);
        // Mostly recent nets: long paths.
        if (chance(40)) return readable[readable.size() - 1 - pick(std::min<std::uint64_t>(readable.size(), 4))];
        return readable[pick(readable.size())];
    }
    std::uint64_t control() {
        if (!clean && chance(10)) return any();
        return chance(4) ? pick(2) : controls[pick(controls.size())];
    }
    std::uint64_t output() {
        if (chance(2)) return pick(2);  // an unconnected output: written into a constant net
        if (!clean && chance(4) && !driven.empty()) return driven[pick(driven.size())];  // a second driver
        const std::uint64_t n = fresh();
        driven.push_back(n);
        return n;
    }
    Ids anys(std::uint64_t n) {
        Ids v;
        for (std::uint64_t i = 0; i < n; ++i) v.push_back(any());
        return v;
    }
    Ids outputs(std::uint64_t n) {
        Ids v;
        for (std::uint64_t i = 0; i < n; ++i) v.push_back(output());
        return v;
    }
    void publish(const Ids& outs) {
        for (const std::uint64_t id : outs)
            if (id >= 2) readable.push_back(id);
    }
    std::uint64_t width() {
        const std::uint64_t r = pick(100);
        if (r < 6) return 0;
        if (r < 88) return 1 + pick(8);
        if (r < 94) return 62 + pick(5);
        if (r < 98) return 126 + pick(5);
        return 190 + pick(80);
    }

    // One cell of kind t on random nets (outputs fresh unless !clean).
    void cell(std::uint8_t t) {
        if (tag::is_single_bit(t)) {
            const int n = pin_count(t);
            const int outs = cell_kind(t).outputs.count;
            SimCell c = single_bit(t, {});
            for (int k = 0; k < n - outs; ++k) c.pins[k] = is_ff(t) && k == 0 ? control() : any();
            Ids out;
            for (int k = n - outs; k < n; ++k) out.push_back(c.pins[k] = output());
            c.npins = static_cast<std::uint8_t>(n);
            cells.add(c);
            publish(out);
            return;
        }
        const std::uint64_t w = width() % 9;
        switch (t) {
            case tag::Dff: {
                const Ids q = outputs(w);
                cells.dff(control(), bit(), ff_data(q), q);
                publish(q);
                return;
            }
            case tag::Aldff: {
                const Ids q = outputs(w);
                cells.aldff(control(), control(), bit(), bit(), anys(pick(9)), ff_data(q), q);
                publish(q);
                return;
            }
            case tag::Adffe: {
                Ids rv;
                for (std::uint64_t k = pick(9); k > 0; --k) rv.push_back(bit());
                const Ids q = outputs(w);
                cells.adffe(control(), control(), any(), bit(), bit(), bit(), rv, ff_data(q), q);
                publish(q);
                return;
            }
            case tag::Mux: {
                const std::uint64_t s = any();
                const Ids a = anys(chance(80) ? w : pick(9)), b = anys(chance(80) ? w : pick(9));
                const Ids y = outputs(w);
                cells.mux(s, a, b, y);
                publish(y);
                return;
            }
            case tag::Bmux: {
                const std::uint64_t s = pick(4), y = pick(4);
                const Ids sel = anys(chance(90) ? s : 64 + pick(4));
                const Ids a = anys(chance(80) ? (y << s) : pick(20));
                const Ids out = outputs(y);
                cells.bmux(sel, a, out);
                publish(out);
                return;
            }
            case tag::Pmux: {
                const std::uint64_t s = chance(95) ? pick(5) : 60 + pick(10), y = pick(4);
                const Ids sel = anys(s);
                const Ids a = anys(chance(80) ? y : pick(6));
                const Ids b = anys(chance(80) ? y * s : pick(20));
                const Ids out = outputs(y);
                cells.pmux(sel, a, b, out);
                publish(out);
                return;
            }
            default: break;
        }
        const bool reduce =
            t == tag::ReduceAnd || t == tag::ReduceOr || t == tag::LogicNot || t == tag::LogicAnd || t == tag::LogicOr;
        const Ids a = anys(width());
        Ids b = anys(t == tag::Shl || t == tag::Shr ? pick(10) : width());
        if ((t == tag::Div || t == tag::Mod) && chance(70)) b.insert(b.begin(), 1);
        // An empty Y of a reduction fails in every pass that reaches it.
        const Ids y = outputs(reduce ? (chance(97) ? 1 + pick(3) : 0) : width());
        cells.word(t, a, b, y, bit() != 0);
        publish(y);
    }

    // D of a word-level flip-flop: other nets, or its own Q rotated.
    Ids ff_data(const Ids& q) {
        if (q.empty() || !chance(30)) return anys(chance(85) ? q.size() : pick(9));
        Ids d = q;
        std::rotate(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(pick(q.size())), d.end());
        if (chance(40)) d[0] = any();
        return d;
    }

    // A chain of `len` stages, each reading the previous stage's output:
    // a settle of len + 1 passes when the order lists readers first.
    void chain(std::uint64_t len) {
        static constexpr std::uint8_t kStage[] = {0, 1, 80, 81, 88, 89, 91, 92, tag::FA, tag::HA, 24, 25};
        std::uint64_t prev = controls[pick(controls.size())];
        if (chance(40)) {  // from a register: its capture starts the settle's longest path
            const std::uint64_t q = fresh();
            if (chance(50))
                cells.gate(tag::DFF_P, {prev, any(), q});
            else
                cells.dff(prev, bit(), {any()}, {q});
            driven.push_back(q);
            prev = q;
        }
        for (std::uint64_t k = 0; k < len; ++k) {
            const std::uint64_t y = fresh();
            driven.push_back(y);
            const std::uint64_t r = pick(20);
            if (r == 0) {
                cells.word(chance(50) ? tag::Not : tag::Pos, {prev}, {}, {y});
            } else if (r == 1) {
                cells.word(tag::Xor, {prev}, {any()}, {y});
            } else if (r == 2) {
                cells.mux(any(), {prev}, {prev}, {y});
            } else {
                const std::uint8_t t = kStage[pick(std::size(kStage))];
                SimCell c = single_bit(t, {});
                const int n = pin_count(t);
                const int outs = t == tag::FA || t == tag::HA ? 2 : 1;
                for (int p = 0; p < n - outs; ++p) c.pins[p] = p == 0 ? prev : (chance(50) ? pick(2) : any());
                c.pins[n - outs] = y;
                if (outs == 2) {
                    c.pins[n - 1] = fresh();
                    driven.push_back(c.pins[n - 1]);
                    if (chance(50)) std::swap(c.pins[n - 2], c.pins[n - 1]);  // chain through CON
                }
                c.npins = static_cast<std::uint8_t>(n);
                cells.add(c);
            }
            readable.push_back(y);
            prev = y;
        }
    }

    // Shapes outside the time-parallel settle: each makes the design take
    // the exact passes, which must still agree with each other.
    void refused_shape() {
        switch (pick(9)) {
            case 0: {  // a ring of inverters and buffers: an odd count of inverters oscillates
                const std::uint64_t n = 1 + pick(5), first = next;
                for (std::uint64_t k = 0; k < n; ++k) cells.gate(chance(40) ? 1 : 0, {first + k, first + (k + 1) % n});
                next += n;
                break;
            }
            case 1: {  // a gate reading its own output (a latch, or an oscillator)
                const std::uint64_t y = fresh();
                static constexpr std::uint8_t kTwo[] = {82, 83, 84, 85, 86, 87, 88, 89};
                const std::uint8_t t = kTwo[pick(std::size(kTwo))];
                if (chance(50))
                    cells.gate(t, {any(), y, y});
                else
                    cells.gate(t, {y, any(), y});
                readable.push_back(y);
                break;
            }
            case 2: {  // FA/HA whose outputs share a net, or feed their inputs
                const bool fa = chance(50);
                const std::uint64_t s = fresh();
                const std::uint64_t con = chance(50) ? s : any();
                if (fa)
                    cells.gate(tag::FA, {any(), chance(50) ? s : any(), any(), s, con});
                else
                    cells.gate(tag::HA, {chance(50) ? s : any(), any(), s, con});
                readable.push_back(s);
                break;
            }
            case 3: {  // a word cell whose Y overlaps A or B
                static constexpr std::uint8_t kWord[] = {tag::Add, tag::Sub, tag::Xor, tag::And,
                                                         tag::Not, tag::Shl, tag::Mul, tag::ReduceOr,
                                                         tag::Mux, tag::Lt,  tag::Neg};
                const std::uint8_t t = kWord[pick(std::size(kWord))];
                Ids a = anys(1 + pick(4)), b = anys(1 + pick(4));
                Ids y = outputs(1 + pick(4));
                if (chance(50))
                    y[0] = a[0];
                else
                    a.back() = y.back();
                if (t == tag::Mux)
                    cells.mux(any(), a, b, y);
                else
                    cells.word(t, a, b, y, bit() != 0);
                publish(y);
                break;
            }
            case 4: {  // a gated clock, or a ripple counter
                const std::uint64_t clk = controls[pick(controls.size())];
                const std::uint64_t g = fresh();
                cells.gate(chance(50) ? 82 : 86, {clk, any(), g});  // $_AND_ / $_OR_
                const std::uint64_t q = fresh();
                cells.gate(chance(50) ? tag::DFF_P : tag::DFFHQN, {g, any(), q});
                const std::uint64_t q2 = fresh();
                cells.dff(q, bit(), {chance(50) ? q2 : any()}, {q2});
                readable.push_back(q);
                readable.push_back(q2);
                break;
            }
            case 5: {  // a toggle flip-flop clocking itself
                const std::uint64_t q = fresh();
                cells.gate(tag::DFF_P, {q, q, q});
                readable.push_back(q);
                break;
            }
            case 6: {  // two cells on one net: gates, a gate and a flip-flop, two flip-flops
                const std::uint64_t y = fresh();
                const std::uint64_t clk = controls[pick(controls.size())];
                if (chance(34))
                    cells.gate(81, {any(), y});
                else
                    cells.gate(tag::DFF_P, {clk, any(), y});
                if (chance(50))
                    cells.gate(80, {any(), y});
                else
                    cells.dff(clk, bit(), {any()}, {y});
                readable.push_back(y);
                break;
            }
            case 7: {  // an id beyond the store, in an input or an output
                const std::uint64_t y = chance(50) ? fresh() : kBeyond + pick(3);
                if (chance(50))
                    cells.gate(82, {any(), kBeyond + pick(3), y});
                else
                    cells.gate(82, {any(), any(), y});
                if (chance(50)) cells.word(tag::Add, {any(), kBeyond + 3}, {any()}, {fresh()});
                break;
            }
            default: {  // a word-level flip-flop clocked by its own Q
                const std::uint64_t q = fresh();
                cells.adffe(q, control(), any(), bit(), bit(), bit(), {bit()}, {q}, {q});
                readable.push_back(q);
                break;
            }
        }
    }

    // Layers of single-bit gates between registers, wide enough for the
    // time-parallel settle's worker threads: each gate reads the layer
    // before it (so the levels are the layers) and older nets.
    void wide_layers() {
        Ids q;
        for (std::uint64_t k = 8 + pick(56); k > 0; --k) q.push_back(fresh());
        Ids older = readable;
        older.insert(older.end(), q.begin(), q.end());
        Ids prev = older;
        // 20,000 gates at least, 512 a level at least: what the plan asks.
        const std::uint64_t layers = 3 + pick(6);
        for (std::uint64_t layer = layers, width = 20500 / layers + pick(300); layer > 0; --layer) {
            Ids outs;
            for (std::uint64_t c = 0; c < width; ++c) {
                std::uint8_t t = static_cast<std::uint8_t>(pick(94));
                while (is_ff(t)) t = static_cast<std::uint8_t>(pick(94));
                SimCell g = single_bit(t, {});
                const int n = pin_count(t), nout = cell_kind(t).outputs.count;
                for (int k = 0; k < n - nout; ++k)
                    g.pins[k] = k == 0 ? prev[pick(prev.size())] : chance(5) ? pick(2) : older[pick(older.size())];
                for (int k = n - nout; k < n; ++k) outs.push_back(g.pins[k] = output());
                g.npins = static_cast<std::uint8_t>(n);
                cells.add(g);
            }
            older.insert(older.end(), prev.begin(), prev.end());
            prev = outs;
        }
        for (const std::uint64_t id : q) {
            const std::uint8_t kinds[] = {tag::DFF_P, tag::DFFHQN, tag::SDFF_PP0};
            const std::uint8_t t = kinds[pick(3)];
            if (t == tag::SDFF_PP0)
                cells.gate(t, {control(), any(), prev[pick(prev.size())], id});
            else
                cells.gate(t, {control(), prev[pick(prev.size())], id});
        }
        publish(prev);
        publish(q);
    }

    // One net read by many cells.
    void fan_out() {
        const std::uint64_t src = chance(50) ? controls[pick(controls.size())] : any();
        for (std::uint64_t k = 200 + pick(1800); k > 0; --k) {
            const std::uint64_t y = fresh();
            if (chance(50))
                cells.gate(81, {src, y});  // $_NOT_
            else
                cells.gate(89, {src, 1, y});  // $_XOR_
            driven.push_back(y);
            if (chance(1)) readable.push_back(y);
        }
    }
};

std::string kind_name(std::uint8_t t) {
    const std::string_view n = cell_kind(t).names;
    return std::string(n.substr(0, n.find_first_of(";,: ")));
}

std::string describe(const Design& d) {
    std::ostringstream o;
    o << d.signals.net_count << " nets, " << d.sim_cells.cells.size() << " cells (array order):\n";
    for (std::size_t i = 0; i < d.sim_cells.cells.size(); ++i) {
        const SimCell& c = d.sim_cells.cells[i];
        o << "  " << i << " " << kind_name(c.tag);
        if (tag::is_single_bit(c.tag)) {
            for (int k = 0; k < c.npins; ++k) o << " " << c.pins[k];
        } else {
            for (int s = 0; s < 4; ++s) {
                o << " [";
                for (const std::uint64_t id : d.sim_cells.list(c, s)) o << " " << id;
                o << " ]";
            }
            o << " nets " << c.w.net[0] << " " << c.w.net[1] << " " << c.w.net[2] << " signed " << int{c.is_signed};
        }
        if (is_ff(c.tag)) o << " pol " << int{c.pol[0]} << int{c.pol[1]} << int{c.pol[2]};
        o << "\n";
    }
    if (d.clock_net) o << "clock " << d.clock_net->id << " level " << int{d.clock_net->level} << "\n";
    if (d.reset_net) o << "reset " << d.reset_net->id << " level " << int{d.reset_net->level} << "\n";
    const char* why = d.state->waves.unusable;
    o << "time-parallel: " << (why ? why : "taken") << "\n";
    return o.str();
}

// The first difference between two designs, or "".
std::string difference(const Design& a, const Design& b) {
    const Signals& x = a.signals;
    const Signals& y = b.signals;
    for (std::uint64_t n = 0; n < x.net_count; ++n) {
        if (x.values[n] != y.values[n]) return "value of net " + std::to_string(n);
        if (x.stuck[n] != y.stuck[n]) return "stuck flag of net " + std::to_string(n);
        if (x.rising[n] != y.rising[n])
            return "rising of net " + std::to_string(n) + ": " + std::to_string(x.rising[n]) + " vs " +
                   std::to_string(y.rising[n]);
        if (x.falling[n] != y.falling[n])
            return "falling of net " + std::to_string(n) + ": " + std::to_string(x.falling[n]) + " vs " +
                   std::to_string(y.falling[n]);
    }
    if (x.changed != y.changed) return "changed";
    if (a.passes != b.passes) return "passes " + std::to_string(a.passes) + " vs " + std::to_string(b.passes);
    for (std::size_t i = 0; i < a.sim_cells.cells.size(); ++i)
        for (int k = 0; k < 2; ++k)
            if (a.sim_cells.cells[i].state[k] != b.sim_cells.cells[i].state[k])
                return "state byte " + std::to_string(k) + " of cell " + std::to_string(i);
    return "";
}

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

constexpr std::array<PassKind, 3> kKinds = {PassKind::Reference, PassKind::Scheduled, PassKind::Waves};
constexpr std::array<const char*, 3> kKindNames = {"reference", "scheduled", "time-parallel"};

struct Case {
    std::array<Design, 3> d;
    std::vector<std::string> log;
    bool verbose = false;
};

void fix_beyond(Cells& cells, std::uint64_t nets) {
    auto fix = [nets](std::uint64_t& id) {
        if (id >= kBeyond) id = (id - kBeyond) == 3 ? (std::uint64_t{1} << 40) : nets + (id - kBeyond);
    };
    for (SimCell& c : cells.arr.cells) {
        if (tag::is_single_bit(c.tag))
            for (int k = 0; k < c.npins; ++k) fix(c.pins[k]);
        else
            for (std::uint64_t& id : c.w.net) fix(id);
    }
    for (std::uint64_t& id : cells.arr.pool) fix(id);
}

// Array orders: as built (drivers first), readers first, shuffled, or
// drivers first with the flip-flops scattered.
void reorder(Rng& rng, std::vector<SimCell>& v, std::uint64_t mode) {
    if (mode == 1) std::reverse(v.begin(), v.end());
    if (mode == 2) std::shuffle(v.begin(), v.end(), rng);
    if (mode == 3) {
        std::vector<SimCell> ffs, rest;
        for (const SimCell& c : v) (is_ff(c.tag) ? ffs : rest).push_back(c);
        for (const SimCell& c : ffs)
            rest.insert(rest.begin() + static_cast<std::ptrdiff_t>(rng() % (rest.size() + 1)), c);
        v = rest;
    }
}

// Chain lengths whose settles end at, just before and just after the
// window boundaries.
constexpr std::uint64_t kChainLengths[] = {1, 60, 61, 62, 63, 64, 65, 124, 125, 126, 127, 128, 187, 188, 189, 190, 300};

Case make_case(Rng& rng) {
    const std::uint64_t r = rng() % 100;
    Builder b{rng, rng() % 100 < 70, {}, 2, {}, {}, {}};
    for (std::uint64_t k = 1 + b.pick(4); k > 0; --k) b.controls.push_back(b.fresh());
    for (std::uint64_t k = b.pick(6); k > 0; --k) b.readable.push_back(b.fresh());
    b.readable.insert(b.readable.end(), b.controls.begin(), b.controls.end());
    // Now and then thousands of cells: dirty sets of several summary words.
    const bool big = r == 8 && b.clean && b.chance(40);
    const bool wide = r == 9 && b.clean;
    if (wide) b.wide_layers();
    std::uint64_t count = r < 3 ? 0 : r < 8 ? 1 : big ? 4000 + b.pick(2000) : wide ? 0 : 2 + b.pick(40);
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t s = b.pick(100);
        if (s < 4) {
            // Long chains cost the reference dearly in the designs that never settle.
            b.chain(kChainLengths[b.pick(b.clean ? std::size(kChainLengths) : 8)]);
        } else if (s < 5 && count > 1 && b.clean) {  // costly in the oscillating designs
            b.fan_out();
        } else if (s < 14 && !b.clean) {
            b.refused_shape();
        } else {
            std::uint8_t t = static_cast<std::uint8_t>(b.pick(tag::kCount));
            if (b.chance(8)) t = static_cast<std::uint8_t>(b.chance(50) ? tag::DFF_P : tag::Dff);
            b.cell(t);
        }
    }
    const std::uint64_t nets = b.next + b.pick(3);
    fix_beyond(b.cells, nets);
    // Big designs drivers first: short settles, which the reference can afford.
    reorder(rng, b.cells.arr.cells, big ? 3 * b.pick(2) : wide ? 2 : b.pick(10) < 5 ? 1 : b.pick(4));

    Case c;
    // Worker threads are planned from the environment when a design is made.
    const char* threads = std::getenv("KELMORA_THREADS");
    const std::string saved = threads ? threads : "";
    if (wide) setenv("KELMORA_THREADS", "4", 1);
    for (std::size_t k = 0; k < 3; ++k) {
        c.d[k] = make_design(b.cells, nets);
        c.d[k].pass_kind = kKinds[k];
    }
    c.d[2].state->waves.words_run_faster_exact = false;  // word cells on the new path too
    if (wide && threads) setenv("KELMORA_THREADS", saved.c_str(), 1);
    if (wide && !threads) unsetenv("KELMORA_THREADS");
    // Clock and reset: mostly undriven nets, sometimes any net (a driven
    // one, a constant), sometimes one net for both.
    auto config_net = [&]() -> std::uint64_t {
        if (b.chance(80)) return b.controls[b.pick(b.controls.size())];
        return b.pick(nets);
    };
    std::optional<NetRef> clk, rst;
    if (b.chance(85)) clk = NetRef{config_net(), b.bit()};
    if (b.chance(70)) rst = NetRef{b.chance(5) && clk ? clk->id : config_net(), b.bit()};
    for (Design& d : c.d) {
        d.clock_net = clk;
        d.reset_net = rst;
    }
    return c;
}

// One user operation on all three designs; returns its outcome text.
std::string step(Rng& rng, Case& c) {
    const std::uint64_t nets = c.d[0].signals.net_count;
    auto pick = [&](std::uint64_t n) { return n == 0 ? 0 : rng() % n; };
    auto some_net = [&]() -> std::uint64_t {
        const std::uint64_t r = pick(20);
        if (r == 0) return pick(2);
        if (r == 1 && c.d[0].clock_net) return c.d[0].clock_net->id;
        if (r == 2 && c.d[0].reset_net) return c.d[0].reset_net->id;
        return pick(nets);
    };
    std::string what;
    std::array<std::string, 3> got;
    auto all = [&](auto&& op) {
        for (std::size_t k = 0; k < 3; ++k) got[k] = outcome([&] { return op(c.d[k]); });
    };
    std::optional<std::uint32_t> cycles;
    if (pick(5) != 0) cycles = static_cast<std::uint32_t>(pick(4));
    const std::string cyc = cycles ? std::to_string(*cycles) : "none";
    const std::uint64_t r = pick(100);
    if (r < 28) {
        Ids ids;
        std::vector<std::uint8_t> bits;
        // Sometimes more nets than the touched list holds.
        for (std::uint64_t k = pick(10) == 0 ? nets / 8 + 80 : 1 + pick(6); k > 0; --k) {
            ids.push_back(some_net());
            bits.push_back(static_cast<std::uint8_t>(rng() & 1));
        }
        what = "write";
        for (std::size_t k = 0; k < ids.size() && k < 8; ++k)
            what += " " + std::to_string(ids[k]) + "=" + std::to_string(bits[k]);
        all([&](Design& d) {
            write_net_bits(d, ids, bits);
            return Result<void>{};
        });
    } else if (r < 48) {
        what = "eval";
        all([&](Design& d) { return settle(d); });
    } else if (r < 66) {
        what = "eval_clocked " + cyc;
        all([&](Design& d) { return eval_clocked(d, cycles); });
    } else if (r < 74) {
        what = "eval_reset_clocked " + cyc;
        all([&](Design& d) { return eval_reset_clocked(d, cycles); });
    } else if (r < 78) {
        what = "reset";
        all([&](Design& d) {
            reset_design(d);
            return Result<void>{};
        });
    } else if (r < 89) {
        const std::uint64_t id = pick(30) == 0 ? nets + pick(2) : some_net();
        const auto v = static_cast<std::uint8_t>(pick(30) == 0 ? 2 : rng() & 1);
        what = "stick " + std::to_string(id) + "=" + std::to_string(v);
        all([&](Design& d) { return stick_signal(d, id, v); });
    } else {
        const std::uint64_t id = pick(30) == 0 ? nets : some_net();
        what = "unstick " + std::to_string(id);
        all([&](Design& d) { return unstick_signal(d, id); });
    }
    for (std::size_t k = 1; k < 3; ++k)
        if (got[k] != got[0]) return what + ": " + kKindNames[k] + " gave " + got[k] + ", reference " + got[0];
    for (std::size_t k = 1; k < 3; ++k)
        if (const std::string diff = difference(c.d[0], c.d[k]); !diff.empty())
            return what + " -> " + got[0] + ": " + kKindNames[k] + " differs from the reference in " + diff;
    c.log.push_back(what + " -> " + got[0]);
    return "";
}

struct Tally {
    std::uint64_t cases = 0, steps = 0, taken = 0, long_settles = 0, failures = 0, unsettled = 0, swept_all = 0,
                  threaded = 0;
};

// Runs case `index` of `seed`; "" or the failure with the design and the
// operations that led to it.
std::string run_case(std::uint64_t seed, std::uint64_t index, Tally& t, bool verbose) {
    Rng rng(seed * 0x9E3779B97F4A7C15ull + index);
    Case c = make_case(rng);
    if (verbose) std::fprintf(stderr, "%s", describe(c.d[0]).c_str());
    if (c.d[2].state->waves.unusable == nullptr) ++t.taken;
    if (c.d[2].state->waves.parallel) ++t.threaded;
    ++t.cases;
    const std::uint64_t steps = c.d[2].state->waves.parallel ? 6 : 4 + rng() % 20;
    for (std::uint64_t k = 0; k < steps; ++k) {
        const std::uint64_t before = c.d[0].passes;
        const std::string bad = step(rng, c);
        ++t.steps;
        if (verbose && bad.empty()) std::fprintf(stderr, "  %s\n", c.log.back().c_str());
        if (!bad.empty()) {
            std::string out = "seed " + std::to_string(seed) + " case " + std::to_string(index) + " step " +
                              std::to_string(k) + ": " + bad + "\n" + describe(c.d[0]) + "operations before:\n";
            for (const std::string& s : c.log) out += "  " + s + "\n";
            return out;
        }
        if (c.d[0].passes - before > 64) ++t.long_settles;
        if (c.log.back().find("-> F:") != std::string::npos) ++t.failures;
        if (c.log.back().find("did not settle") != std::string::npos) ++t.unsettled;
    }
    if (c.d[2].state->waves.activity > 0.15) ++t.swept_all;
    return "";
}

TEST(PassKindsFuzz, RandomShapesAndOperations) {
    const std::uint64_t seed = env_or("KELMORA_FUZZ_SEED", 1);
#ifdef __SANITIZE_ADDRESS__
    constexpr std::uint64_t kCases = 150;  // the sanitizer run of CI
#else
    constexpr std::uint64_t kCases = 600;
#endif
    const std::uint64_t cases = env_or("KELMORA_FUZZ_CASES", kCases);
    if (const char* one = std::getenv("KELMORA_FUZZ_CASE"); one != nullptr && *one != 0) {
        Tally t;
        const std::string bad = run_case(seed, std::strtoull(one, nullptr, 10), t, true);
        EXPECT_EQ(bad, "");
        return;
    }
    Tally t;
    for (std::uint64_t i = 0; i < cases; ++i) {
        const std::string bad = run_case(seed, i, t, false);
        ASSERT_EQ(bad, "");
    }
    std::printf(
        "%llu cases, %llu operations; %llu designs time-parallel, %llu settles over 64 passes, %llu internal "
        "failures, %llu unsettled, %llu sweeping all cells, %llu threaded\n",
        static_cast<unsigned long long>(t.cases), static_cast<unsigned long long>(t.steps),
        static_cast<unsigned long long>(t.taken), static_cast<unsigned long long>(t.long_settles),
        static_cast<unsigned long long>(t.failures), static_cast<unsigned long long>(t.unsettled),
        static_cast<unsigned long long>(t.swept_all), static_cast<unsigned long long>(t.threaded));
    // The mix must reach every path and every ending.
    EXPECT_GT(t.taken, t.cases / 3);
    EXPECT_GT(t.long_settles, t.cases / 50);
    EXPECT_GT(t.failures, 0u);
    EXPECT_GT(t.unsettled, 0u);
    if (cases >= 500) {  // one design in 140 is planned for worker threads
        EXPECT_GT(t.threaded, 0u);
    }
}

}  // namespace
}  // namespace kelmora::test
