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
//
// Large designs split the first window's sweeps by level over a team of
// worker threads (a barrier between levels): cells of one level read only
// earlier levels, and each writes its own slots, so every worker keeps its
// own list of changed slots and the result is the same as with one.
#include "wave_settle.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>

#include "dirty_set.hpp"
#include "eval_cell.hpp"
#include "gate_forms.hpp"
#include "kernel_state.hpp"
#include "work_pacer.hpp"
#include "worker_team.hpp"

namespace kelmora::kernel {
namespace {

constexpr std::uint64_t kAll = ~std::uint64_t{0};
constexpr std::uint32_t kSlotMask = ~WavePlan::kShift;

// Above this share of cells woken per sweep (readers per changed slot, a
// running average), sweeping them all is cheaper than waking them.
constexpr double kSweepAll = 0.6;
// The same for a later window, from the slots still changing at the end of
// the last one: waking the cells behind a wide front cost several times a
// sweep's evaluation (bench/chain).
constexpr double kSweepAllLater = 0.15;

// Cells evaluated between two looks at the poll budget.
constexpr std::uint64_t kChunk = 1024;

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

struct Forked {};

// Where one worker's outputs go, in locals the compiler keeps in registers.
struct Out {
    std::uint64_t* wave;
    const std::uint64_t* keep;
    std::uint8_t* listed;
    std::uint32_t* changed;
    std::uint64_t n;

    // Writes an output waveform (bit 0 and stuck nets keep their value);
    // true when the slot changed.
    bool put(std::uint32_t s, std::uint64_t y) {
        const std::uint64_t old = wave[s];
        const std::uint64_t k = keep[s];
        const std::uint64_t v = (y & k) | (old & ~k);
        if (v == old) return false;
        wave[s] = v;
        if (!listed[s]) {
            listed[s] = 1;
            changed[n++] = s;
        }
        return true;
    }
};

// The operand word as the reader sees it (bit 0 is then meaningless for a
// shifted one; no output takes bit 0 from its inputs).
inline std::uint64_t seen_in(const std::uint64_t* wave, std::uint32_t op) { return wave[op & kSlotMask] << (op >> 31); }

// inv ^ ((a & b) | (c & d)) over the (shifted, inverted) operand words.
inline std::uint64_t two_by_two(const std::uint64_t* wave, const WavePlan::Comb& r) {
    const std::uint32_t h = r.head;
    const std::uint64_t a = seen_in(wave, r.op[0]) ^ broadcast(h >> 16);
    const std::uint64_t b = seen_in(wave, r.op[1]) ^ broadcast(h >> 17);
    const std::uint64_t c = seen_in(wave, r.op[2]) ^ broadcast(h >> 18);
    const std::uint64_t e = seen_in(wave, r.op[3]) ^ broadcast(h >> 19);
    return ((a & b) | (c & e)) ^ broadcast(h >> 20);
}

// A single-bit combinational cell; on(slot) for each output that changed.
template <class OnChange>
inline void eval_gate(const WavePlan::Comb& r, const std::uint32_t* refs, Out& o, OnChange&& on) {
    if ((r.head & 0xFFu) == WavePlan::TwoByTwo) [[likely]] {
        if (o.put(r.out, two_by_two(o.wave, r))) on(r.out);
        return;
    }
    const GateForm& g = kGateForms[(r.head >> 8) & 0xFFu];
    const std::uint32_t* ops = refs + r.op[0];
    std::uint64_t x[16];
    for (unsigned k = 0; k < g.nin; ++k) x[k] = seen_in(o.wave, ops[k]);
    if (o.put(r.out, eval_form(g.out[0], x))) on(r.out);
    if (g.nout == 2 && o.put(r.op[1], eval_form(g.out[1], x))) on(r.op[1]);
}

struct NoWake {
    void operator()(std::uint32_t) const {}
};

// The gates of [r, end) in order, up to the first lane cell; returns where
// it stopped. The loop's state stays in registers (the general sweep, with
// its lane calls and polls, kept the position in memory).
[[gnu::hot]] const WavePlan::Comb* sweep_gates(const WavePlan::Comb* r, const WavePlan::Comb* const end,
                                               const std::uint32_t* const refs, Out& out) {
    std::uint64_t* const wave = out.wave;
    const std::uint64_t* const keep = out.keep;
    std::uint8_t* const listed = out.listed;
    std::uint32_t* const changed = out.changed;
    std::uint64_t n = out.n;
    for (; r != end; ++r) {
        const std::uint32_t form = r->head & 0xFFu;
        if (form == WavePlan::TwoByTwo) [[likely]] {
            const std::uint32_t s = r->out;
            const std::uint64_t old = wave[s];
            const std::uint64_t k = keep[s];
            const std::uint64_t v = (two_by_two(wave, *r) & k) | (old & ~k);
            if (v != old) {
                wave[s] = v;
                if (!listed[s]) {
                    listed[s] = 1;
                    changed[n++] = s;
                }
            }
            continue;
        }
        if (form != WavePlan::Sop) break;
        out.n = n;
        eval_gate(*r, refs, out, NoWake{});
        n = out.n;
    }
    out.n = n;
    return r;
}

class Window {
public:
    Window(Design& d, const CancelHook& hook, std::uint64_t& since_poll)
        : d_(d),
          p_(d.state->waves),
          hook_(hook),
          since_poll_(since_poll),
          main_{p_.wave.data(), p_.keep.data(), p_.listed.data(), p_.changed.data(), p_.nchanged},
          lane_{p_.lane_values.data(), p_.lane_zeros.data(), p_.lane_counts.data(), p_.lane_counts.data(),
                p_.lane_values.size()},
          next_poll_(kPollInterval - (since_poll < kPollInterval ? since_poll : kPollInterval - 1)) {}

    // Hands the main list's length back to the plan.
    void sync() { p_.nchanged = main_.n; }

    std::uint64_t evaluated = 0;
    std::uint64_t polled_at = 0;   // `evaluated` at the last poll
    bool outputs_changed = false;  // by the flip-flops

    // Every combinational cell in order, whatever is dirty: cheaper than
    // waking readers when most cells see a change.
    void sweep_all() {
        clear_dirty();
        const WavePlan::Comb* const comb = p_.comb.data();
        const std::uint32_t* const refs = p_.refs.data();
        const std::uint64_t count = p_.comb.size();
        for (std::uint64_t first = 0; first < count; first += kChunk) {
            const WavePlan::Comb* const end = comb + (count - first < kChunk ? count : first + kChunk);
            for (const WavePlan::Comb* r = comb + first; r != end;) {
                r = sweep_gates(r, end, refs, main_);
                if (r != end) eval_lane<false>(p_.lanes[(r++)->op[0]]);
            }
            counted(static_cast<std::uint64_t>(end - comb) - first);
        }
    }

    // The dirty cells in order; a changed slot wakes its readers, which
    // come later.
    void sweep_marked() {
        const WavePlan::Comb* const comb = p_.comb.data();
        const std::uint32_t* const refs = p_.refs.data();
        const std::uint32_t* const wake_start = p_.wake_start.data();
        const std::uint32_t* const wake = p_.wake.data();
        const std::uint64_t nwords = p_.dirty.size();
        const std::uint64_t nsum = p_.summary.size();
        std::uint64_t* const dirty = p_.dirty.data();
        std::uint64_t* const summary = p_.summary.data();
        auto on = [&](std::uint32_t s) {
            for (std::uint32_t j = wake_start[s]; j < wake_start[s + 1]; ++j) mark_cell(dirty, summary, wake[j]);
        };
        Out o = main_;
        std::uint64_t pos = 0, since = 0;
        for (;;) {
            const std::uint64_t i = next_dirty(dirty, summary, nwords, nsum, pos);
            if (i == kNoCell) break;
            unmark_cell(dirty, summary, i);
            const WavePlan::Comb& r = comb[i];
            if ((r.head & 0xFFu) != WavePlan::Lane) [[likely]] {
                eval_gate(r, refs, o, on);
            } else {
                main_.n = o.n;
                eval_lane<true>(p_.lanes[r.op[0]]);
                o.n = main_.n;
            }
            pos = i + 1;
            if (++since == kChunk) {
                main_.n = o.n;
                counted(since);
                since = 0;
            }
        }
        main_.n = o.n;
        counted(since);
    }

    // sweep_all split by level over the team; the calling thread polls.
    void sweep_team(WorkerTeam& team) {
        clear_dirty();
        struct Ctx {
            Window* w;
            WorkerTeam* team;
            std::atomic<bool> stop{false};
        } ctx{this, &team};
        team.run(
            [](void* c, unsigned k) {
                Ctx& x = *static_cast<Ctx*>(c);
                x.w->sweep_levels(*x.team, k, x.stop);
            },
            &ctx);
        if (ctx.stop.load()) throw Interrupted{};
        // Forked by a signal handler that a poll ran: the other workers' part
        // is missing here, and the exact passes take over.
        if (team.forked()) throw Forked{};
    }

    // Pass 1 of the settle for the dirty flip-flops: inputs as pass 1 reads
    // them, outputs from bit 1 on; the state bytes are stored when the
    // window is.
    void flip_flops() {
        for (std::uint64_t w = 0; w < p_.ff_dirty.size(); ++w) {
            while (p_.ff_dirty[w] != 0) {
                const auto k =
                    static_cast<std::uint32_t>(w * 64 + static_cast<unsigned>(std::countr_zero(p_.ff_dirty[w])));
                p_.ff_dirty[w] &= p_.ff_dirty[w] - 1;
                const WavePlan::Flop& f = p_.flip_flops[k];
                const SimCell& real = d_.sim_cells.cells[f.cell];
                if (f.lane == WavePlan::kNone)
                    bit_flop(f, real, k);
                else
                    word_flop(p_.lanes[f.lane], real, k);
                p_.ff_done.push_back(k);
                counted(1);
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
    Out main_;
    LaneView lane_;
    std::uint64_t next_poll_;

    void clear_dirty() {
        for (std::uint64_t& w : p_.dirty) w = 0;
        for (std::uint64_t& w : p_.summary) w = 0;
    }

    void sweep_levels(WorkerTeam& team, unsigned k, std::atomic<bool>& stop) {
        const unsigned workers = team.size();
        const WavePlan::Comb* const comb = p_.comb.data();
        const std::uint32_t* const refs = p_.refs.data();
        Out o =
            k == 0 ? main_
                   : Out{p_.wave.data(), p_.keep.data(), p_.listed.data(), p_.worker_changed[k].data(), p_.worker_n[k]};
        for (std::size_t level = 0; level + 1 < p_.level_start.size(); ++level) {
            const std::uint64_t a = p_.level_start[level], len = p_.level_start[level + 1] - a;
            const std::uint64_t lo = a + len * k / workers, hi = a + len * (k + 1) / workers;
            sweep_gates(comb + lo, comb + hi, refs, o);
            if (k == 0) {
                evaluated += len;
                if (evaluated >= next_poll_) {
                    next_poll_ = evaluated + kPollInterval;
                    polled_at = evaluated;
                    since_poll_ = 0;
                    if (hook_.cancelled()) stop.store(true, std::memory_order_relaxed);
                }
            }
            team.barrier();
            if (stop.load(std::memory_order_relaxed)) break;
        }
        if (k == 0)
            main_.n = o.n;
        else
            p_.worker_n[k] = o.n;
    }

    void counted(std::uint64_t n) {
        evaluated += n;
        if (evaluated >= next_poll_) poll();
    }

    [[gnu::noinline]] void poll() {
        next_poll_ = evaluated + kPollInterval;
        polled_at = evaluated;
        since_poll_ = 0;
        if (hook_.cancelled()) throw Interrupted{};
    }

    void wake_readers(std::uint32_t s) {
        for (std::uint32_t j = p_.wake_start[s]; j < p_.wake_start[s + 1]; ++j)
            mark_cell(p_.dirty.data(), p_.summary.data(), p_.wake[j]);
    }

    void flop_output(std::uint32_t slot, std::uint64_t bit) {
        if (main_.put(slot, broadcast(bit))) {
            outputs_changed = true;
            wake_readers(slot);
        }
    }

    // DFFHQN (QN = NOT D), $_DFF_P_, $_SDFF_PP0_ (R at its polarity gives
    // the reset value).
    void bit_flop(const WavePlan::Flop& f, const SimCell& real, std::uint32_t k) {
        const std::uint64_t* wave = main_.wave;
        const std::uint64_t clk = wave[f.clk & kSlotMask] & 1u;
        const std::uint8_t active = f.tag == tag::DFFHQN ? static_cast<std::uint8_t>(clk) : clk == f.pol[0];
        if (active && !real.state[0]) {
            std::uint64_t q = (seen_in(wave, f.d) >> 1) & 1u;
            if (f.tag == tag::DFFHQN) q ^= 1u;
            if (f.tag == tag::SDFF_PP0 && ((seen_in(wave, f.r) >> 1) & 1u) == f.pol[1]) q = f.pol[2];
            flop_output(f.q, q);
        }
        p_.ff_state[k] = {active, real.state[1]};
    }

    void word_flop(WavePlan::LaneCell& l, const SimCell& real, std::uint32_t k) {
        const std::uint32_t* refs = p_.refs.data() + l.refs;
        std::uint8_t* values = lane_.values;
        for (std::uint32_t j = 0; j < l.nin; ++j)
            values[j] = static_cast<std::uint8_t>((seen_in(main_.wave, refs[j]) >> 1) & 1u);
        for (std::uint32_t o = 0; o < l.nout; ++o)
            values[l.nin + o] = static_cast<std::uint8_t>(main_.wave[refs[l.nin + o]] & 1u);
        l.cell.state[0] = real.state[0];
        l.cell.state[1] = real.state[1];
        eval_lane_cell(l);
        p_.ff_state[k] = {l.cell.state[0], l.cell.state[1]};
        for (std::uint32_t o = 0; o < l.nout; ++o) flop_output(refs[l.nin + o], values[l.nin + o]);
    }

    // A flip-flop's queued writes land on its output locals at once: they
    // are distinct from the locals it reads.
    void eval_lane_cell(WavePlan::LaneCell& l) {
        DeferredWrites w{p_.lane_queue.data()};
        eval_cell<false>(l.cell, p_.lane_pool.data(), lane_, d_.state->scratch.data(), w);
        for (std::uint64_t k = 0; k < w.n; ++k) lane_.values[w.at[k] >> 1] = static_cast<std::uint8_t>(w.at[k] & 1u);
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
            in[k] = seen_in(main_.wave, refs[k]);
            points |= (in[k] ^ (in[k] << 1)) & ~std::uint64_t{3};
        }
        for (std::uint32_t o = 0; o < l.nout; ++o) {
            const std::uint64_t b = main_.wave[refs[l.nin + o]] & 1u;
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
        for (std::uint32_t o = 0; o < l.nout; ++o) {
            const std::uint32_t s = refs[l.nin + o];
            if (main_.put(s, out[o]) && Wake) wake_readers(s);
        }
    }
};

// Calls f(slot) for every slot changed in the window, on every worker's list.
template <class F>
void each_changed(WavePlan& p, F&& f) {
    for (std::uint64_t j = 0; j < p.nchanged; ++j) f(p.changed[j]);
    for (std::size_t k = 1; k < p.worker_n.size(); ++k)
        for (std::uint64_t j = 0; j < p.worker_n[k]; ++j) f(p.worker_changed[k][j]);
}

void clear_lists(WavePlan& p) {
    p.nchanged = 0;
    for (std::uint64_t& n : p.worker_n) n = 0;
}

// The mirror from the store and every cell dirty: a fresh or reset design,
// one the exact passes changed, or one whose run stopped at an unknown point
// (a fork while another thread ran it), so a window's lists are dropped too.
void rebuild(Design& d) {
    WavePlan& p = d.state->waves;
    const Signals& s = d.signals;
    std::fill(p.listed.begin(), p.listed.end(), std::uint8_t{0});
    clear_lists(p);
    p.ff_done.clear();
    std::fill(p.ff_dirty.begin(), p.ff_dirty.end(), std::uint64_t{0});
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
    each_changed(p, [&](std::uint32_t k) {
        p.wave[k] = broadcast(d.signals.values[p.slot_net[k]]);
        p.listed[k] = 0;
    });
    clear_lists(p);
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

// Nets beyond which the counters (in net order, so scattered over memory
// for a window's changed slots) are fetched ahead at its end; in a smaller
// store they stay in cache and fetching ahead only costs (bench/kernel).
constexpr std::uint64_t kFetchAheadNets = std::uint64_t{1} << 16;

// Stores the first `take` passes of the listed slots: values, counters.
template <bool Ahead>
[[gnu::always_inline]] inline void commit_slots(WavePlan& p, Signals& s, const std::uint32_t* list, std::uint64_t n,
                                                std::uint64_t take) {
    const std::uint64_t low = take >= 63 ? kAll : ((std::uint64_t{1} << (take + 1)) - 1);
    constexpr std::uint64_t ahead = 16;
    for (std::uint64_t j = 0; j < n; ++j) {
        if (Ahead && j + ahead < n) {
            const std::uint32_t f = p.slot_net[list[j + ahead]];
            __builtin_prefetch(&s.rising[f], 1);
            __builtin_prefetch(&s.falling[f], 1);
            __builtin_prefetch(&s.values[f], 1);
        }
        const std::uint32_t k = list[j];
        std::uint64_t w = p.wave[k];
        const std::uint64_t last = (w >> take) & 1u;
        w = (w & low) | (broadcast(last) & ~low);
        const std::uint64_t t = (w ^ (w << 1)) & ~std::uint64_t{1};
        const std::uint32_t net = p.slot_net[k];
        s.values[net] = static_cast<std::uint8_t>(last);
        s.rising[net] += static_cast<std::uint64_t>(std::popcount(t & w));
        s.falling[net] += static_cast<std::uint64_t>(std::popcount(t & ~w));
        p.wave[k] = broadcast(last);
        p.listed[k] = 0;
    }
}

[[gnu::target_clones("popcnt", "default")]] void commit_list(WavePlan& p, Signals& s, const std::uint32_t* list,
                                                             std::uint64_t n, std::uint64_t take) {
    if (s.net_count > kFetchAheadNets)
        commit_slots<true>(p, s, list, n, take);
    else
        commit_slots<false>(p, s, list, n, take);
}

// Stores the window's first `take` passes: values, counters, state bytes.
// With `more`, the next window follows: shifted readers of a slot whose
// last two bits differ see a change in its first pass.
// Returns the number of those slots.
std::uint64_t commit(Design& d, std::uint64_t take, bool more, WorkerTeam* team) {
    WavePlan& p = d.state->waves;
    std::uint64_t carried = 0;
    if (more)
        each_changed(p, [&](std::uint32_t k) {
            if (((p.wave[k] >> 62) ^ (p.wave[k] >> 63)) & 1u) {
                ++carried;
                for (std::uint32_t r = p.wake_start[k]; r < p.wake_start[k + 1]; ++r)
                    mark_cell(p.dirty.data(), p.summary.data(), p.wake[r]);
            }
        });
    if (team == nullptr) {
        commit_list(p, d.signals, p.changed.data(), p.nchanged, take);
    } else {
        struct Ctx {
            Design* d;
            std::uint64_t take;
        } ctx{&d, take};
        team->run(
            [](void* c, unsigned k) {
                Ctx& x = *static_cast<Ctx*>(c);
                WavePlan& w = x.d->state->waves;
                if (k == 0)
                    commit_list(w, x.d->signals, w.changed.data(), w.nchanged, x.take);
                else
                    commit_list(w, x.d->signals, w.worker_changed[k].data(), w.worker_n[k], x.take);
            },
            &ctx);
    }
    clear_lists(p);
    for (const std::uint32_t f : p.ff_done) {
        SimCell& c = d.sim_cells.cells[p.flip_flops[f].cell];
        c.state[0] = p.ff_state[f][0];
        c.state[1] = p.ff_state[f][1];
    }
    p.ff_done.clear();
    return carried;
}

WorkerTeam* team_of(WavePlan& p) {
    if (!p.parallel) return nullptr;
    return p.team.get_or_make(static_cast<unsigned>(p.worker_n.size()));
}

}  // namespace

}  // namespace kelmora::kernel

namespace kelmora {

const char* time_parallel_refusal(const Design& d) {
    if (!d.state) return "not prepared";
    if (d.state->waves.unusable == nullptr && d.state->waves.words_run_faster_exact)
        return "mostly word-level cells, which the activity-driven pass runs faster";
    return d.state->waves.unusable;
}

}  // namespace kelmora

namespace kelmora::kernel {

bool waves_apply(const Design& d) {
    const WavePlan& p = d.state->waves;
    if (d.pass_kind != PassKind::Waves || p.unusable != nullptr || p.words_run_faster_exact) return false;
    return !p.writes_constants || (d.signals.stuck[0] && d.signals.stuck[1]);
}

WaveOutcome wave_settle(Design& d, std::uint64_t limit, const CancelHook& hook, std::uint64_t& since_poll) {
    WavePlan& p = d.state->waves;
    absorb(d);
    d.state->schedule.stale = true;  // the activity-driven pass no longer knows what changed
    WorkerTeam* const team = team_of(p);
    std::uint64_t done = 0;
    std::uint64_t sweeps = 0;
    bool wide = false;  // the last window hands the next enough changes to sweep all cells
    for (bool first = true;; first = false) {
        // Later windows of a long settle mostly carry a narrow front, which
        // waking finds; a wide one (a chain toggling behind its front from
        // every net at 0) sweeps faster.
        const bool all = first ? p.activity > kSweepAll : wide;
        // The team sweeps every cell; whether that beats one thread is
        // measured as the design runs (both give the same result), trying
        // the other way now and then, as the machine's load changes.
        // A trial that the slower way loses again doubles the gap to the
        // next, so a machine that stays loaded rarely pays for the team.
        bool use_team = false, trial = false;
        if (first && team) {
            if (p.sweep_ns[1] == 0) {
                use_team = true;
            } else if (p.sweep_ns[0] == 0) {
                use_team = false;
            } else {
                trial = ++p.trials >= p.trial_gap;
                if (trial) p.trials = 0;
                use_team = (p.sweep_ns[1] < p.sweep_ns[0]) != trial;
            }
        }
        bool threaded = false;
        std::uint64_t evaluated = 0, unpolled = 0;
        double sweep_ns = 0;
        {
            Window w(d, hook, since_poll);
            auto sweep = [&] {
                ++sweeps;
                const auto t0 = std::chrono::steady_clock::now();
                if (use_team)
                    w.sweep_team(*team), threaded = true;
                else if (all)
                    w.sweep_all();
                else
                    w.sweep_marked();
                sweep_ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
            };
            try {
                if (w.any_dirty()) sweep();
                if (first) {
                    w.flip_flops();
                    if ((all || use_team) ? w.outputs_changed : w.any_dirty()) sweep();
                }
            } catch (const Interrupted&) {
                w.sync();
                d.evaluations += w.evaluated;
                drop_window(d);
                return {WaveEnd::Interrupted, done};
            } catch (...) {
                w.sync();
                d.evaluations += w.evaluated;
                drop_window(d);
                return {WaveEnd::Exact, done};
            }
            w.sync();
            evaluated = w.evaluated;
            unpolled = w.evaluated - w.polled_at;
        }
        d.evaluations += evaluated;
        since_poll += unpolled;
        if (first && team && sweeps != 0) {
            const bool team_was_faster = p.sweep_ns[1] < p.sweep_ns[0];
            double& c = p.sweep_ns[use_team ? 1 : 0];
            c = c == 0 ? sweep_ns : c + (sweep_ns - c) * 0.25;
            if (trial)
                p.trial_gap = (p.sweep_ns[1] < p.sweep_ns[0]) == team_was_faster
                                  ? std::min(p.trial_gap * 2, WavePlan::kMaxTrialGap)
                                  : WavePlan::kTrialGap;
        }

        std::uint64_t changes = 0, nchanged = 0;
        each_changed(p, [&](std::uint32_t k) {
            changes |= p.wave[k] ^ (p.wave[k] << 1);
            ++nchanged;
        });
        if (sweeps != 0) {
            const double woken = static_cast<double>(nchanged) * p.fanout / static_cast<double>(sweeps);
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
        const std::uint64_t carried = commit(d, take, end == WaveEnd::Exact, threaded ? team : nullptr);
        wide = static_cast<double>(carried) * p.fanout > kSweepAllLater * static_cast<double>(p.comb.size());
        d.passes += take;
        done += take;
        since_poll += take;
        if (end != WaveEnd::Exact) {
            d.signals.changed = end == WaveEnd::NotSettled ? 1 : 0;
            return {end, done};
        }
        if (since_poll >= kPollInterval) {
            since_poll = 0;
            if (hook.cancelled()) {
                drop_window(d);
                return {WaveEnd::Interrupted, done};
            }
        }
    }
}

}  // namespace kelmora::kernel
