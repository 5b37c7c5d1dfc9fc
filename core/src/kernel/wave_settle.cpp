// The time-parallel settle. A settle is a run of passes over the cells in
// array order; instead of running them one by one, this computes up to 63 of
// them at once (a window), with the same result: values, counters, state
// bytes and the number of passes.
//
// Each net gets a slot holding a waveform word: bit 0 is its value before
// the window, bit j its value after pass j. A cell at array position p that
// reads a net written at position q sees, in pass j, bit j of it when q < p
// (written earlier in the same pass) and bit j - 1 when q > p, or when a
// flip-flop writes it (flip-flops write when the pass ends): the operand is
// the word shifted left by one. With one driver per net and no
// combinational loop, the combinational cells taken in a topological order
// (drivers first, by level) can each compute all of their output bits from
// complete input words: single-bit kinds as sums of products of their
// (shifted, inverted) operand words, word-level kinds and multi-output
// cells with their own evaluator at each pass where an input bit changes.
//
// Flip-flops act only in the first pass of a settle: their clock, load and
// reset are not driven by cells, so they hold still during it, and after
// one evaluation the state bytes equal them. The first window therefore
// sweeps the combinational cells with the flip-flops' old outputs (pass 1
// never sees the new ones), then evaluates the flip-flops on pass 1's bits,
// then sweeps again the cells their new outputs reach.
//
// Only dirty cells are evaluated: those a changed slot wakes, in the sweep
// (readers come later in the order) or between windows. A window's first
// quiet pass (no slot changed from bit j - 1 to bit j) ends the settle;
// rising and falling counts are popcounts of the transitions. Nothing is
// written to the store until the window ends, so a failing evaluation or an
// interrupt can drop the window and leave the state of a pass boundary;
// the exact passes then take over (and fail where they fail).
#include "wave_settle.hpp"

#include <bit>
#include <cstdint>

#include "dirty_set.hpp"
#include "eval_cell.hpp"
#include "gate_forms.hpp"
#include "kernel_state.hpp"

namespace kelmora::kernel {
namespace {

constexpr std::uint64_t kAll = ~std::uint64_t{0};
constexpr std::uint32_t kSlotMask = ~WavePlan::kShift;

// Above this share of cells woken per sweep, sweeping them all is cheaper.
constexpr double kSweepAll = 0.15;

inline std::uint64_t broadcast(std::uint64_t bit) { return std::uint64_t{0} - (bit & 1u); }

// The store a lane cell's evaluator reads and writes: its local ids.
struct LaneView {
    std::uint8_t* values;
    std::uint8_t* stuck;
    std::uint64_t* rising;
    std::uint64_t* falling;
    std::uint64_t net_count;
    std::uint8_t changed = 0;
    void on_change(std::uint64_t) {}
};

struct Interrupt {};

class Window {
public:
    Window(Design& d, const CancelHook& hook, std::uint64_t& since_poll)
        : d_(d),
          p_(d.state->waves),
          hook_(hook),
          since_poll_(since_poll),
          wave_(p_.wave.data()),
          keep_(p_.keep.data()),
          wake_start_(p_.wake_start.data()),
          wake_(p_.wake.data()),
          dirty_(p_.dirty.data()),
          summary_(p_.summary.data()),
          listed_(p_.listed.data()),
          lane_{p_.lane_values.data(), p_.lane_zeros.data(), p_.lane_counts.data(), p_.lane_counts.data(),
                p_.lane_values.size()},
          next_poll_(kPollInterval - (since_poll < kPollInterval ? since_poll : kPollInterval - 1)) {}

    std::uint64_t evaluated = 0;
    std::uint64_t polled_at = 0;  // `evaluated` at the last poll
    bool outputs_changed = false;  // by the flip-flops

    // Every combinational cell in order, whatever is dirty: cheaper than
    // waking readers when most cells see a change.
    void sweep_all() {
        for (std::uint64_t& w : p_.dirty) w = 0;
        for (std::uint64_t& w : p_.summary) w = 0;
        const WavePlan::Comb* comb = p_.comb.data();
        const std::uint64_t count = p_.comb.size();
        for (std::uint64_t i = 0; i < count; ++i) {
            const WavePlan::Comb& r = comb[i];
            switch (r.head & 0xFFu) {
                case WavePlan::TwoByTwo: eval_two<false>(r); break;
                case WavePlan::Sop: eval_sop<false>(r); break;
                default: eval_lane<false>(p_.lanes[r.op[0]]); break;
            }
            if (++evaluated == next_poll_) poll();
        }
    }

    void sweep(bool all) {
        if (all) {
            sweep_all();
            return;
        }
        const WavePlan::Comb* comb = p_.comb.data();
        const std::uint64_t nwords = p_.dirty.size();
        const std::uint64_t nsum = p_.summary.size();
        std::uint64_t pos = 0;
        for (;;) {
            const std::uint64_t i = next_dirty(dirty_, summary_, nwords, nsum, pos);
            if (i == kNoCell) break;
            unmark_cell(dirty_, summary_, i);
            const WavePlan::Comb& r = comb[i];
            switch (r.head & 0xFFu) {
                case WavePlan::TwoByTwo: eval_two<true>(r); break;
                case WavePlan::Sop: eval_sop<true>(r); break;
                default: eval_lane<true>(p_.lanes[r.op[0]]); break;
            }
            pos = i + 1;
            if (++evaluated == next_poll_) poll();
        }
    }

    // Pass 1 of the settle for the dirty flip-flops: inputs as pass 1 reads
    // them, outputs from bit 1 on.
    void flip_flops() {
        for (std::uint64_t w = 0; w < p_.ff_dirty.size(); ++w) {
            while (p_.ff_dirty[w] != 0) {
                const auto k = static_cast<std::uint32_t>(w * 64 + static_cast<unsigned>(std::countr_zero(p_.ff_dirty[w])));
                p_.ff_dirty[w] &= p_.ff_dirty[w] - 1;
                WavePlan::LaneCell& l = p_.lanes[p_.flip_flops[k]];
                const std::uint32_t* refs = p_.refs.data() + l.refs;
                std::uint8_t* values = lane_.values;
                for (std::uint32_t j = 0; j < l.nin; ++j) values[j] = static_cast<std::uint8_t>((seen(refs[j]) >> 1) & 1u);
                for (std::uint32_t o = 0; o < l.nout; ++o) values[l.nin + o] = static_cast<std::uint8_t>(wave_[refs[l.nin + o]] & 1u);
                SimCell& real = d_.sim_cells.cells[l.index];
                l.cell.state[0] = real.state[0];
                l.cell.state[1] = real.state[1];
                eval_lane_cell(l);
                p_.ff_state[k] = {l.cell.state[0], l.cell.state[1]};
                p_.ff_done.push_back(k);
                for (std::uint32_t o = 0; o < l.nout; ++o) {
                    const std::uint64_t before = wave_[refs[l.nin + o]];
                    store<true>(refs[l.nin + o], broadcast(values[l.nin + o]));
                    outputs_changed |= before != wave_[refs[l.nin + o]];
                }
                if (++evaluated == next_poll_) poll();
            }
        }
    }

    bool any_dirty() const {
        for (const std::uint64_t s : p_.summary)
            if (s != 0) return true;
        return false;
    }

private:
    Design& d_;
    WavePlan& p_;
    const CancelHook& hook_;
    std::uint64_t& since_poll_;
    std::uint64_t* wave_;
    const std::uint64_t* keep_;
    const std::uint32_t* wake_start_;
    const std::uint32_t* wake_;
    std::uint64_t* dirty_;
    std::uint64_t* summary_;
    std::uint64_t* listed_;
    LaneView lane_;
    std::uint64_t next_poll_;

    [[gnu::noinline]] void poll() {
        next_poll_ = evaluated + kPollInterval;
        polled_at = evaluated;
        since_poll_ = 0;
        if (hook_.poll && hook_.poll(hook_.ctx)) throw Interrupt{};
    }

    // A flip-flop's queued writes land on its output locals at once: they
    // are distinct from the locals it reads.
    void eval_lane_cell(WavePlan::LaneCell& l) {
        DeferredWrites w{p_.lane_queue.data()};
        eval_cell<false>(l.cell, p_.lane_pool.data(), lane_, d_.state->scratch.data(), w);
        for (std::uint64_t k = 0; k < w.n; ++k) lane_.values[w.at[k] >> 1] = static_cast<std::uint8_t>(w.at[k] & 1u);
    }

    // The operand word as the reader sees it (bit 0 is then meaningless
    // for a shifted one; no output takes bit 0 from its inputs).
    std::uint64_t seen(std::uint32_t op) const { return wave_[op & kSlotMask] << (op >> 31); }

    // Writes an output waveform: bit 0 and stuck nets keep their value.
    // Wake: mark the readers of a changed slot dirty.
    template <bool Wake>
    void store(std::uint32_t s, std::uint64_t y) {
        const std::uint64_t old = wave_[s];
        const std::uint64_t k = keep_[s];
        const std::uint64_t v = (y & k) | (old & ~k);
        if (v == old) return;
        wave_[s] = v;
        const std::uint64_t bit = std::uint64_t{1} << (s & 63u);
        if ((listed_[s >> 6] & bit) == 0) {
            listed_[s >> 6] |= bit;
            p_.changed.push_back(s);
        }
        if constexpr (Wake)
            for (std::uint32_t j = wake_start_[s]; j < wake_start_[s + 1]; ++j) mark_cell(dirty_, summary_, wake_[j]);
    }

    template <bool Wake>
    void eval_two(const WavePlan::Comb& r) {
        const std::uint32_t h = r.head;
        auto lit = [&](unsigned k) { return seen(r.op[k]) ^ broadcast(h >> (16 + k)); };
        store<Wake>(r.out, ((lit(0) & lit(1)) | (lit(2) & lit(3))) ^ broadcast(h >> 20));
    }

    template <bool Wake>
    void eval_sop(const WavePlan::Comb& r) {
        const GateForm& g = kGateForms[(r.head >> 8) & 0xFFu];
        const std::uint32_t* refs = p_.refs.data() + r.op[0];
        std::uint64_t x[16];
        for (unsigned k = 0; k < g.nin; ++k) x[k] = seen(refs[k]);
        store<Wake>(r.out, eval_form(g.out[0], x));
        if (g.nout == 2) store<Wake>(r.op[1], eval_form(g.out[1], x));
    }

    // Evaluates the cell at pass 1 and at every later pass where one of its
    // input bits differs from the pass before; its outputs hold in between.
    template <bool Wake>
    void eval_lane(WavePlan::LaneCell& l) {
        const std::uint32_t* refs = p_.refs.data() + l.refs;
        std::uint64_t* in = p_.lane_in.data();
        std::uint64_t* out = p_.lane_out.data();
        std::uint8_t* values = lane_.values;
        std::uint64_t points = 2;
        for (std::uint32_t k = 0; k < l.nin; ++k) {
            in[k] = seen(refs[k]);
            points |= (in[k] ^ (in[k] << 1)) & ~std::uint64_t{3};
        }
        for (std::uint32_t o = 0; o < l.nout; ++o) {
            const std::uint64_t b = wave_[refs[l.nin + o]] & 1u;
            values[l.nin + o] = static_cast<std::uint8_t>(b);
            out[o] = broadcast(b);
        }
        while (points != 0) {
            const unsigned j = static_cast<unsigned>(std::countr_zero(points));
            points &= points - 1;
            for (std::uint32_t k = 0; k < l.nin; ++k) values[k] = static_cast<std::uint8_t>((in[k] >> j) & 1u);
            eval_lane_cell(l);
            const std::uint64_t low = (std::uint64_t{1} << j) - 1;
            for (std::uint32_t o = 0; o < l.nout; ++o) out[o] = (out[o] & low) | (broadcast(values[l.nin + o]) & ~low);
        }
        for (std::uint32_t o = 0; o < l.nout; ++o) store<Wake>(refs[l.nin + o], out[o]);
    }
};

// The mirror from the store and every cell dirty: a fresh or reset design,
// or one the exact passes changed.
void rebuild(Design& d) {
    WavePlan& p = d.state->waves;
    const Signals& s = d.signals;
    for (std::uint64_t k = WavePlan::kFirstNet; k < p.slot_net.size(); ++k) {
        const std::uint32_t net = p.slot_net[k];
        p.wave[k] = broadcast(s.values[net]);
        p.keep[k] = s.stuck[net] ? 0 : ~std::uint64_t{1};
    }
    mark_all(p.dirty, p.summary, p.comb.size());
    for (std::uint64_t k = 0; k < p.flip_flops.size(); ++k) p.ff_dirty[k >> 6] |= std::uint64_t{1} << (k & 63u);
    p.stale = false;
}

// Brings the mirror up to date with the nets written, forced or released
// since the last settle, and wakes the cells on them.
void absorb(Design& d) {
    WavePlan& p = d.state->waves;
    Signals& s = d.signals;
    if (s.touched_bits.size() != (s.net_count + 63) / 64) {
        s.touched.clear();
        s.touched_bits.assign((s.net_count + 63) / 64, 0);
        s.all_touched = 1;
    }
    if (s.all_touched || p.stale) {
        rebuild(d);
    } else {
        for (const std::uint64_t id : s.touched) {
            const std::uint32_t k = id < s.net_count ? p.net_slot[id] : WavePlan::kNone;
            if (k == WavePlan::kNone) continue;
            p.wave[k] = broadcast(s.values[id]);
            p.keep[k] = s.stuck[id] ? 0 : ~std::uint64_t{1};
            for (std::uint32_t j = p.wake_start[k]; j < p.wake_start[k + 1]; ++j) {
                const std::uint32_t who = p.wake[j];
                if (who & WavePlan::kFlipFlop) {
                    const std::uint32_t f = who & ~WavePlan::kFlipFlop;
                    p.ff_dirty[f >> 6] |= std::uint64_t{1} << (f & 63u);
                } else {
                    mark_cell(p.dirty.data(), p.summary.data(), who);
                }
            }
            if (p.slot_driver[k] != WavePlan::kNone) mark_cell(p.dirty.data(), p.summary.data(), p.slot_driver[k]);
        }
    }
    clear_touched(s);
    s.all_touched = 0;
}

// Forgets the window: the store still holds the state before it.
void drop_window(Design& d) {
    WavePlan& p = d.state->waves;
    for (const std::uint32_t k : p.changed) {
        p.wave[k] = broadcast(d.signals.values[p.slot_net[k]]);
        p.listed[k >> 6] = 0;
    }
    p.changed.clear();
    p.ff_done.clear();
    for (std::uint64_t& w : p.dirty) w = 0;
    for (std::uint64_t& w : p.summary) w = 0;
    for (std::uint64_t& w : p.ff_dirty) w = 0;
    p.stale = true;
}

// Bits 1..n of a word (n <= 63).
inline std::uint64_t passes_mask(std::uint64_t n) {
    return (n >= 63 ? kAll : ((std::uint64_t{1} << (n + 1)) - 1)) & ~std::uint64_t{1};
}

// Stores the window's first `take` passes: values, counters, state bytes.
// With `more`, the next window follows: shifted readers of a slot whose
// last two bits differ see a change in its first pass.
[[gnu::target_clones("popcnt", "default")]] void commit(Design& d, std::uint64_t take, bool more) {
    WavePlan& p = d.state->waves;
    Signals& s = d.signals;
    const std::uint64_t low = take >= 63 ? kAll : ((std::uint64_t{1} << (take + 1)) - 1);
    for (const std::uint32_t k : p.changed) {
        std::uint64_t w = p.wave[k];
        const std::uint64_t last = (w >> take) & 1u;
        w = (w & low) | (broadcast(last) & ~low);
        const std::uint64_t t = (w ^ (w << 1)) & ~std::uint64_t{1};
        const std::uint32_t net = p.slot_net[k];
        s.values[net] = static_cast<std::uint8_t>(last);
        s.rising[net] += static_cast<std::uint64_t>(std::popcount(t & w));
        s.falling[net] += static_cast<std::uint64_t>(std::popcount(t & ~w));
        p.wave[k] = broadcast(last);
        p.listed[k >> 6] = 0;
        if (more && (((w >> 62) ^ (w >> 63)) & 1u))
            for (std::uint32_t j = p.wake_start[k]; j < p.wake_start[k + 1]; ++j) mark_cell(p.dirty.data(), p.summary.data(), p.wake[j]);
    }
    p.changed.clear();
    for (const std::uint32_t f : p.ff_done) {
        SimCell& c = d.sim_cells.cells[p.lanes[p.flip_flops[f]].index];
        c.state[0] = p.ff_state[f][0];
        c.state[1] = p.ff_state[f][1];
    }
    p.ff_done.clear();
}

}  // namespace

}  // namespace kelmora::kernel

namespace kelmora {

const char* time_parallel_refusal(const Design& d) { return d.state ? d.state->waves.unusable : "not prepared"; }

}  // namespace kelmora

namespace kelmora::kernel {

bool waves_apply(const Design& d) {
    const WavePlan& p = d.state->waves;
    if (d.pass_kind != PassKind::Waves || p.unusable != nullptr) return false;
    return !p.writes_constants || (d.signals.stuck[0] && d.signals.stuck[1]);
}

WaveOutcome wave_settle(Design& d, std::uint64_t limit, const CancelHook& hook, std::uint64_t& since_poll) {
    WavePlan& p = d.state->waves;
    absorb(d);
    d.state->schedule.stale = true;  // the activity-driven pass no longer knows what changed
    std::uint64_t done = 0;
    std::uint64_t sweeps = 0;
    for (bool first = true;; first = false) {
        Window w(d, hook, since_poll);
        // Later windows of a long settle carry a narrow front: always woken.
        const bool all = first && p.activity > kSweepAll;
        try {
            if (w.any_dirty()) sweeps += 1, w.sweep(all);
            if (first) {
                w.flip_flops();
                if (all ? w.outputs_changed : w.any_dirty()) sweeps += 1, w.sweep(all);
            }
        } catch (const Interrupt&) {
            d.evaluations += w.evaluated;
            drop_window(d);
            return {WaveEnd::Interrupted, done};
        } catch (...) {
            d.evaluations += w.evaluated;
            drop_window(d);
            return {WaveEnd::Exact, done};
        }
        d.evaluations += w.evaluated;
        since_poll += w.evaluated - w.polled_at;

        std::uint64_t changes = 0;
        for (const std::uint32_t k : p.changed) changes |= (p.wave[k] ^ (p.wave[k] << 1));
        if (sweeps != 0) {
            // Readers woken per cell, as a running average over the sweeps.
            const double woken = static_cast<double>(p.changed.size()) * p.fanout / static_cast<double>(sweeps);
            p.activity += (woken / static_cast<double>(p.comb.size()) - p.activity) * 0.125;
        }
        sweeps = 0;
        const std::uint64_t room = limit - done < 63 ? limit - done : 63;
        const std::uint64_t quiet = ~changes & passes_mask(room);
        std::uint64_t take = 63;
        WaveEnd end = WaveEnd::Exact;  // meaning: go on
        if (quiet != 0) {
            take = static_cast<std::uint64_t>(std::countr_zero(quiet));
            end = WaveEnd::Settled;
        } else if (room < 63) {
            take = room;
            end = WaveEnd::NotSettled;
        }
        commit(d, take, end == WaveEnd::Exact);
        d.passes += take;
        done += take;
        since_poll += take;
        if (end != WaveEnd::Exact) {
            d.signals.changed = end == WaveEnd::NotSettled ? 1 : 0;
            return {end, done};
        }
        if (since_poll >= kPollInterval) {
            since_poll = 0;
            if (hook.poll && hook.poll(hook.ctx)) {
                drop_window(d);
                return {WaveEnd::Interrupted, done};
            }
        }
    }
}

}  // namespace kelmora::kernel
