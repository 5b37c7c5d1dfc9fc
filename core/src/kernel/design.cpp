// Design's special members, where the kernel's state is a complete type.
#include "kelmora/kernel/design.hpp"

#include <memory>

#include "kelmora/heap_bytes.hpp"
#include "kernel_state.hpp"

namespace kelmora {

Design::Design() = default;
Design::~Design() = default;
Design::Design(Design&&) noexcept = default;
Design& Design::operator=(Design&&) noexcept = default;

// A deep copy: the kernel state is cloned through its copy constructor rather than shared, and a
// design without state copies as one without.
Design::Design(const Design& other)
    : flat(other.flat),
      signals(other.signals),
      clock_net(other.clock_net),
      reset_net(other.reset_net),
      sim_cells(other.sim_cells),
      port_map(other.port_map),
      pass_kind(other.pass_kind),
      passes(other.passes),
      evaluations(other.evaluations),
      state(other.state ? std::make_unique<kernel::State>(*other.state) : nullptr) {}

// Builds a temporary copy, then move-assigns it, so a copy that throws leaves *this unchanged;
// self-assignment is skipped.
Design& Design::operator=(const Design& other) {
    if (this != &other) *this = Design(other);
    return *this;
}

// Sums the Design object and the heap buffers of its vectors, tables and names as the heap helpers
// measure them; the kernel state's inline members count through sizeof(kernel::State).
std::uint64_t design_footprint(const Design& d) {
    using heap::vec;
    std::uint64_t bytes = sizeof(Design) + heap_bytes(d.flat);
    const Signals& s = d.signals;
    bytes += vec(s.values) + vec(s.stuck) + vec(s.rising) + vec(s.falling) + vec(s.touched) + vec(s.touched_bits);
    bytes += vec(d.sim_cells.cells) + vec(d.sim_cells.pool);
    bytes += heap::table(d.port_map);
    for (const auto& [name, info] : d.port_map) bytes += heap::text(name);
    // The kernel's buffers count only when a state exists; a default-constructed Design has none.
    if (const kernel::State* k = d.state.get()) {
        bytes += sizeof(kernel::State) + vec(k->needs_check) + vec(k->scratch) + vec(k->deferred);
        const kernel::ActivitySchedule& a = k->schedule;
        bytes += vec(a.fanout_start) + vec(a.fanout_cells) + vec(a.dirty) + vec(a.summary) + vec(a.records) +
                 vec(a.wide_pins) + vec(a.pool32);
        const kernel::WavePlan& w = k->waves;
        bytes += vec(w.wave) + vec(w.keep) + vec(w.slot_net) + vec(w.net_slot) + vec(w.slot_driver) +
                 vec(w.wake_start) + vec(w.wake) + vec(w.comb) + vec(w.refs) + vec(w.lanes) + vec(w.lane_pool) +
                 vec(w.flip_flops) + vec(w.dirty) + vec(w.summary) + vec(w.ff_dirty) + vec(w.changed) + vec(w.listed) +
                 vec(w.ff_state) + vec(w.ff_done) + vec(w.lane_values) + vec(w.lane_zeros) + vec(w.lane_counts) +
                 vec(w.lane_in) + vec(w.lane_out) + vec(w.lane_queue) + vec(w.level_start) + vec(w.worker_n) +
                 vec(w.worker_changed);
        // Each per-worker list's own buffer adds to the size of the outer vector counted above.
        for (const auto& list : w.worker_changed) bytes += vec(list);
    }
    return bytes;
}

}  // namespace kelmora
