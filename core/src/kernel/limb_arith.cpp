/*
 * Implements the limb operations: carry and borrow chains for add, sub and negate, schoolbook
 * multiplication cut to the result's length, and long division with a fast path for a one-limb
 * divisor. Signed division works on magnitudes held in the caller's work space and fixes the signs
 * afterwards. The quadratic loops of mul and divide_unsigned report their work through a Meter,
 * which batches charges to the pacer so that a long product or quotient can still be interrupted.
 */
#include "limb_arith.hpp"

#include <algorithm>

#include "work_pacer.hpp"

namespace kelmora::kernel::limb {

namespace {

// Holds a full 64x64-bit product or a two-limb numerator; __extension__ keeps pedantic builds from
// warning about the GNU type.
__extension__ typedef unsigned __int128 u128;

constexpr std::uint64_t kOnes = ~std::uint64_t{0};

// Limb operations the quadratic loops do between two charges: rare enough to
// cost nothing, often enough that one product of huge words stays
// interruptible.
constexpr std::uint64_t kChargeEvery = 1 << 16;

// Charges a loop's work in chunks of kChargeEvery.
class Meter {
public:
    // Ops accumulate until they reach kChargeEvery, then the whole sum is charged at once and the
    // count restarts; ops still below the threshold when a loop ends are not charged.
    void add(std::uint64_t ops) {
        unpaid_ += ops;
        if (unpaid_ >= kChargeEvery) [[unlikely]] {
            charge_work(unpaid_);
            unpaid_ = 0;
        }
    }

private:
    std::uint64_t unpaid_ = 0;
};

// Limbs up to the highest that is not 0.
std::uint64_t significant(ConstLimbs x) {
    // For example {5, 0, 0} gives 1 and an all-zero span gives 0.
    std::uint64_t n = x.size();
    while (n > 0 && x[n - 1] == 0) --n;
    return n;
}

void copy(Limbs r, ConstLimbs a) { std::copy(a.begin(), a.end(), r.begin()); }

void fill(Limbs r, std::uint64_t v) { std::fill(r.begin(), r.end(), v); }

// (hi * 2^64 + lo) / d and its remainder, for hi < d: one divq on x86-64,
// where the compiler would call the general 128-bit division twice.
inline std::uint64_t div_step(std::uint64_t hi, std::uint64_t lo, std::uint64_t d, std::uint64_t& rem) {
#if defined(__x86_64__)
    std::uint64_t q;
    // divq divides rdx:rax by d, leaving the quotient in rax and the remainder in rdx; it traps
    // when the quotient exceeds 64 bits, hence the hi < d precondition.
    __asm__("divq %4" : "=a"(q), "=d"(rem) : "a"(lo), "d"(hi), "rm"(d) : "cc");
    return q;
#else
    const u128 num = (u128{hi} << 64) | lo;
    rem = static_cast<std::uint64_t>(num % d);
    return static_cast<std::uint64_t>(num / d);
#endif
}

// Unsigned division of n-limb numbers, Knuth's algorithm D on 64-bit digits.
void divide_unsigned(Limbs q, Limbs rem, ConstLimbs a, ConstLimbs b, Limbs work) {
    const std::uint64_t n = a.size();
    fill(q, 0);
    fill(rem, 0);
    const std::uint64_t nb = significant(b);
    const std::uint64_t na = significant(a);
    // A zero divisor leaves q and rem at 0.
    if (nb == 0) return;
    // a below b: quotient 0, remainder a itself.
    if (na < nb) {
        copy(rem, a);
        return;
    }
    // Short division from the top limb; r stays below d, so div_step's precondition holds. For a =
    // {0, 1} (2^64) and d = 3: j = 1 gives q[1] = 0, r = 1; j = 0 gives q[0] =
    // 6148914691236517205, r = 1.
    if (nb == 1) {
        const std::uint64_t d = b[0];
        std::uint64_t r = 0;
        for (std::uint64_t j = na; j-- > 0;) q[j] = div_step(r, a[j], d, r);
        rem[0] = r;
        return;
    }
    // Normalize: shift both so that the divisor's top limb has its top bit set.
    const int s = __builtin_clzll(b[nb - 1]);
    // un takes na + 1 limbs and vn nb limbs, at most 2n + 1 in all, which is what divide leaves
    // after its two n-limb magnitudes (divide_work is 4n + 1).
    std::uint64_t* un = work.data();  // na + 1 limbs
    std::uint64_t* vn = un + na + 1;  // nb limbs
    // s == 0 is tested apart because shifting a 64-bit value by 64 is undefined.
    auto shifted = [s](std::uint64_t hi, std::uint64_t lo) { return s == 0 ? hi : (hi << s) | (lo >> (64 - s)); };
    for (std::uint64_t i = nb - 1; i > 0; --i) vn[i] = shifted(b[i], b[i - 1]);
    vn[0] = b[0] << s;
    // un[na] receives the bits shifted out of a's top limb.
    un[na] = s == 0 ? 0 : a[na - 1] >> (64 - s);
    for (std::uint64_t i = na - 1; i > 0; --i) un[i] = shifted(a[i], a[i - 1]);
    un[0] = a[0] << s;

    const std::uint64_t top = vn[nb - 1];
    const std::uint64_t next = vn[nb - 2];
    Meter meter;
    // j runs from na - nb down to 0, one quotient limb per step.
    for (std::uint64_t j = na - nb + 1; j-- > 0;) {
        meter.add(nb);
        // The top digit is at most the divisor's; when equal, the estimate
        // 2^64 is made smaller by the loop below.
        u128 qhat, rhat;
        // div_step is used only when the top digit is below the divisor's top limb; otherwise the
        // 128-bit division gives an estimate that may reach 2^64.
        if (un[j + nb] < top) {
            std::uint64_t r = 0;
            qhat = div_step(un[j + nb], un[j + nb - 1], top, r);
            rhat = r;
        } else {
            const u128 num = (u128{un[j + nb]} << 64) | un[j + nb - 1];
            qhat = num / top;
            rhat = num % top;
        }
        // Lowers the estimate while it overflows a limb or the next divisor limb shows it too
        // large; once rhat reaches 2^64 the test can no longer hold, so the loop stops.
        while ((qhat >> 64) != 0 || qhat * next > ((rhat << 64) | un[j + nb - 2])) {
            --qhat;
            rhat += top;
            if ((rhat >> 64) != 0) break;
        }
        // un[j .. j+nb] -= qhat * vn
        std::uint64_t borrow = 0;
        std::uint64_t carry = 0;
        // Multiply and subtract in one sweep: carry holds the product's high limb, borrow the
        // subtraction's, and the two are kept apart.
        for (std::uint64_t i = 0; i < nb; ++i) {
            const u128 p = qhat * vn[i] + carry;
            carry = static_cast<std::uint64_t>(p >> 64);
            const auto lo = static_cast<std::uint64_t>(p);
            const std::uint64_t x = un[i + j];
            const std::uint64_t d = x - lo;
            const std::uint64_t out = d - borrow;
            borrow = static_cast<std::uint64_t>(x < lo) + static_cast<std::uint64_t>(d < borrow);
            un[i + j] = out;
        }
        const std::uint64_t x = un[j + nb];
        const std::uint64_t d = x - carry;
        const bool negative = x < carry || d < borrow;
        un[j + nb] = d - borrow;
        // The carry out of this addition cancels the earlier underflow of un[j + nb], which wraps
        // back.
        if (negative) {  // qhat was one too large: add the divisor back
            --qhat;
            std::uint64_t c = 0;
            for (std::uint64_t i = 0; i < nb; ++i) {
                const u128 t = u128{un[i + j]} + vn[i] + c;
                un[i + j] = static_cast<std::uint64_t>(t);
                c = static_cast<std::uint64_t>(t >> 64);
            }
            un[j + nb] += c;
        }
        if (j < n) q[j] = static_cast<std::uint64_t>(qhat);
    }
    // Undoes the normalization: the remainder is un[0 .. nb) shifted right by s, drawing bits from
    // un[i + 1], which exists because na >= nb.
    for (std::uint64_t i = 0; i < nb; ++i) rem[i] = s == 0 ? un[i] : (un[i] >> s) | (un[i + 1] << (64 - s));
}

}  // namespace

// For bits = 70 and n = 2: w = 1 and b = 6; signed with bit 69 set, x[1] keeps its low 6 bits and
// its upper 58 become ones. bits at or beyond 64n leaves x unchanged.
void extend(Limbs x, std::uint64_t bits, bool is_signed) {
    const std::uint64_t n = x.size();
    if (bits >= 64 * n) return;
    const std::uint64_t w = bits / 64;
    const unsigned b = bits % 64;
    const bool neg = is_signed && bits > 0 && ((x[(bits - 1) / 64] >> ((bits - 1) % 64)) & 1u);
    const std::uint64_t f = neg ? kOnes : 0;
    std::uint64_t start = w;
    if (b != 0) {
        const std::uint64_t keep = (std::uint64_t{1} << b) - 1;
        x[w] = (x[w] & keep) | (f & ~keep);
        start = w + 1;
    }
    for (std::uint64_t i = start; i < n; ++i) x[i] = f;
}

bool is_zero(ConstLimbs x) { return significant(x) == 0; }

bool is_negative(ConstLimbs x) { return !x.empty() && (x.back() >> 63) != 0; }

// Each limb of a and b is read before r[i] is written, so r may alias them; the carry out of the
// top limb is dropped (modulo 2^(64n)).
void add(Limbs r, ConstLimbs a, ConstLimbs b) {
    std::uint64_t c = 0;
    for (std::uint64_t i = 0; i < r.size(); ++i) {
        const u128 t = u128{a[i]} + b[i] + c;
        r[i] = static_cast<std::uint64_t>(t);
        c = static_cast<std::uint64_t>(t >> 64);
    }
}

void sub(Limbs r, ConstLimbs a, ConstLimbs b) {
    std::uint64_t borrow = 0;
    for (std::uint64_t i = 0; i < r.size(); ++i) {
        const std::uint64_t x = a[i], y = b[i];
        const std::uint64_t d = x - y;
        r[i] = d - borrow;
        borrow = static_cast<std::uint64_t>(x < y) | static_cast<std::uint64_t>(d < borrow);
    }
}

// Computes 0 - a limb by limb; the borrow is set from the first non-zero limb on. For {0, 1}: r =
// {0, 2^64 - 1}.
void negate(Limbs r, ConstLimbs a) {
    std::uint64_t borrow = 0;
    for (std::uint64_t i = 0; i < r.size(); ++i) {
        const std::uint64_t x = a[i];
        r[i] = 0 - x - borrow;
        borrow = static_cast<std::uint64_t>(x != 0) | borrow;
    }
}

void bit_and(Limbs r, ConstLimbs a, ConstLimbs b) {
    for (std::uint64_t i = 0; i < r.size(); ++i) r[i] = a[i] & b[i];
}

void bit_or(Limbs r, ConstLimbs a, ConstLimbs b) {
    for (std::uint64_t i = 0; i < r.size(); ++i) r[i] = a[i] | b[i];
}

void bit_xor(Limbs r, ConstLimbs a, ConstLimbs b) {
    for (std::uint64_t i = 0; i < r.size(); ++i) r[i] = a[i] ^ b[i];
}

void bit_not(Limbs r, ConstLimbs a) {
    for (std::uint64_t i = 0; i < r.size(); ++i) r[i] = ~a[i];
}

void mul(Limbs r, ConstLimbs a, ConstLimbs b) {
    const std::uint64_t n = r.size();
    fill(r, 0);
    // Limbs of a and b at or above n never reach r; nor do zero limbs.
    const std::uint64_t na = significant(a.first(std::min<std::uint64_t>(a.size(), n)));
    const std::uint64_t nb = significant(b.first(std::min<std::uint64_t>(b.size(), n)));
    Meter meter;
    for (std::uint64_t i = 0; i < na; ++i) {
        const std::uint64_t x = a[i];
        if (x == 0) continue;
        std::uint64_t c = 0;
        const std::uint64_t end = std::min(nb, n - i);
        meter.add(end);
        for (std::uint64_t j = 0; j < end; ++j) {
            const u128 t = u128{x} * b[j] + r[i + j] + c;
            r[i + j] = static_cast<std::uint64_t>(t);
            c = static_cast<std::uint64_t>(t >> 64);
        }
        // r[i + end] is still 0 here, since earlier rows reach at most r[i + end - 1], so the
        // carry is stored rather than added; at position n it is dropped.
        if (i + end < n) r[i + end] = c;
    }
}

void divide(Limbs q, Limbs rem, ConstLimbs a, ConstLimbs b, bool is_signed, Limbs work) {
    const std::uint64_t n = a.size();
    if (!is_signed) {
        divide_unsigned(q, rem, a, b, work);
        return;
    }
    // On magnitudes; -2^(64n-1) is its own magnitude read unsigned.
    const bool na = is_negative(a), nb = is_negative(b);
    // Work layout: magnitude of a, magnitude of b, then 2n + 1 limbs for divide_unsigned.
    const Limbs ma = work.first(n), mb = work.subspan(n, n), rest = work.subspan(2 * n);
    if (na)
        negate(ma, a);
    else
        copy(ma, a);
    if (nb)
        negate(mb, b);
    else
        copy(mb, b);
    divide_unsigned(q, rem, ma, mb, rest);
    // For -7 / 2: magnitudes give q = 3, rem = 1; the signs differ, so q = -3, and a is negative,
    // so rem = -1.
    if (na != nb) negate(q, q);
    if (na) negate(rem, rem);
}

bool equal(ConstLimbs a, ConstLimbs b) { return std::equal(a.begin(), a.end(), b.begin()); }

bool less(ConstLimbs a, ConstLimbs b, bool is_signed) {
    const std::uint64_t n = a.size();
    if (n == 0) return false;
    // With differing signs the negative operand is the smaller; with equal signs an unsigned
    // compare from the top limb gives the right order.
    if (is_signed && is_negative(a) != is_negative(b)) return is_negative(a);
    for (std::uint64_t i = n; i-- > 0;)
        if (a[i] != b[i]) return a[i] < b[i];
    return false;
}

// For k = 70 and n = 2: w = 1 and b = 6, so r[1] = a[0] << 6 and r[0] = 0.
void shift_left(Limbs r, ConstLimbs a, std::uint64_t k) {
    const std::uint64_t n = r.size();
    if (k >= 64 * n) {
        fill(r, 0);
        return;
    }
    const std::uint64_t w = k / 64;
    const unsigned b = k % 64;
    // From the top down, so r may be a.
    for (std::uint64_t i = n; i-- > w;) {
        const std::uint64_t hi = a[i - w];
        // The b != 0 test avoids a shift by 64, and i > w keeps the read inside a.
        const std::uint64_t lo = (b != 0 && i > w) ? a[i - w - 1] >> (64 - b) : 0;
        r[i] = (hi << b) | lo;
    }
    for (std::uint64_t i = 0; i < w; ++i) r[i] = 0;
}

void shift_right(Limbs r, ConstLimbs a, std::uint64_t k) {
    const std::uint64_t n = r.size();
    if (k >= 64 * n) {
        fill(r, 0);
        return;
    }
    const std::uint64_t w = k / 64;
    const unsigned b = k % 64;
    // From the bottom up, so r may be a.
    for (std::uint64_t i = 0; i + w < n; ++i) {
        const std::uint64_t lo = a[i + w];
        const std::uint64_t hi = (b != 0 && i + w + 1 < n) ? a[i + w + 1] << (64 - b) : 0;
        r[i] = (lo >> b) | hi;
    }
    // The top w limbs, which no source limb reaches, are cleared.
    for (std::uint64_t i = n - w; i < n; ++i) r[i] = 0;
}

}  // namespace kelmora::kernel::limb
