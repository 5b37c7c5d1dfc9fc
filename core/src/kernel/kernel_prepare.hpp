// The kernel's bookkeeping over a design's cells (made at assembly).
#pragma once

#include "kernel_state.hpp"

namespace kelmora::kernel {

// Verifies every cell record (tag, pin count, pool ranges), flags the cells
// with a net id at or beyond the store, sizes the scratch buffer and builds
// the activity schedule. Throws InternalFailure for a malformed record.
void prepare_kernel(Design& d);

// Remakes the bookkeeping if the cells or the store changed size since.
inline void ensure_prepared(Design& d) {
    if (!d.state || d.state->needs_check.size() != d.sim_cells.cells.size() ||
        d.state->prepared_net_count != d.signals.net_count ||
        d.state->schedule.records.size() != 8 * d.sim_cells.cells.size())
        prepare_kernel(d);
}

}  // namespace kelmora::kernel
