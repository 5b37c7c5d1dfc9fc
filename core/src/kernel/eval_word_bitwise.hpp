// Word-level kinds that work bit by bit at any width: $not/$pos, the
// reductions and logic kinds, and the multiplexers.
#pragma once

#include <cstdint>

#include "kelmora/cell/cells.hpp"
#include "kelmora/errors.hpp"
#include "net_view.hpp"
#include "word_operands.hpp"

namespace kelmora::kernel {

// Reads of ids already known to be valid have no effect, so the checked path
// verifies a whole list up front and then reads only the bits it uses.
template <bool Checked, class V, class Id>
inline void check_list(const V& v, Pins<Id> p) {
    if constexpr (Checked)
        for (std::uint64_t i = 0; i < p.n; ++i) check_id<true>(v, p.ids[i]);
}

// scratch holds at least as many bytes as the widest Y of the design.
template <bool Checked, class V, class Id>
inline void eval_not_pos(const SimCell& c, const Id* pool, V& v, std::uint8_t* scratch) {
    const Pins<Id> a = pins_of(c, pool, slot::A);
    const Pins<Id> y = pins_of(c, pool, slot::Y);
    check_list<Checked>(v, a);
    const std::uint64_t kept = a.n < y.n ? a.n : y.n;
    for (std::uint64_t j = 0; j < kept; ++j) scratch[j] = v.values[a.ids[j]];
    const std::uint8_t fill = (c.is_signed && a.n != 0) ? v.values[a.ids[a.n - 1]] : 0;
    const std::uint8_t flip = c.tag == tag::Not ? 1 : 0;
    for (std::uint64_t j = 0; j < y.n; ++j)
        wr<Checked>(v, y.ids[j], static_cast<std::uint8_t>((j < kept ? scratch[j] : fill) ^ flip));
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

// Only Y[0] is written; an empty Y fails after the inputs are read.
template <bool Checked, class V, class Id>
inline void eval_reduce(const SimCell& c, const Id* pool, V& v) {
    const Pins<Id> a = pins_of(c, pool, slot::A);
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
    const Pins<Id> out = pins_of(c, pool, slot::Y);
    if (out.n == 0) fail_index(0, 0);
    wr<Checked>(v, out.ids[0], y);
}

template <bool Checked, class V, class Id>
inline void eval_mux(const SimCell& c, const Id* pool, V& v) {
    const Pins<Id> src = pins_of(c, pool, rd<Checked>(v, c.w.net[slot::MUX_S]) ? slot::B : slot::A);
    const Pins<Id> y = pins_of(c, pool, slot::Y);
    copy_bits<Checked>(v, src.ids, src.n, y.ids, y.n);
}

// Writes the slice of src starting at off onto y, as far as src reaches;
// nothing when the slice's end overflows 64 bits.
template <bool Checked, class V, class Id>
inline void write_slice(V& v, Pins<Id> src, std::uint64_t off, Pins<Id> y, std::uint8_t* scratch) {
    if (off + y.n < off) return;
    std::uint64_t n = 0;
    while (n < y.n && off + n < src.n) {
        scratch[n] = v.values[src.ids[off + n]];
        ++n;
    }
    for (std::uint64_t j = 0; j < n; ++j) wr<Checked>(v, y.ids[j], scratch[j]);
}

template <bool Checked, class V, class Id>
inline void eval_bmux(const SimCell& c, const Id* pool, V& v, std::uint8_t* scratch) {
    const std::uint64_t s = gather_selector<Checked>(v, pins_of(c, pool, slot::S));
    const Pins<Id> a = pins_of(c, pool, slot::A);
    check_list<Checked>(v, a);
    const Pins<Id> y = pins_of(c, pool, slot::Y);
    write_slice<Checked>(v, a, s * y.n, y, scratch);
}

// The highest set select bit wins; A only when no select bit is set.
template <bool Checked, class V, class Id>
inline void eval_pmux(const SimCell& c, const Id* pool, V& v, std::uint8_t* scratch) {
    const std::uint64_t s = gather_selector<Checked>(v, pins_of(c, pool, slot::S));
    const Pins<Id> y = pins_of(c, pool, slot::Y);
    if (s == 0) {
        const Pins<Id> a = pins_of(c, pool, slot::A);
        check_list<Checked>(v, a);
        write_slice<Checked>(v, a, 0, y, scratch);
        return;
    }
    const Pins<Id> b = pins_of(c, pool, slot::B);
    check_list<Checked>(v, b);
    const auto k = static_cast<std::uint64_t>(63 - __builtin_clzll(s));
    write_slice<Checked>(v, b, k * y.n, y, scratch);
}

}  // namespace kelmora::kernel
