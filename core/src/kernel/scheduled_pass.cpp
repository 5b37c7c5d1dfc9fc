// The activity-driven pass: the reference pass's effect, evaluating only the
// dirty cells. A clean cell's evaluation would change nothing (no net, no
// counter, no state byte), so skipping it is exact; the dirty set is kept
// up to date by every changed net waking its fan-out, and by the nets that
// port writes, clock drives and forcing touched between passes.
#include <cstdint>

#include "activity_code.hpp"
#include "deferred_writes.hpp"
#include "dirty_set.hpp"
#include "eval_cell.hpp"
#include "gate_tables.hpp"
#include "kelmora/kernel/design.hpp"
#include "kernel_prepare.hpp"
#include "net_view.hpp"

namespace kelmora {

namespace kernel {
namespace {

// Wakes the cells of the nets changed or forced since the last pass.
void absorb_touched(Signals& s, ActivitySchedule& a, std::uint64_t count) {
    if (s.touched_bits.size() != (s.net_count + 63) / 64) {  // a store not made by new_signals
        s.touched.clear();
        s.touched_bits.assign((s.net_count + 63) / 64, 0);
        s.all_touched = 1;
    }
    if (s.all_touched) a.stale = true;
    if (!a.stale && !s.touched.empty()) {
        MarkingView v(s, a);
        for (const std::uint64_t id : s.touched)
            if (id < s.net_count) v.on_change(id);
    }
    clear_touched(s);
    s.all_touched = 0;
    if (a.stale) {
        mark_all(a.dirty, a.summary, count);
        a.stale = false;
    }
}

// A single-bit gate from its compact record; the output pins follow the
// inputs. All inputs are read before the first write.
template <class V>
inline void write_gate_outputs(const std::uint32_t* outs, std::uint32_t head, unsigned idx, V& v) {
    const GateTable& g = kGateTables[head & 0xFFu];
    wr<false>(v, outs[0], static_cast<std::uint8_t>((g.out0[idx >> 6] >> (idx & 63u)) & 1u));
    if (((head >> rec::kNoutShift) & 3u) == 2) [[unlikely]]
        wr<false>(v, outs[1], static_cast<std::uint8_t>((g.out1 >> idx) & 1u));
}

template <class V>
inline void eval_gate4(const std::uint32_t* r, std::uint32_t head, V& v) {
    const std::uint8_t* values = v.values;
    const unsigned nin = (head >> rec::kNinShift) & 0xFu;
    unsigned idx = unsigned{values[r[1]]} | unsigned{values[r[2]]} << 1 | unsigned{values[r[3]]} << 2 |
                   unsigned{values[r[4]]} << 3;
    idx &= (1u << nin) - 1u;
    write_gate_outputs(r + 1 + rec::kGate4Slots, head, idx, v);
}

template <class V>
inline void eval_gate32(const std::uint32_t* r, std::uint32_t head, const std::uint32_t* wide_pins, V& v) {
    const unsigned nin = (head >> rec::kNinShift) & 0xFu;
    const std::uint32_t* pins = wide_pins + r[1];
    unsigned idx = 0;
    for (unsigned k = 0; k < nin; ++k) idx |= unsigned{v.values[pins[k]]} << k;
    write_gate_outputs(pins + nin, head, idx, v);
}

// Kinds evaluated from their SimCell, out of line with a view of their own,
// so the pass's view never leaves its registers. `changed` carries the
// pass's flag in and out, also when the cell fails.
[[gnu::noinline]] void eval_record(Design& d, std::uint64_t i, std::uint32_t head, std::uint8_t& changed,
                                   DeferredWrites& w) {
    const std::uint32_t mode = head >> rec::kModeShift;
    MarkingView v(d.signals, d.state->schedule);
    v.changed = changed;
    if (head & rec::kQuiet) v.quiet_writer = static_cast<std::uint32_t>(i);
    SimCell& c = d.sim_cells.cells[i];
    try {
        if (mode == rec::Record32)
            eval_cell<false>(c, d.state->schedule.pool32.data(), v, d.state->scratch.data(), w);
        else if (mode == rec::Record64)
            eval_cell<false>(c, d.sim_cells.pool.data(), v, d.state->scratch.data(), w);
        else
            eval_cell<true>(c, d.sim_cells.pool.data(), v, d.state->scratch.data(), w);
    } catch (...) {
        changed = v.changed;
        throw;
    }
    changed = v.changed;
}

}  // namespace
}  // namespace kernel

void eval_cells_scheduled(Design& d) {
    using namespace kernel;
    ensure_prepared(d);
    ++d.passes;
    d.state->waves.stale = true;  // the time-parallel settle's mirror no longer matches
    ActivitySchedule& a = d.state->schedule;
    const std::uint64_t count = d.sim_cells.cells.size();
    absorb_touched(d.signals, a, count);

    const std::uint32_t* records = a.records.data();
    const std::uint32_t* wide_pins = a.wide_pins.data();
    const std::uint64_t nwords = a.dirty.size();
    const std::uint64_t nsum = a.summary.size();
    MarkingView v(d.signals, a);
    DeferredWrites w{d.state->deferred.data()};
    std::uint64_t pos = 0;
    std::uint64_t i = 0;
    std::uint64_t evaluated = 0;
    try {
        for (;;) {
            i = next_dirty(v.dirty, v.summary, nwords, nsum, pos);
            if (i == kNoCell) break;
            // Cleared first: the cell's own writes to its pins wake it again
            // (unless it is quiet).
            unmark_cell(v.dirty, v.summary, i);
            const std::uint32_t* r = records + i * rec::kWords;
            const std::uint32_t head = r[0];
            const std::uint32_t mode = head >> rec::kModeShift;
            v.quiet_writer = (head & rec::kQuiet) ? static_cast<std::uint32_t>(i) : UINT32_MAX;
            if (mode == rec::Gate4) [[likely]]
                eval_gate4(r, head, v);
            else if (mode == rec::Gate32)
                eval_gate32(r, head, wide_pins, v);
            else
                eval_record(d, i, head, v.changed, w);
            ++evaluated;
            pos = i + 1;
        }
    } catch (...) {
        mark_cell(v.dirty, v.summary, static_cast<std::uint32_t>(i));  // a failing cell stays dirty
        v.quiet_writer = UINT32_MAX;
        land(v, w);
        d.signals.changed = v.changed;
        d.evaluations += evaluated + 1;
        throw;
    }
    // The landing writes wake their readers for the next pass, the writer
    // too when its output feeds its own clock.
    v.quiet_writer = UINT32_MAX;
    land(v, w);
    d.signals.changed = v.changed;
    d.evaluations += evaluated;
}

}  // namespace kelmora
