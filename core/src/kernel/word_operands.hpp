// Operand handling shared by the word-level kinds that compute on numbers:
// gathering operand bits into one 64- or 128-bit word or into limbs (with
// sign extension), the exact shift amount, and writing Y.
#pragma once

#include <cstdint>

#include "kelmora/cell/cells.hpp"
#include "limb_arith.hpp"
#include "net_view.hpp"
#include "work_pacer.hpp"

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

// Bits ids[0 .. n) as a number, n <= 64.
template <bool Checked, class V, class Id>
inline std::uint64_t gather_u64(const V& v, const Id* ids, std::uint64_t n) {
    std::uint64_t acc = 0;
    for (std::uint64_t i = 0; i < n; ++i) acc |= std::uint64_t{rd<Checked>(v, ids[i])} << i;
    return acc;
}

// The operand's value extended to the word by its own top bit (signed) or
// by 0; it has at most as many bits as the word. 64-bit halves: shifts of
// a 128-bit word by a variable amount cost a branch each.
template <bool Checked, class U, class V, class Id>
inline U gather_word(const V& v, Pins<Id> p, bool is_signed) {
    constexpr unsigned W = kWordBits<U>;
    U acc;
    if constexpr (W == 64) {
        acc = gather_u64<Checked>(v, p.ids, p.n);
    } else {
        const std::uint64_t low = p.n < 64 ? p.n : 64;
        acc = U{gather_u64<Checked>(v, p.ids, low)};
        if (p.n > 64) acc |= U{gather_u64<Checked>(v, p.ids + 64, p.n - 64)} << 64;
    }
    if (is_signed && p.n != 0 && p.n < W && ((acc >> (p.n - 1)) & 1u)) acc |= ~U{0} << p.n;
    return acc;
}

// The same into limbs, at least as many bits as the operand; each limb is
// gathered in a register (or-ing bits into memory would chain every bit on
// a store and a load).
template <bool Checked, class V, class Id>
inline void gather_limbs(const V& v, Pins<Id> p, limb::Limbs out, bool is_signed) {
    const std::uint64_t used = limb::count_for(p.n);
    for (std::uint64_t w = 0; w < used; ++w) {
        const std::uint64_t first = 64 * w;
        out[w] = gather_u64<Checked>(v, p.ids + first, p.n - first < 64 ? p.n - first : 64);
    }
    for (std::uint64_t w = used; w < out.size(); ++w) out[w] = 0;
    limb::extend(out, p.n, is_signed);
}

// B is always unsigned and read exactly: a 1 at bit 64 or above makes the
// amount larger than any width, which UINT64_MAX stands for. B may be far
// wider than the words it shifts, which take the native path.
template <bool Checked, class V, class Id>
inline std::uint64_t gather_amount(const V& v, Pins<Id> p) {
    charge_bits(p.n);
    const std::uint64_t low = p.n < 64 ? p.n : 64;
    std::uint64_t acc = 0;
    for (std::uint64_t i = 0; i < low; ++i) acc |= std::uint64_t{rd<Checked>(v, p.ids[i])} << i;
    std::uint8_t high = 0;
    for (std::uint64_t i = low; i < p.n; ++i) high |= rd<Checked>(v, p.ids[i]);
    return high ? ~std::uint64_t{0} : acc;
}

// Bits 0 .. n of word onto ids[0 .. n), n <= 64.
template <bool Checked, class V, class Id>
inline void write_u64(V& v, const Id* ids, std::uint64_t n, std::uint64_t word) {
    for (std::uint64_t i = 0; i < n; ++i) wr<Checked>(v, ids[i], static_cast<std::uint8_t>((word >> i) & 1u));
}

// Y bit i is bit i of r; bits beyond r are 0.
template <bool Checked, class U, class V, class Id>
inline void write_word(V& v, Pins<Id> y, U r) {
    constexpr unsigned W = kWordBits<U>;
    write_u64<Checked>(v, y.ids, y.n < 64 ? y.n : 64, static_cast<std::uint64_t>(r));
    if constexpr (W == 128) {
        if (y.n > 64) write_u64<Checked>(v, y.ids + 64, y.n < 128 ? y.n - 64 : 64, static_cast<std::uint64_t>(r >> 64));
    }
    for (std::uint64_t i = W; i < y.n; ++i) wr<Checked>(v, y.ids[i], 0);
}

template <bool Checked, class V, class Id>
inline void write_limbs(V& v, Pins<Id> y, limb::ConstLimbs r) {
    for (std::uint64_t w = 0; w < r.size() && 64 * w < y.n; ++w) {
        const std::uint64_t first = 64 * w;
        write_u64<Checked>(v, y.ids + first, y.n - first < 64 ? y.n - first : 64, r[w]);
    }
    for (std::uint64_t i = 64 * r.size(); i < y.n; ++i) wr<Checked>(v, y.ids[i], 0);
}

}  // namespace kelmora::kernel
