// The compact per-cell records of the activity schedule and their builder.
#pragma once

#include <cstdint>

#include "kernel_state.hpp"

namespace kelmora::kernel {

// Header word of a record: tag, input and output counts of a gate, the quiet
// flag and the evaluation mode.
namespace rec {
inline constexpr std::uint32_t kNinShift = 8;    // 4 bits
inline constexpr std::uint32_t kNoutShift = 12;  // 2 bits
// The cell writes no net it reads and no net twice, so its own writes cannot
// change what it would compute next: it is clean right after evaluating.
inline constexpr std::uint32_t kQuiet = 1u << 14;
inline constexpr std::uint32_t kModeShift = 16;
enum Mode : std::uint32_t {
    Gate4 = 0,     // a single-bit gate of at most 4 inputs: 4 input slots (the
                   // unused ones repeat a pin of the cell), then its outputs
    Gate32 = 1,    // any other single-bit gate: word 1 is where its pins
                   // start in wide_pins
    Record32 = 2,  // evaluated from its SimCell, word pins from pool32
    Record64 = 3,  // evaluated from its SimCell and the 64-bit pool
    Checked = 4,   // carries an id beyond the store: every id tested
};
inline constexpr unsigned kGate4Slots = 4;
inline constexpr unsigned kWords = 8;  // words per record
}  // namespace rec

// Fan-out lists, compact records and an all-dirty set for d's cells.
// Throws InternalFailure when the cells or their connections exceed the
// schedule's 32-bit indices.
void build_schedule(Design& d);

}  // namespace kelmora::kernel
