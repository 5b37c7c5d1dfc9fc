// The nets each cell kind connects to, with the part each plays in its
// evaluation (the roles of the kind table): what assembly checks against
// the store, and what the activity schedule wakes a cell for.
#pragma once

#include <array>
#include <cstdint>

#include "kelmora/cell/cells.hpp"

namespace kelmora::kernel {

constexpr std::uint8_t kNoList = 0xFF;

// The word pins (list slots) and single nets each word-level kind uses,
// with the role of each.
struct WordLayout {
    std::uint8_t lists[4];  // slots holding net ids, kNoList-terminated
    PinRole list_roles[4];
    std::uint8_t nets;  // how many of w.net[] are used
    PinRole net_roles[3];
};

namespace pins_detail {

constexpr std::array<WordLayout, tag::kCount> build_layouts() {
    std::array<WordLayout, tag::kCount> out{};
    for (std::size_t t = tag::Add; t < tag::kCount; ++t) {
        const CellKind& k = kCellKinds[t];
        WordLayout& lay = out[t];
        std::uint8_t lists = 0;
        for (std::size_t p = 0; p < k.pin_count(); ++p) {
            if (k.pin_single(p)) {
                lay.net_roles[lay.nets++] = k.role(p);
            } else {
                lay.list_roles[lists] = k.role(p);
                lay.lists[lists++] = slot::of_list(k.pin_name(p));
            }
        }
        for (; lists < 4; ++lists) lay.lists[lists] = kNoList;  // $adffe's RESET_VALUE holds bits, not ids
    }
    return out;
}

}  // namespace pins_detail

// Indexed by tag; meaningful for the word-level kinds.
inline constexpr std::array<WordLayout, tag::kCount> kWordLayouts = pins_detail::build_layouts();

inline const WordLayout& word_layout(std::uint8_t t) { return kWordLayouts[t]; }

// Calls f(id, role) for every net id the cell's kind uses, lists in full.
// The record must be well formed (tag, pin count and pool ranges checked).
template <class F>
inline void for_each_pin(const SimCell& c, const std::uint64_t* pool, F&& f) {
    const CellKind& kind = kCellKinds[c.tag];
    if (kind.is_single_bit()) {
        for (int k = 0; k < c.npins; ++k) f(c.pins[k], kind.role(static_cast<std::size_t>(k)));
        return;
    }
    const WordLayout& lay = word_layout(c.tag);
    for (int i = 0; i < 4 && lay.lists[i] != kNoList; ++i) {
        const PinList& l = c.w.list[lay.lists[i]];
        for (std::uint32_t j = 0; j < l.size; ++j) f(pool[l.offset + j], lay.list_roles[i]);
    }
    for (int k = 0; k < lay.nets; ++k) f(c.w.net[k], lay.net_roles[k]);
}

}  // namespace kelmora::kernel
