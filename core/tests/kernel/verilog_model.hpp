// A slow, independent model of the word-level cells as Yosys' cell library
// defines them (Verilog's width and sign rules), one bit at a time: ripple
// adders, shift-and-add products, restoring division. Tests compare the
// kernel's limb and word arithmetic with it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "kelmora/cell/cells.hpp"

namespace kelmora::test::model {

using Bits = std::vector<std::uint8_t>;  // least significant first

// x taken to w bits: extended by its own sign (is_signed) or by 0, or cut.
inline Bits resize(const Bits& x, std::size_t w, bool is_signed) {
    // Signed extension copies the top bit; an empty x or unsigned extension fills with 0. Example
    // {1,0,1} signed to 5 bits gives {1,0,1,1,1}, and to 2 bits {1,0}.
    const std::uint8_t fill = is_signed && !x.empty() ? x.back() : 0;
    Bits r(w, fill);
    std::copy_n(x.begin(), std::min(w, x.size()), r.begin());
    return r;
}

// Result has a's width, and b must be at least as long. The final carry is dropped, so the sum is
// modulo 2^n.
inline Bits add(const Bits& a, const Bits& b, std::uint8_t carry = 0) {
    Bits r(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        const int s = a[i] + b[i] + carry;
        r[i] = static_cast<std::uint8_t>(s & 1);
        carry = static_cast<std::uint8_t>(s >> 1);
    }
    return r;
}

inline Bits invert(Bits a) {
    for (auto& x : a) x ^= 1u;
    return a;
}

// Two's complement: a + ~b + 1. neg is 0 - a, so negating the most negative value gives itself.
inline Bits sub(const Bits& a, const Bits& b) { return add(a, invert(b), 1); }
inline Bits neg(const Bits& a) { return sub(Bits(a.size(), 0), a); }

// Shift-and-add, keeping only a.size() low bits: for each set bit i of b, a shifted up by i is
// added, and bits shifted past the top are lost.
inline Bits mul(const Bits& a, const Bits& b) {
    Bits r(a.size(), 0);
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (!b[i]) continue;
        Bits shifted(a.size(), 0);
        for (std::size_t j = i; j < a.size(); ++j) shifted[j] = a[j - i];
        r = add(r, shifted);
    }
    return r;
}

inline bool is_zero(const Bits& a) {
    return std::all_of(a.begin(), a.end(), [](auto x) { return x == 0; });
}

// Scans from the most significant bit; the first differing bit decides, and equal values give
// false. Both operands must have the same size.
inline bool less_unsigned(const Bits& a, const Bits& b) {
    for (std::size_t i = a.size(); i-- > 0;)
        if (a[i] != b[i]) return a[i] < b[i];
    return false;
}

// When the sign bits differ the one with sign 1 is smaller. With equal signs two's complement
// orders like unsigned.
inline bool less(const Bits& a, const Bits& b, bool is_signed) {
    if (is_signed && !a.empty() && a.back() != b.back()) return a.back() == 1;
    return less_unsigned(a, b);
}

struct DivMod {
    Bits q, r;
};

// Restoring division; a zero divisor gives 0 for both.
inline DivMod divide_unsigned(const Bits& a, const Bits& b) {
    // rem is one bit wider than a, so doubling a remainder smaller than the divisor never loses
    // its top bit. Example a=7, b=2 (3 bits): q=3, r=1.
    const std::size_t n = a.size();
    DivMod out{Bits(n, 0), Bits(n, 0)};
    if (is_zero(b)) return out;
    Bits rem(n + 1, 0);
    const Bits div = resize(b, n + 1, false);
    for (std::size_t i = n; i-- > 0;) {
        // Inserting at the front shifts up one place with a[i] as the new low bit; pop_back
        // restores the width n+1.
        rem.insert(rem.begin(), a[i]);  // rem = rem * 2 + a[i]
        rem.pop_back();
        if (!less_unsigned(rem, div)) {
            rem = sub(rem, div);
            out.q[i] = 1;
        }
    }
    out.r = resize(rem, n, false);
    return out;
}

// Divides magnitudes, negates the quotient when signs differ, and gives the remainder the
// dividend's sign. Example -7/2: q=-3, r=-1. The most negative value's magnitude comes out right
// read unsigned, since neg leaves it unchanged.
inline DivMod divide(const Bits& a, const Bits& b, bool is_signed) {
    if (!is_signed || a.empty()) return divide_unsigned(a, b);
    const bool na = a.back() == 1, nb = b.back() == 1;
    DivMod m = divide_unsigned(na ? neg(a) : a, nb ? neg(b) : b);
    if (na != nb) m.q = neg(m.q);
    if (na) m.r = neg(m.r);
    return m;
}

// Shift amounts as the cells read B: unsigned, exact, capped at `cap`.
inline std::size_t amount(const Bits& b, std::size_t cap) {
    // Accumulates from the most significant bit and returns cap as soon as the value reaches it,
    // so a wide B cannot overflow. Example B=5 {1,0,1} with cap 4: 1, 2, then 5, giving 4.
    std::size_t k = 0;
    for (std::size_t i = b.size(); i-- > 0;) {
        k = 2 * k + b[i];
        if (k >= cap) return cap;
    }
    return k;
}

// Zero fill; any k at or beyond the width gives all zeros.
inline Bits shift_left(const Bits& a, std::size_t k) {
    Bits r(a.size(), 0);
    for (std::size_t i = k; i < a.size(); ++i) r[i] = a[i - k];
    return r;
}

// Logical shift: zeros enter at the top.
inline Bits shift_right(const Bits& a, std::size_t k) {
    Bits r(a.size(), 0);
    for (std::size_t i = 0; i + k < a.size(); ++i) r[i] = a[i + k];
    return r;
}

inline std::uint8_t any(const Bits& a) { return is_zero(a) ? 0 : 1; }

// Y of one cell of the operand, shift, reduction and logic kinds.
inline Bits cell(std::uint8_t t, const Bits& a, const Bits& b, std::size_t ny, bool s) {
    const std::size_t na = a.size(), nb = b.size();
    // A one-bit truth value zero-filled to the result width ny.
    auto bit = [ny](bool v) { return resize(Bits{static_cast<std::uint8_t>(v)}, ny, false); };
    auto both = [&](std::size_t w) { return std::pair{resize(a, w, s), resize(b, w, s)}; };
    const std::size_t full = std::max({na, nb, ny});
    const std::size_t ops = std::max(na, nb);
    const std::size_t one = std::max(na, ny);
    switch (t) {
        case tag::Add: {
            auto [x, y] = both(full);
            return resize(add(x, y), ny, false);
        }
        case tag::Sub: {
            auto [x, y] = both(full);
            return resize(sub(x, y), ny, false);
        }
        case tag::Mul: {
            auto [x, y] = both(full);
            return resize(mul(x, y), ny, false);
        }
        case tag::Div: {
            auto [x, y] = both(full);
            return resize(divide(x, y, s).q, ny, false);
        }
        case tag::Mod: {
            auto [x, y] = both(full);
            return resize(divide(x, y, s).r, ny, false);
        }
        case tag::And:
        case tag::Or:
        case tag::Xor: {
            auto [x, y] = both(full);
            Bits r(full);
            for (std::size_t i = 0; i < full; ++i)
                r[i] = static_cast<std::uint8_t>(t == tag::And  ? (x[i] & y[i])
                                                 : t == tag::Or ? (x[i] | y[i])
                                                                : (x[i] ^ y[i]));
            return resize(r, ny, false);
        }
        case tag::Neg: return resize(neg(resize(a, one, s)), ny, false);
        case tag::Not: return resize(invert(resize(a, one, s)), ny, false);
        case tag::Pos: return resize(resize(a, one, s), ny, false);
        case tag::Eq: {
            auto [x, y] = both(ops);
            return bit(x == y);
        }
        case tag::Ne: {
            auto [x, y] = both(ops);
            return bit(x != y);
        }
        case tag::Lt: {
            auto [x, y] = both(ops);
            return bit(less(x, y, s));
        }
        case tag::Le: {
            auto [x, y] = both(ops);
            return bit(!less(y, x, s));
        }
        case tag::Gt: {
            auto [x, y] = both(ops);
            return bit(less(y, x, s));
        }
        case tag::Ge: {
            auto [x, y] = both(ops);
            return bit(!less(x, y, s));
        }
        case tag::Shl: return resize(shift_left(resize(a, one, s), amount(b, one)), ny, false);
        // A is extended by its sign to max(na, ny) first, so a signed A's extended sign bits move
        // down as ordinary bits while zeros enter at the top.
        case tag::Shr: return resize(shift_right(resize(a, one, s), amount(b, one)), ny, false);
        // An empty A has no zero bit and reduces to 1.
        case tag::ReduceAnd: return bit(std::all_of(a.begin(), a.end(), [](auto x) { return x == 1; }));
        case tag::ReduceOr: return bit(any(a));
        case tag::LogicNot: return bit(!any(a));
        case tag::LogicAnd: return bit(any(a) && any(b));
        case tag::LogicOr: return bit(any(a) || any(b));
        default: return {};
    }
}

// Operand values that find faults: zero, one, all ones, the sign bit alone
// or cleared, single bits at limb edges, sparse and dense random patterns.
inline Bits pattern(std::mt19937_64& rng, std::size_t n, unsigned kind) {
    // kind is taken modulo 9. Case 5 sets bit 0, 1, 64, 65, 128 or 129, clipped to n-1, around
    // 64-bit limb edges. Case 6 sets about one bit in eight, and case 7 randomizes only the low
    // four bits.
    Bits r(n, 0);
    if (n == 0) return r;
    switch (kind % 9) {
        case 0: break;
        case 1: r[0] = 1; break;
        case 2: std::fill(r.begin(), r.end(), 1); break;
        case 3: r[n - 1] = 1; break;
        case 4:
            std::fill(r.begin(), r.end(), 1);
            r[n - 1] = 0;
            break;
        case 5: r[std::min<std::size_t>(n - 1, 64 * (rng() % 3) + rng() % 2)] = 1; break;
        case 6:
            for (auto& x : r) x = (rng() % 8) == 0;
            break;
        case 7:
            for (std::size_t i = 0; i < std::min<std::size_t>(n, 4); ++i) r[i] = rng() & 1;
            break;
        default:
            for (auto& x : r) x = rng() & 1;
            break;
    }
    return r;
}

// Most significant bit first, for failure messages: {1,0,0} prints "001".
inline std::string msb_first(const Bits& x) {
    std::string s;
    for (std::size_t i = x.size(); i-- > 0;) s.push_back(static_cast<char>('0' + x[i]));
    return s;
}

}  // namespace kelmora::test::model
