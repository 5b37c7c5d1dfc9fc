// The kernel's bookkeeping of a design: what assembly makes from the cells
// and the passes keep. Private to the kernel (and its white-box tests).
#pragma once

#include <cstdint>
#include <vector>

#include "kelmora/kernel/design.hpp"
#include "wave_plan.hpp"

namespace kelmora::kernel {

// The activity-driven pass's bookkeeping, made at assembly from the cells.
struct ActivitySchedule {
    // For net n, the cells fanout_cells[fanout_start[n] .. fanout_start[n + 1])
    // whose evaluation may depend on it: every pin of a combinational cell,
    // the clock, load and reset pins of a flip-flop.
    std::vector<std::uint32_t> fanout_start;
    std::vector<std::uint32_t> fanout_cells;
    // Cells to evaluate: bit i of dirty[i / 64]; bit w of summary[w / 64] is
    // set while dirty[w] is not 0. A clean cell's evaluation changes nothing.
    std::vector<std::uint64_t> dirty;
    std::vector<std::uint64_t> summary;
    // One fixed-size compact record per cell, 8 words from records[8 * i]: a
    // header word, then for a single-bit gate its pins as 32-bit indices
    // (those of a gate with more than 4 inputs in wide_pins).
    std::vector<std::uint32_t> records;
    std::vector<std::uint32_t> wide_pins;
    // The pool's entries as 32-bit indices, when the store allows it.
    std::vector<std::uint32_t> pool32;
    bool compact = false;
    // Every cell counts as dirty (after a reference pass).
    bool stale = true;
};
struct State {
    // 1 for a cell that carries a net id beyond the store and so must take
    // the checked evaluation path.
    std::vector<std::uint8_t> needs_check;
    std::uint64_t checked_cells = 0;  // number of 1 entries in needs_check
    // Holds operand bits (as bytes) while an output that may alias them is
    // written, and the limbs of the multi-word arithmetic; sized once for the
    // widest cell so a pass never allocates.
    std::vector<std::uint64_t> scratch;
    // Flip-flop writes queued during a pass and landed when it ends: one
    // entry per flip-flop output bit, sized at assembly.
    std::vector<std::uint64_t> deferred;
    // net_count the bookkeeping was made for; a pass remakes it when the
    // store or the cell array no longer match (cells are fixed after assembly).
    std::uint64_t prepared_net_count = 0;
    ActivitySchedule schedule;
    WavePlan waves;
};

}  // namespace kelmora::kernel
