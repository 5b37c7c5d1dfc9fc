// The reference evaluation pass: every cell once, in array order, then the
// flip-flop writes the pass queued.
#include <cstdint>

#include "deferred_writes.hpp"
#include "eval_cell.hpp"
#include "kelmora/kernel/design.hpp"
#include "kernel_prepare.hpp"
#include "net_view.hpp"

namespace kelmora {

void eval_cells(Design& d) {
    kernel::ensure_prepared(d);
    SimCell* cells = d.sim_cells.cells.data();
    const std::uint64_t count = d.sim_cells.cells.size();
    const std::uint64_t* pool = d.sim_cells.pool.data();
    std::uint64_t* scratch = d.state->scratch.data();
    ++d.passes;
    d.state->waves.stale = true;  // the time-parallel settle's mirror no longer matches
    d.evaluations += count;
    // This pass keeps no account of what it changes: afterwards every cell
    // counts as dirty for the activity-driven pass.
    d.state->schedule.stale = true;
    kernel::NetView v(d.signals);
    kernel::DeferredWrites w{d.state->deferred.data()};
    try {
        if (d.state->checked_cells == 0) {
            for (std::uint64_t i = 0; i < count; ++i) kernel::eval_cell<false>(cells[i], pool, v, scratch, w);
        } else {
            const std::uint8_t* flagged = d.state->needs_check.data();
            for (std::uint64_t i = 0; i < count; ++i) {
                if (flagged[i]) [[unlikely]]
                    kernel::eval_cell<true>(cells[i], pool, v, scratch, w);
                else
                    kernel::eval_cell<false>(cells[i], pool, v, scratch, w);
            }
        }
    } catch (...) {
        // What the pass did before the failure stays, the captures of the
        // flip-flops that saw their edge included.
        kernel::land(v, w);
        d.signals.changed = v.changed;
        throw;
    }
    kernel::land(v, w);
    d.signals.changed = v.changed;
}

}  // namespace kelmora
