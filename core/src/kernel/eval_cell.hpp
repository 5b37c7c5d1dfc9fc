// One cell evaluation: the pass's single switch on the tag. Instantiated
// twice: unchecked for cells whose ids were verified at assembly, checked
// (every id tested where it is met) for the few that carry a bad id, so both
// paths share one source and fail at exactly the same point. scratch is the
// design's (kernel::State::scratch), sized at assembly for its widest cell.
#pragma once

#include <cstdint>

#include "deferred_writes.hpp"
#include "eval_single_bit.hpp"
#include "eval_word_arith.hpp"
#include "eval_word_bitwise.hpp"
#include "eval_word_flipflop.hpp"
#include "kelmora/cell/cells.hpp"
#include "net_view.hpp"

namespace kelmora::kernel {

template <bool Checked, class V, class Id>
inline void eval_cell(SimCell& c, const Id* pool, V& v, std::uint64_t* scratch, DeferredWrites& w) {
    switch (c.tag) {
        case tag::DFFHQN: eval_dffhqn<Checked>(c, v, w); break;
        case tag::DFF_P: eval_dff_p<Checked>(c, v, w); break;
        case tag::SDFF_PP0: eval_sdff_pp0<Checked>(c, v, w); break;
        case tag::Not:
        case tag::Pos: eval_not_pos<Checked>(c, pool, v, scratch); break;
        case tag::ReduceAnd:
        case tag::ReduceOr:
        case tag::LogicNot:
        case tag::LogicAnd:
        case tag::LogicOr: eval_reduce<Checked>(c, pool, v); break;
        case tag::Mux: eval_mux<Checked>(c, pool, v); break;
        case tag::Bmux: eval_bmux<Checked>(c, pool, v, scratch); break;
        case tag::Pmux: eval_pmux<Checked>(c, pool, v, scratch); break;
        case tag::Dff: eval_dff<Checked>(c, pool, v, w); break;
        case tag::Aldff: eval_aldff<Checked>(c, pool, v, w); break;
        case tag::Adffe: eval_adffe<Checked>(c, pool, v, w); break;
        // Tags below kCount (assembly refuses others): the single-bit gates and
        // the word-level kinds marked as computing on numbers, all of which
        // eval_word serves.
        default:
            if (tag::is_single_bit(c.tag))
                eval_gate<Checked>(c, v);
            else
                eval_word<Checked>(c, pool, v, scratch);
            break;
    }
}

}  // namespace kelmora::kernel
