// Two's-complement arithmetic on numbers of any width, held as spans of
// 64-bit limbs, least significant first: the multi-word path of the
// word-level kinds. A span of n limbs holds a number modulo 2^(64n); unless
// a function says otherwise its operands and result have the same length.
// Nothing here allocates; callers hand in the work space. mul and divide
// charge their work to the run's pacer (work_pacer.hpp) and so may throw
// its Interrupted, leaving r, q and rem undefined.
#pragma once

#include <cstdint>
#include <span>

namespace kelmora::kernel::limb {

using Limbs = std::span<std::uint64_t>;
using ConstLimbs = std::span<const std::uint64_t>;

// Limbs holding `bits` bits.
constexpr std::uint64_t count_for(std::uint64_t bits) { return bits / 64 + (bits % 64 != 0 ? 1 : 0); }

// Replaces the bits at and above `bits` with copies of bit bits-1 (signed,
// bits > 0) or with 0: sign or zero extension of a bits-wide value, or its
// truncation to `bits` bits when unsigned.
void extend(Limbs x, std::uint64_t bits, bool is_signed);

bool is_zero(ConstLimbs x);
bool is_negative(ConstLimbs x);  // the top bit; false for an empty span

// r may be a or b.
void add(Limbs r, ConstLimbs a, ConstLimbs b);
void sub(Limbs r, ConstLimbs a, ConstLimbs b);
void negate(Limbs r, ConstLimbs a);
void bit_and(Limbs r, ConstLimbs a, ConstLimbs b);
void bit_or(Limbs r, ConstLimbs a, ConstLimbs b);
void bit_xor(Limbs r, ConstLimbs a, ConstLimbs b);
void bit_not(Limbs r, ConstLimbs a);

// The low limbs of a * b; r must not overlap a or b.
void mul(Limbs r, ConstLimbs a, ConstLimbs b);

// Work space of divide for n-limb operands.
constexpr std::uint64_t divide_work(std::uint64_t n) { return 4 * n + 1; }

// Quotient (rounded toward zero) and remainder (the sign of a, or 0) of
// a / b, as unsigned or as two's-complement numbers; a divisor of 0 gives 0
// for both, and the signed -2^(64n-1) / -1 wraps to -2^(64n-1) with
// remainder 0. q and rem must not overlap a, b, work or each other.
void divide(Limbs q, Limbs rem, ConstLimbs a, ConstLimbs b, bool is_signed, Limbs work);

bool equal(ConstLimbs a, ConstLimbs b);
bool less(ConstLimbs a, ConstLimbs b, bool is_signed);

// Shifts by k places, filling with 0; k at or beyond the width gives 0.
// r may be a.
void shift_left(Limbs r, ConstLimbs a, std::uint64_t k);
void shift_right(Limbs r, ConstLimbs a, std::uint64_t k);

}  // namespace kelmora::kernel::limb
