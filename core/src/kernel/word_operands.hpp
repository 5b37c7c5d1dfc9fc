// Operand handling shared by the word-level kinds that compute on 64- or
// 128-bit words: gathering (with folding), sign extension and writing Y.
#pragma once

#include <cstdint>

#include "kelmora/cell/cells.hpp"
#include "net_view.hpp"

namespace kelmora::kernel {

__extension__ typedef unsigned __int128 u128;
__extension__ typedef __int128 i128;

// One word pin of a cell, resolved against the pool: the cell array's own
// 64-bit ids, or the activity schedule's 32-bit copy of them.
template <class Id>
struct Pins {
    const Id* ids;
    std::uint64_t n;
};

template <class Id>
inline Pins<Id> pins_of(const SimCell& c, const Id* pool, int which) {
    return {pool + c.w.list[which].offset, c.w.list[which].size};
}

template <class U>
inline constexpr unsigned kWordBits = sizeof(U) * 8;

template <class U>
struct SignedOf;
template <>
struct SignedOf<std::uint64_t> {
    using type = std::int64_t;
};
template <>
struct SignedOf<u128> {
    using type = i128;
};

// Bits at or beyond the word width fold back by addition (bit i adds at
// i mod W, with carries). Sign extension comes from the operand's own top bit.
template <bool Checked, class U, class V, class Id>
inline U gather_word(const V& v, Pins<Id> p, bool is_signed) {
    constexpr unsigned W = kWordBits<U>;
    U acc = 0;
    std::uint8_t last = 0;
    for (std::uint64_t i = 0; i < p.n; ++i) {
        last = rd<Checked>(v, p.ids[i]);
        acc += U{last} << (i & (W - 1));
    }
    if (is_signed && p.n != 0 && last) acc |= ~U{0} << ((p.n - 1) & (W - 1));
    return acc;
}

// Shift amounts fold modulo 2^32; B is always unsigned.
template <bool Checked, class V, class Id>
inline std::uint32_t gather_amount(const V& v, Pins<Id> p) {
    std::uint32_t acc = 0;
    for (std::uint64_t i = 0; i < p.n; ++i) acc += std::uint32_t{rd<Checked>(v, p.ids[i])} << (i & 31u);
    return acc;
}

// Selectors of $bmux/$pmux fold modulo 2^64.
template <bool Checked, class V, class Id>
inline std::uint64_t gather_selector(const V& v, Pins<Id> p) {
    std::uint64_t acc = 0;
    for (std::uint64_t i = 0; i < p.n; ++i) acc += std::uint64_t{rd<Checked>(v, p.ids[i])} << (i & 63u);
    return acc;
}

// Y bit i is bit i of r; on the 128-bit path the bits above 127 are 0, or
// copies of bit 127 for signed cells.
template <bool Checked, class U, class V, class Id>
inline void write_word(V& v, Pins<Id> y, U r, bool is_signed) {
    constexpr unsigned W = kWordBits<U>;
    const std::uint64_t low = y.n < W ? y.n : W;
    for (std::uint64_t i = 0; i < low; ++i) wr<Checked>(v, y.ids[i], static_cast<std::uint8_t>((r >> i) & 1u));
    if (y.n > W) {
        const auto fill = static_cast<std::uint8_t>(is_signed ? (r >> (W - 1)) & 1u : 0u);
        for (std::uint64_t i = W; i < y.n; ++i) wr<Checked>(v, y.ids[i], fill);
    }
}

}  // namespace kelmora::kernel
