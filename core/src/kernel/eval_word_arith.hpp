// Word-level kinds that compute on one 64- or 128-bit word: arithmetic,
// comparison, bitwise and shifts.
#pragma once

#include <cstdint>

#include "kelmora/cell/cells.hpp"
#include "kelmora/errors.hpp"
#include "net_view.hpp"
#include "word_operands.hpp"

namespace kelmora::kernel {

template <class U>
inline U word_divide(U a, U b, bool is_signed) {
    using S = typename SignedOf<U>::type;
    if (b == 0) throw InternalFailure("attempt to divide by zero");
    if (!is_signed) return a / b;
    const U min = U{1} << (kWordBits<U> - 1);
    if (a == min && b == ~U{0}) return min;  // wraps; the native division would trap
    return static_cast<U>(static_cast<S>(a) / static_cast<S>(b));
}

template <class U>
inline U word_remainder(U a, U b, bool is_signed) {
    using S = typename SignedOf<U>::type;
    if (b == 0) throw InternalFailure("attempt to calculate the remainder with a divisor of zero");
    if (!is_signed) return a % b;
    const U min = U{1} << (kWordBits<U> - 1);
    if (a == min && b == ~U{0}) throw InternalFailure("attempt to calculate the remainder with overflow");
    return static_cast<U>(static_cast<S>(a) % static_cast<S>(b));
}

template <class U>
inline U word_less(U a, U b, bool is_signed) {
    using S = typename SignedOf<U>::type;
    return is_signed ? U{static_cast<S>(a) < static_cast<S>(b)} : U{a < b};
}

// Every operand bit is gathered before the first Y bit is written: Y may
// share nets with A or B.
template <bool Checked, class U, class V, class Id>
inline void eval_word_path(const SimCell& c, const Id* pool, V& v) {
    constexpr unsigned W = kWordBits<U>;
    const bool sg = c.is_signed != 0;
    const Pins<Id> y = pins_of(c, pool, slot::Y);
    const U a = gather_word<Checked, U>(v, pins_of(c, pool, slot::A), sg);
    U r = 0;
    switch (c.tag) {
        case tag::Neg: r = U{0} - a; break;
        case tag::Shl:
        case tag::Shr: {
            const unsigned k = gather_amount<Checked>(v, pins_of(c, pool, slot::B)) & (W - 1);
            if (c.tag == tag::Shl)
                r = a << k;
            else if (sg)
                r = static_cast<U>(static_cast<typename SignedOf<U>::type>(a) >> k);
            else
                r = a >> k;
            break;
        }
        default: {
            const U b = gather_word<Checked, U>(v, pins_of(c, pool, slot::B), sg);
            switch (c.tag) {
                case tag::Add: r = a + b; break;
                case tag::Sub: r = a - b; break;
                case tag::Mul: r = a * b; break;
                case tag::Div: r = word_divide(a, b, sg); break;
                case tag::Mod: r = word_remainder(a, b, sg); break;
                case tag::Eq: r = U{a == b}; break;
                case tag::Ne: r = U{a != b}; break;
                case tag::Lt: r = word_less(a, b, sg); break;
                case tag::Le: r = word_less(b, a, sg) ^ 1u; break;
                case tag::Gt: r = word_less(b, a, sg); break;
                case tag::Ge: r = word_less(a, b, sg) ^ 1u; break;
                case tag::And: r = a & b; break;
                case tag::Or: r = a | b; break;
                case tag::Xor: r = a ^ b; break;
                default: break;
            }
        }
    }
    write_word<Checked, U>(v, y, r, sg);
}

// The path is chosen by the width of Y alone.
template <bool Checked, class V, class Id>
inline void eval_word(const SimCell& c, const Id* pool, V& v) {
    if (c.w.list[slot::Y].size > 64)
        eval_word_path<Checked, u128>(c, pool, v);
    else
        eval_word_path<Checked, std::uint64_t>(c, pool, v);
}

}  // namespace kelmora::kernel
