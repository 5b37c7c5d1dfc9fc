// The nets each cell kind connects to, with the part each plays in its
// evaluation: what assembly checks against the store, and what the activity
// schedule wakes a cell for.
#pragma once

#include <cstdint>

#include "gate_tables.hpp"
#include "kelmora/cells.hpp"

namespace kelmora::kernel {

enum class PinRole : std::uint8_t {
    Input,    // read by a combinational cell
    Output,   // written by a combinational cell
    Control,  // clock, load or reset of a flip-flop: compared with its state bytes
    Data,     // D, AD, EN, R, Q of a flip-flop: used only at an edge
};

constexpr std::uint8_t kNoList = 0xFF;

// The word pins (list slots) and single nets each word-level kind uses.
struct WordLayout {
    std::uint8_t lists[4];  // slots holding net ids, kNoList-terminated
    std::uint8_t nets;      // how many of w.net[] are used
};

inline WordLayout word_layout(std::uint8_t t) {
    using namespace slot;
    switch (t) {
        case tag::Neg:
        case tag::Not:
        case tag::Pos:
        case tag::ReduceAnd:
        case tag::ReduceOr:
        case tag::LogicNot: return {{A, Y, kNoList, kNoList}, 0};
        case tag::Mux: return {{A, B, Y, kNoList}, 1};
        case tag::Bmux: return {{S, A, Y, kNoList}, 0};
        case tag::Pmux: return {{S, A, B, Y}, 0};
        case tag::Dff: return {{D, Q, kNoList, kNoList}, 1};
        case tag::Aldff: return {{AD, D, Q, kNoList}, 2};
        case tag::Adffe: return {{D, Q, kNoList, kNoList}, 3};  // RESET_VALUE holds bits, not ids
        default: return {{A, B, Y, kNoList}, 0};
    }
}

inline bool is_flip_flop(std::uint8_t t) {
    return t == tag::DFFHQN || t == tag::DFF_P || t == tag::SDFF_PP0 || t == tag::Dff || t == tag::Aldff ||
           t == tag::Adffe;
}

// Calls f(id, role) for every net id the cell's kind uses, lists in full.
// The record must be well formed (tag, pin count and pool ranges checked).
template <class F>
inline void for_each_pin(const SimCell& c, const std::uint64_t* pool, F&& f) {
    if (tag::is_single_bit(c.tag)) {
        if (is_flip_flop(c.tag)) {
            f(c.pins[0], PinRole::Control);
            for (int k = 1; k < c.npins; ++k) f(c.pins[k], PinRole::Data);
            return;
        }
        const int nin = kGateTables[c.tag].nin;
        for (int k = 0; k < c.npins; ++k) f(c.pins[k], k < nin ? PinRole::Input : PinRole::Output);
        return;
    }
    const WordLayout lay = word_layout(c.tag);
    const bool ff = is_flip_flop(c.tag);
    for (const std::uint8_t s : lay.lists) {
        if (s == kNoList) break;
        const PinRole role = ff ? PinRole::Data : (s == slot::Y ? PinRole::Output : PinRole::Input);
        const PinList& l = c.w.list[s];
        for (std::uint32_t j = 0; j < l.size; ++j) f(pool[l.offset + j], role);
    }
    for (int k = 0; k < lay.nets; ++k) {
        // CLK, then ALOAD or ARST; EN of $adffe is data. The S of $mux is an input.
        const PinRole role = !ff ? PinRole::Input : (k < 2 ? PinRole::Control : PinRole::Data);
        f(c.w.net[k], role);
    }
}

}  // namespace kelmora::kernel
