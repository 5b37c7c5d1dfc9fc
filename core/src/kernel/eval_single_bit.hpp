// Evaluation of the single-bit kinds: one table-driven routine for the
// combinational gates and the three flip-flops.
#pragma once

#include <cstdint>

#include "deferred_writes.hpp"
#include "gate_tables.hpp"
#include "kelmora/cell/cells.hpp"
#include "net_view.hpp"

namespace kelmora::kernel {

// All inputs are read before the first output is written, so an output that
// is also an input still computes from the old value.
template <bool Checked, class V>
inline void eval_gate(const SimCell& c, V& v) {
    const GateTable& g = kGateTables[c.tag];
    const unsigned nin = g.nin;
    unsigned idx = 0;
    for (unsigned k = 0; k < nin; ++k) idx |= unsigned{rd<Checked>(v, c.pins[k])} << k;
    const auto y = static_cast<std::uint8_t>((g.out0[idx >> 6] >> (idx & 63u)) & 1u);
    wr<Checked>(v, c.pins[nin], y);
    if (g.nout == 2) wr<Checked>(v, c.pins[nin + 1], static_cast<std::uint8_t>((g.out1 >> idx) & 1u));
}

// The flip-flops see an edge between two of their own evaluations and queue
// their output for the end of the pass; the state byte is stored last, after
// every id was read or checked, so a failing cell changes nothing.
template <bool Checked, class V>
inline void eval_dffhqn(SimCell& c, V& v, DeferredWrites& w) {  // CLK D QN
    const std::uint8_t clk = rd<Checked>(v, c.pins[0]);
    if (clk == 1 && c.state[0] == 0) {
        const std::uint8_t d = rd<Checked>(v, c.pins[1]);
        check_id<Checked>(v, c.pins[2]);
        w.push(c.pins[2], static_cast<std::uint8_t>(d ^ 1u));
    }
    c.state[0] = clk;
}

template <bool Checked, class V>
inline void eval_dff_p(SimCell& c, V& v, DeferredWrites& w) {  // C D Q
    const std::uint8_t active = rd<Checked>(v, c.pins[0]) == c.pol[0];
    if (active && !c.state[0]) {
        const std::uint8_t d = rd<Checked>(v, c.pins[1]);
        check_id<Checked>(v, c.pins[2]);
        w.push(c.pins[2], d);
    }
    c.state[0] = active;
}

template <bool Checked, class V>
inline void eval_sdff_pp0(SimCell& c, V& v, DeferredWrites& w) {  // C R D Q
    const std::uint8_t active = rd<Checked>(v, c.pins[0]) == c.pol[0];
    if (active && !c.state[0]) {
        const std::uint8_t q = rd<Checked>(v, c.pins[1]) == c.pol[1] ? c.pol[2] : rd<Checked>(v, c.pins[2]);
        check_id<Checked>(v, c.pins[3]);
        w.push(c.pins[3], q);
    }
    c.state[0] = active;
}

}  // namespace kelmora::kernel
