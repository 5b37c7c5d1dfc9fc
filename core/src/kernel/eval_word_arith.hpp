// Word-level kinds that compute on numbers: arithmetic, comparison, bitwise
// and shifts. Each cell computes at the width Verilog gives its expression
// (its context width): operands extended by their own signedness to it, the
// result cut to |Y|. Cells whose context fits 64 or 128 bits compute on one
// native word; wider ones on limbs in the design's scratch space.
#pragma once

#include <algorithm>
#include <cstdint>

#include "kelmora/cell/cells.hpp"
#include "limb_arith.hpp"
#include "net_view.hpp"
#include "word_operands.hpp"
#include "work_pacer.hpp"

namespace kelmora::kernel {

inline bool is_comparison(std::uint8_t t) {
    return t == tag::Eq || t == tag::Ne || t == tag::Lt || t == tag::Le || t == tag::Gt || t == tag::Ge;
}

// Comparisons extend their operands to the wider of the two; shifts (and
// $neg, which has no B) extend A to max(|A|, |Y|), B being an amount; the
// others take all three widths.
inline std::uint64_t context_bits(const SimCell& c) {
    const std::uint64_t a = c.w.list[slot::A].size, b = c.w.list[slot::B].size, y = c.w.list[slot::Y].size;
    if (is_comparison(c.tag)) return std::max(a, b);
    if (c.tag == tag::Shl || c.tag == tag::Shr) return std::max(a, y);
    return std::max({a, b, y});
}

// Limbs of scratch the multi-word path needs for a context of `bits`: A, B,
// the result, a second result and the division's work space.
inline std::uint64_t word_scratch_limbs(std::uint64_t bits) {
    const std::uint64_t n = limb::count_for(bits);
    return 4 * n + limb::divide_work(n);
}

// A divisor of 0 gives 0 (the quotient and the remainder), as in Verilator;
// the signed -2^(W-1) / -1 wraps to itself with remainder 0.
template <class U>
inline U word_divide(U a, U b, bool is_signed) {
    using S = typename SignedOf<U>::type;
    if (b == 0) return 0;
    if (!is_signed) return a / b;
    const U min = U{1} << (kWordBits<U> - 1);
    if (a == min && b == ~U{0}) return min;  // the native division would trap
    return static_cast<U>(static_cast<S>(a) / static_cast<S>(b));
}

template <class U>
inline U word_remainder(U a, U b, bool is_signed) {
    using S = typename SignedOf<U>::type;
    if (b == 0) return 0;
    if (!is_signed) return a % b;
    if (b == ~U{0}) return 0;  // also -2^(W-1) % -1, which would trap
    return static_cast<U>(static_cast<S>(a) % static_cast<S>(b));
}

template <class U>
inline U word_less(U a, U b, bool is_signed) {
    using S = typename SignedOf<U>::type;
    return is_signed ? U{static_cast<S>(a) < static_cast<S>(b)} : U{a < b};
}

inline constexpr std::uint64_t kBitLimbs[2] = {0, 1};

// The native path: every operand and the context fit the word U. Every
// operand bit is gathered before the first Y bit is written, since Y may
// share nets with A or B.
template <bool Checked, class U, class V, class Id>
inline void eval_word_native(const SimCell& c, const Id* pool, V& v, std::uint64_t context) {
    constexpr unsigned W = kWordBits<U>;
    const bool sg = c.is_signed != 0;
    const U a = gather_word<Checked, U>(v, pins_of(c, pool, slot::A), sg);
    U r = 0;
    switch (c.tag) {
        case tag::Neg: r = U{0} - a; break;
        case tag::Shl:
        case tag::Shr: {
            const std::uint64_t k = gather_amount<Checked>(v, pins_of(c, pool, slot::B));
            if (k >= W) break;
            if (c.tag == tag::Shl) {
                r = a << k;
            } else {
                // A logical shift of A extended to the context, not beyond it.
                const U e = context < W ? a & ((U{1} << context) - 1) : a;
                r = e >> k;
            }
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
    write_word<Checked, U>(v, pins_of(c, pool, slot::Y), r);
}

// The multi-word path, on word_scratch_limbs(context) limbs of scratch.
template <bool Checked, class V, class Id>
[[gnu::noinline]] void eval_word_limbs(const SimCell& c, const Id* pool, V& v, std::uint64_t context,
                                       std::uint64_t* scratch) {
    using namespace limb;
    const bool sg = c.is_signed != 0;
    const std::uint64_t n = count_for(context);
    const Limbs a(scratch, n), b(scratch + n, n), r(scratch + 2 * n, n), r2(scratch + 3 * n, n),
        work(scratch + 4 * n, divide_work(n));
    // Products and quotients charge n^2 up front as well as in their loops,
    // so that many medium ones (a few microseconds each) reach the hook too.
    const std::uint64_t pins = c.w.list[slot::A].size + c.w.list[slot::B].size + c.w.list[slot::Y].size;
    const bool quadratic = c.tag == tag::Mul || c.tag == tag::Div || c.tag == tag::Mod;
    charge_bits(quadratic ? pins + n * n : pins);
    gather_limbs<Checked>(v, pins_of(c, pool, slot::A), a, sg);
    switch (c.tag) {
        case tag::Neg: negate(r, a); break;
        case tag::Shl:
        case tag::Shr: {
            const std::uint64_t k = gather_amount<Checked>(v, pins_of(c, pool, slot::B));
            if (c.tag == tag::Shl) {
                shift_left(r, a, k);
            } else {
                extend(a, context, false);
                shift_right(r, a, k);
            }
            break;
        }
        default: {
            gather_limbs<Checked>(v, pins_of(c, pool, slot::B), b, sg);
            if (is_comparison(c.tag)) {
                bool y = false;
                switch (c.tag) {
                    case tag::Eq: y = equal(a, b); break;
                    case tag::Ne: y = !equal(a, b); break;
                    case tag::Lt: y = less(a, b, sg); break;
                    case tag::Le: y = !less(b, a, sg); break;
                    case tag::Gt: y = less(b, a, sg); break;
                    default: y = !less(a, b, sg); break;
                }
                write_limbs<Checked>(v, pins_of(c, pool, slot::Y), ConstLimbs(&kBitLimbs[y ? 1 : 0], 1));
                return;
            }
            switch (c.tag) {
                case tag::Add: add(r, a, b); break;
                case tag::Sub: sub(r, a, b); break;
                case tag::Mul: mul(r, a, b); break;
                case tag::Div: divide(r, r2, a, b, sg, work); break;
                case tag::Mod: divide(r2, r, a, b, sg, work); break;
                case tag::And: bit_and(r, a, b); break;
                case tag::Or: bit_or(r, a, b); break;
                default: bit_xor(r, a, b); break;
            }
        }
    }
    write_limbs<Checked>(v, pins_of(c, pool, slot::Y), r);
}

// scratch holds at least word_scratch_limbs(context_bits(c)) limbs when the
// context is wider than 128 bits. Out of line, so that the evaluation
// switch stays small for the single-bit cells.
template <bool Checked, class V, class Id>
[[gnu::noinline]] void eval_word(const SimCell& c, const Id* pool, V& v, std::uint64_t* scratch) {
    const std::uint64_t context = context_bits(c);
    if (context <= 64)
        eval_word_native<Checked, std::uint64_t>(c, pool, v, context);
    else if (context <= 128)
        eval_word_native<Checked, u128>(c, pool, v, context);
    else
        eval_word_limbs<Checked>(c, pool, v, context, scratch);
}

}  // namespace kelmora::kernel
