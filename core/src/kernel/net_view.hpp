// The pass's view of the net store: raw pointers held in locals so the
// compiler keeps them in registers (byte stores alias everything, which would
// otherwise force a reload of the vectors' data pointers after every write).
#pragma once

#include <cstdint>

#include "kelmora/errors.hpp"
#include "kelmora/signals.hpp"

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
};

// Checked = true only for cells that carry an id beyond the store; every
// other cell's ids were verified once at assembly.
template <bool Checked>
inline void check_id(const NetView& v, std::uint64_t id) {
    if constexpr (Checked) {
        if (id >= v.net_count) [[unlikely]]
            fail_index(v.net_count, id);
    }
}

template <bool Checked>
inline std::uint8_t rd(const NetView& v, std::uint64_t id) {
    check_id<Checked>(v, id);
    return v.values[id];
}

// The one write rule: stuck or unchanged writes store and count nothing.
template <bool Checked>
inline void wr(NetView& v, std::uint64_t id, std::uint8_t bit) {
    check_id<Checked>(v, id);
    if (v.stuck[id] || v.values[id] == bit) return;
    if (bit)
        ++v.rising[id];
    else
        ++v.falling[id];
    v.changed = 1;
    v.values[id] = bit;
}

// Pairwise copy; each source is read when its pair is reached, so a
// destination written earlier is seen by a later pair that reads it.
template <bool Checked>
inline void copy_bits(NetView& v, const std::uint64_t* src, std::uint64_t nsrc, const std::uint64_t* dst,
                      std::uint64_t ndst) {
    const std::uint64_t n = nsrc < ndst ? nsrc : ndst;
    for (std::uint64_t j = 0; j < n; ++j) wr<Checked>(v, dst[j], rd<Checked>(v, src[j]));
}

}  // namespace kelmora::kernel
