// Word-level kinds that work bit by bit at any width: $not/$pos, the
// reductions and logic kinds, and the multiplexers.
#pragma once

#include <cstdint>

#include "kelmora/cell/cells.hpp"
#include "kelmora/errors.hpp"
#include "net_view.hpp"
#include "word_operands.hpp"
#include "work_pacer.hpp"

namespace kelmora::kernel {

// Reads of ids already known to be valid have no effect, so the checked path
// verifies a whole list up front and then reads only the bits it uses.
template <bool Checked, class V, class Id>
inline void check_list(const V& v, Pins<Id> p) {
    if constexpr (Checked)
        for (std::uint64_t i = 0; i < p.n; ++i) check_id<true>(v, p.ids[i]);
}

// Bytes of scratch for operand bits; the same space serves the limbs of the
// multi-word path (unsigned char may alias it).
inline std::uint8_t* scratch_bytes(std::uint64_t* scratch) { return reinterpret_cast<std::uint8_t*>(scratch); }

// scratch holds at least as many bytes as the widest Y of the design.
template <bool Checked, class V, class Id>
inline void eval_not_pos(const SimCell& c, const Id* pool, V& v, std::uint64_t* scratch) {
    std::uint8_t* bits = scratch_bytes(scratch);
    const Pins<Id> a = pins_of(c, pool, slot::A);
    const Pins<Id> y = pins_of(c, pool, slot::Y);
    charge_bits(a.n + y.n);
    check_list<Checked>(v, a);
    const std::uint64_t kept = a.n < y.n ? a.n : y.n;
    for (std::uint64_t j = 0; j < kept; ++j) bits[j] = v.values[a.ids[j]];
    const std::uint8_t fill = (c.is_signed && a.n != 0) ? v.values[a.ids[a.n - 1]] : 0;
    const std::uint8_t flip = c.tag == tag::Not ? 1 : 0;
    for (std::uint64_t j = 0; j < y.n; ++j)
        wr<Checked>(v, y.ids[j], static_cast<std::uint8_t>((j < kept ? bits[j] : fill) ^ flip));
}

template <bool Checked, class V, class Id>
inline std::uint8_t or_of(const V& v, Pins<Id> p) {
    std::uint8_t acc = 0;
    for (std::uint64_t i = 0; i < p.n; ++i) acc |= rd<Checked>(v, p.ids[i]);
    return acc;
}

template <bool Checked, class V, class Id>
inline std::uint8_t and_of(const V& v, Pins<Id> p) {
    std::uint8_t acc = 1;
    for (std::uint64_t i = 0; i < p.n; ++i) acc &= rd<Checked>(v, p.ids[i]);
    return acc;
}

// The one-bit result lands in Y[0], zero-extended to |Y|. This and the
// selectors are out of line: inlined into the evaluation switch, they made
// every single-bit gate of the reference pass pay register moves on entry.
template <bool Checked, class V, class Id>
[[gnu::noinline]] void eval_reduce(const SimCell& c, const Id* pool, V& v) {
    const Pins<Id> a = pins_of(c, pool, slot::A);
    charge_bits(a.n + c.w.list[slot::B].size);
    std::uint8_t y = 0;
    switch (c.tag) {
        case tag::ReduceAnd: y = and_of<Checked>(v, a); break;
        case tag::ReduceOr: y = or_of<Checked>(v, a); break;
        case tag::LogicNot: y = static_cast<std::uint8_t>(or_of<Checked>(v, a) ^ 1u); break;
        default: {
            const std::uint8_t oa = or_of<Checked>(v, a);
            const std::uint8_t ob = or_of<Checked>(v, pins_of(c, pool, slot::B));
            y = static_cast<std::uint8_t>(c.tag == tag::LogicAnd ? (oa & ob) : (oa | ob));
        }
    }
    write_word<Checked, std::uint64_t>(v, pins_of(c, pool, slot::Y), std::uint64_t{y});
}

template <bool Checked, class V, class Id>
inline void eval_mux(const SimCell& c, const Id* pool, V& v) {
    const Pins<Id> src = pins_of(c, pool, rd<Checked>(v, c.w.net[slot::MUX_S]) ? slot::B : slot::A);
    const Pins<Id> y = pins_of(c, pool, slot::Y);
    charge_bits(y.n);
    copy_bits<Checked>(v, src.ids, src.n, y.ids, y.n);
}

// Writes slice `index` (|Y| bits from index * |Y|) of src onto y, as far as
// src reaches; nothing when the slice starts beyond src.
template <bool Checked, class V, class Id>
inline void write_slice(V& v, Pins<Id> src, std::uint64_t index, Pins<Id> y, std::uint8_t* bits) {
    const u128 off = u128{index} * y.n;
    if (off >= src.n) return;
    const auto start = static_cast<std::uint64_t>(off);
    const std::uint64_t n = y.n < src.n - start ? y.n : src.n - start;
    for (std::uint64_t j = 0; j < n; ++j) bits[j] = v.values[src.ids[start + j]];
    for (std::uint64_t j = 0; j < n; ++j) wr<Checked>(v, y.ids[j], bits[j]);
}

// S is the slice number, exactly: a 1 at bit 64 or above selects beyond
// any A.
template <bool Checked, class V, class Id>
[[gnu::noinline]] void eval_bmux(const SimCell& c, const Id* pool, V& v, std::uint64_t* scratch) {
    const Pins<Id> a = pins_of(c, pool, slot::A);
    charge_bits((Checked ? a.n : 0) + c.w.list[slot::Y].size);  // S in gather_amount
    const std::uint64_t s = gather_amount<Checked>(v, pins_of(c, pool, slot::S));
    check_list<Checked>(v, a);
    write_slice<Checked>(v, a, s, pins_of(c, pool, slot::Y), scratch_bytes(scratch));
}

// The highest set bit of all of S selects its slice of B; A when none is
// set. (Yosys leaves several set bits undefined.)
template <bool Checked, class V, class Id>
[[gnu::noinline]] void eval_pmux(const SimCell& c, const Id* pool, V& v, std::uint64_t* scratch) {
    const Pins<Id> s = pins_of(c, pool, slot::S);
    charge_bits(s.n + (Checked ? c.w.list[slot::B].size : 0) + c.w.list[slot::Y].size);
    check_list<Checked>(v, s);
    std::uint64_t k = s.n;
    while (k > 0 && !v.values[s.ids[k - 1]]) --k;
    const Pins<Id> y = pins_of(c, pool, slot::Y);
    const Pins<Id> src = pins_of(c, pool, k == 0 ? slot::A : slot::B);
    check_list<Checked>(v, src);
    write_slice<Checked>(v, src, k == 0 ? 0 : k - 1, y, scratch_bytes(scratch));
}

}  // namespace kelmora::kernel
