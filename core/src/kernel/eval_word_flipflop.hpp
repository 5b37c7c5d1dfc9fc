// The word-level flip-flops. Edges are judged against the levels the cell
// remembers from its previous evaluation. A capture queues Q's new bits
// (written when the pass ends); the state bytes are stored last, and the
// checked path verifies every id and a wide copy charges its work before
// queuing, so a failing or interrupted cell changes nothing.
#pragma once

#include <cstdint>

#include "deferred_writes.hpp"
#include "kelmora/cell/cells.hpp"
#include "net_view.hpp"
#include "word_operands.hpp"
#include "work_pacer.hpp"

namespace kelmora::kernel {

// Q bit j takes source bit j for j below both widths; all sources are read
// before any Q bit lands, so D may overlap Q (a shift or rotation in place).
template <bool Checked, class V, class Id>
inline void queue_copy(const V& v, Pins<Id> src, Pins<Id> q, DeferredWrites& w) {
    const std::uint64_t n = src.n < q.n ? src.n : q.n;
    charge_bits(n);
    if constexpr (Checked)
        for (std::uint64_t j = 0; j < n; ++j) {
            check_id<true>(v, src.ids[j]);
            check_id<true>(v, q.ids[j]);
        }
    for (std::uint64_t j = 0; j < n; ++j) w.push(q.ids[j], v.values[src.ids[j]]);
}

template <bool Checked, class V, class Id>
inline void eval_dff(SimCell& c, const Id* pool, V& v, DeferredWrites& w) {
    const std::uint8_t clk = rd<Checked>(v, c.w.net[slot::CLK]);
    if (clk == c.pol[0] && c.state[0] != c.pol[0])
        queue_copy<Checked>(v, pins_of(c, pool, slot::D), pins_of(c, pool, slot::Q), w);
    c.state[0] = clk;
}

// The load acts when ALOAD becomes active and at every clock edge while it
// stays active, not continuously.
template <bool Checked, class V, class Id>
inline void eval_aldff(SimCell& c, const Id* pool, V& v, DeferredWrites& w) {
    const std::uint8_t clk = rd<Checked>(v, c.w.net[slot::CLK]);
    const std::uint8_t aload = rd<Checked>(v, c.w.net[slot::ALOAD]);
    const bool clk_edge = clk == c.pol[0] && c.state[0] != c.pol[0];
    const Pins<Id> q = pins_of(c, pool, slot::Q);
    if (aload == c.pol[1]) {
        if (clk_edge || c.state[1] != c.pol[1]) queue_copy<Checked>(v, pins_of(c, pool, slot::AD), q, w);
    } else if (clk_edge) {
        queue_copy<Checked>(v, pins_of(c, pool, slot::D), q, w);
    }
    c.state[0] = clk;
    c.state[1] = aload;
}

// EN is checked even when the reset makes it irrelevant.
template <bool Checked, class V, class Id>
inline void eval_adffe(SimCell& c, const Id* pool, V& v, DeferredWrites& w) {
    const std::uint8_t clk = rd<Checked>(v, c.w.net[slot::CLK]);
    const std::uint8_t arst = rd<Checked>(v, c.w.net[slot::ARST]);
    check_id<Checked>(v, c.w.net[slot::EN]);
    const bool clk_edge = clk == c.pol[0] && c.state[0] != c.pol[0];
    const Pins<Id> q = pins_of(c, pool, slot::Q);
    if (arst == c.pol[2]) {
        if (clk_edge || c.state[1] != c.pol[2]) {
            const Pins<Id> rv = pins_of(c, pool, slot::RESET_VALUE);  // bits, not net ids
            const std::uint64_t n = rv.n < q.n ? rv.n : q.n;
            charge_bits(n);
            if constexpr (Checked)
                for (std::uint64_t j = 0; j < n; ++j) check_id<true>(v, q.ids[j]);
            for (std::uint64_t j = 0; j < n; ++j) w.push(q.ids[j], rv.ids[j] != 0 ? 1 : 0);
        }
    } else if (clk_edge && v.values[c.w.net[slot::EN]] == c.pol[1]) {
        queue_copy<Checked>(v, pins_of(c, pool, slot::D), q, w);
    }
    c.state[0] = clk;
    c.state[1] = arst;
}

}  // namespace kelmora::kernel
