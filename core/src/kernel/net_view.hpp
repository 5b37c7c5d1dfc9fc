// The pass's view of the net store: raw pointers held in locals so the
// compiler keeps them in registers (byte stores alias everything, which would
// otherwise force a reload of the vectors' data pointers after every write).
// Two views share every evaluation routine: the reference pass's plain one,
// and the activity-driven pass's, which wakes the cells of each changed net.
#pragma once

#include <cstdint>

#include "dirty_set.hpp"
#include "kelmora/errors.hpp"
#include "kelmora/kernel/signals.hpp"
#include "kernel_state.hpp"

namespace kelmora::kernel {

struct NetView {
    std::uint8_t* values;
    std::uint8_t* stuck;
    std::uint64_t* rising;
    std::uint64_t* falling;
    std::uint64_t net_count;
    std::uint8_t changed;

    explicit NetView(Signals& s)
        : values(s.values.data()),
          stuck(s.stuck.data()),
          rising(s.rising.data()),
          falling(s.falling.data()),
          net_count(s.net_count),
          changed(s.changed) {}

    void on_change(std::uint64_t) {}
};

struct MarkingView : NetView {
    const std::uint32_t* fan_start;
    const std::uint32_t* fan_cells;
    std::uint64_t* dirty;
    std::uint64_t* summary;

    MarkingView(Signals& s, ActivitySchedule& a)
        : NetView(s),
          fan_start(a.fanout_start.data()),
          fan_cells(a.fanout_cells.data()),
          dirty(a.dirty.data()),
          summary(a.summary.data()) {}

    // The cell being evaluated when it is quiet (its own writes cannot
    // change what it computes), else a value no cell has.
    std::uint32_t quiet_writer = UINT32_MAX;

    // Every cell whose evaluation may depend on the net, its writer included
    // unless quiet.
    void on_change(std::uint64_t id) {
        const std::uint32_t* p = fan_cells + fan_start[id];
        const std::uint32_t* const end = fan_cells + fan_start[id + 1];
        for (; p != end; ++p)
            if (*p != quiet_writer) mark_cell(dirty, summary, *p);
    }
};

// Checked = true only for cells that carry an id beyond the store; every
// other cell's ids were verified once at assembly.
template <bool Checked, class V>
inline void check_id(const V& v, std::uint64_t id) {
    if constexpr (Checked) {
        if (id >= v.net_count) [[unlikely]]
            fail_index(v.net_count, id);
    }
}

template <bool Checked, class V>
inline std::uint8_t rd(const V& v, std::uint64_t id) {
    check_id<Checked>(v, id);
    return v.values[id];
}

// The one write rule: stuck or unchanged writes store and count nothing.
template <bool Checked, class V>
inline void wr(V& v, std::uint64_t id, std::uint8_t bit) {
    check_id<Checked>(v, id);
    // One branch for both ways of storing nothing, and a counter chosen
    // without one: whether a write changes its net is hard to predict.
    if ((v.stuck[id] | (v.values[id] ^ bit ^ 1u)) != 0) return;
    std::uint64_t* counter = bit ? v.rising : v.falling;
    ++counter[id];
    v.changed = 1;
    v.values[id] = bit;
    v.on_change(id);
}

// Pairwise copy; each source is read when its pair is reached, so a
// destination written earlier is seen by a later pair that reads it.
template <bool Checked, class V, class Id>
inline void copy_bits(V& v, const Id* src, std::uint64_t nsrc, const Id* dst, std::uint64_t ndst) {
    const std::uint64_t n = nsrc < ndst ? nsrc : ndst;
    for (std::uint64_t j = 0; j < n; ++j) wr<Checked>(v, dst[j], rd<Checked>(v, src[j]));
}

}  // namespace kelmora::kernel
