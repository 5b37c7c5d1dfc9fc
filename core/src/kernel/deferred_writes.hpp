// Flip-flop writes held back until the pass ends, so that every flip-flop
// of a pass captures from the values before any of them wrote: a register
// chain, a swap or a rotation inside one word moves one place per edge
// whatever the cell order.
#pragma once

#include <cstdint>

#include "net_view.hpp"

namespace kelmora::kernel {

// Entries are net id << 1 | bit, into a buffer sized at assembly to every
// flip-flop output bit: a flip-flop is evaluated at most once per pass and
// queues at most one entry per Q bit.
struct DeferredWrites {
    std::uint64_t* at;
    std::uint64_t n = 0;

    void push(std::uint64_t id, std::uint8_t bit) { at[n++] = id << 1 | bit; }
};

// Applies the queued writes in the order they were queued (a net two
// flip-flops drive takes the later one), through the one write rule. Every
// id was checked when it was queued.
template <class V>
inline void land(V& v, DeferredWrites& w) {
    for (std::uint64_t k = 0; k < w.n; ++k) wr<false>(v, w.at[k] >> 1, static_cast<std::uint8_t>(w.at[k] & 1u));
    w.n = 0;
}

}  // namespace kelmora::kernel
