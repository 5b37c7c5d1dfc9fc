/*
 * Checks every cell record against the net count and the pin pool, sizes the kernel's buffers,
 * then builds the activity schedule and the wave plan. A bad tag, pin count or pool range throws
 * InternalFailure. A net id at or beyond the net count only flags the cell in needs_check.
 * needs_check is stored before build_schedule, which reads it. assemble_design moves its parts
 * into a Design and runs this preparation once.
 */
#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

#include "activity_code.hpp"
#include "cell_pins.hpp"
#include "eval_word_arith.hpp"
#include "gate_tables.hpp"
#include "kelmora/fmt.hpp"
#include "kelmora/kernel/design.hpp"
#include "kernel_prepare.hpp"
#include "wave_build.hpp"

namespace kelmora {

namespace kernel {
namespace {

[[noreturn]] void malformed(std::uint64_t index, const char* what) {
    throw InternalFailure(fmt("malformed cell record {}: {}", index, what));
}

}  // namespace

void prepare_kernel(Design& d) {
    const CellArray& arr = d.sim_cells;
    const std::uint64_t n = d.signals.net_count;
    const std::uint64_t pool_size = arr.pool.size();
    std::vector<std::uint8_t> flags(arr.cells.size(), 0);
    std::uint64_t flagged = 0;
    std::uint64_t widest = 0;  // limbs of scratch
    std::uint64_t ff_bits = 0;

    for (std::uint64_t i = 0; i < arr.cells.size(); ++i) {
        const SimCell& c = arr.cells[i];
        // The tag is checked first because every later lookup is indexed by it.
        if (c.tag >= tag::kCount) malformed(i, "unknown tag");
        bool bad = false;
        if (tag::is_single_bit(c.tag)) {
            const int count = single_bit_pin_count(c.tag);
            if (c.npins != count) malformed(i, "pin count does not match its kind");
            for (int k = 0; k < count; ++k) bad |= c.pins[k] >= n;
            if (is_flip_flop(c.tag)) ++ff_bits;
        } else {
            // All four slots are range-checked, not only the layout's lists, before arr.list reads
            // any of them from the pool.
            for (int s = 0; s < 4; ++s) {
                const PinList& l = c.w.list[s];
                if (std::uint64_t{l.offset} + l.size > pool_size) malformed(i, "pin list outside the pool");
            }
            const WordLayout lay = word_layout(c.tag);
            for (std::uint8_t s : lay.lists) {
                if (s == kNoList) break;
                for (std::uint64_t id : arr.list(c, s)) bad |= id >= n;
            }
            for (int k = 0; k < lay.nets; ++k) bad |= c.w.net[k] >= n;
            // Bytes for the bitwise kinds' Y, limbs for the multi-word path;
            // at most a byte per bit of the cell's lists, so never more than
            // a fraction of the pool.
            widest = std::max<std::uint64_t>(widest, (std::uint64_t{c.w.list[slot::Y].size} + 7) / 8);
            if (computes_on_numbers(c.tag) && context_bits(c) > 128)
                widest = std::max(widest, word_scratch_limbs(context_bits(c)));
            if (is_flip_flop(c.tag)) ff_bits += c.w.list[slot::Q].size;
        }
        flags[i] = bad ? 1 : 0;
        flagged += bad ? 1 : 0;
    }

    // A state is created only when missing; an existing one keeps its scratch, which can only grow
    // here.
    if (!d.state) d.state = std::make_unique<State>();
    d.state->needs_check = std::move(flags);
    d.state->checked_cells = flagged;
    if (d.state->scratch.size() < widest) d.state->scratch.assign(widest, 0);
    // One entry per flip-flop output bit: each single-bit flip-flop counts one, each word
    // flip-flop its Q width.
    d.state->deferred.assign(ff_bits, 0);
    build_schedule(d);
    build_wave_plan(d);
    // Recorded last, after the schedule and wave plan have been built for n nets.
    d.state->prepared_net_count = n;
}

}  // namespace kernel

Design assemble_design(FlatNetlist flat, Signals signals, CellArray cells, PortMap ports) {
    Design d;
    d.flat = std::move(flat);
    d.signals = std::move(signals);
    d.sim_cells = std::move(cells);
    d.port_map = std::move(ports);
    kernel::prepare_kernel(d);
    return d;
}

}  // namespace kelmora
