// The multi-word arithmetic against the bit-serial model, at 1 to 5 limbs,
// on operand patterns that sit on limb and sign edges.
#include "../../src/kernel/limb_arith.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "kernel/verilog_model.hpp"

namespace kelmora::test {
namespace limb = kernel::limb;
namespace {

using model::Bits;
using Words = std::vector<std::uint64_t>;

// Packs the bits into 64-bit limbs, least significant first, using as many limbs as
// limb::count_for gives for the width: bit i lands in limb i / 64 at position i % 64, so bit 70
// goes to limb 1, bit 6.
Words to_limbs(const Bits& b) {
    Words w(limb::count_for(b.size()), 0);
    for (std::size_t i = 0; i < b.size(); ++i) w[i / 64] |= std::uint64_t{b[i]} << (i % 64);
    return w;
}

// Unpacks 64 bits per limb, so the result is always a whole number of limbs wide and the text of a
// limb result shows every bit of its top limb.
Bits to_bits(const Words& w) {
    Bits b(64 * w.size());
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>((w[i / 64] >> (i % 64)) & 1u);
    return b;
}

// Both sides of each check become the same MSB-first text, so a mismatch prints as two comparable
// bit strings.
std::string text(const Words& w) { return model::msb_first(to_bits(w)); }
std::string text(const Bits& b) { return model::msb_first(b); }
std::string text(bool v) { return v ? "1" : "0"; }

// One operation on n-limb operands a and b: what the limb code gives, and
// what the model gives, as text.
struct Op {
    const char* name;
    std::function<std::pair<std::string, std::string>(const Bits& a, const Bits& b, std::mt19937_64& rng)> run;
};

// Lets gtest print a parameter by its operation name.
void PrintTo(const Op& op, std::ostream* os) { *os << op.name; }

template <class F, class M>
Op binary(const char* name, F f, M m) {
    // The result takes as many limbs as a's width needs; b is read at the same width.
    return {name, [f, m](const Bits& a, const Bits& b, std::mt19937_64&) {
                Words r(limb::count_for(a.size()));
                f(limb::Limbs(r), to_limbs(a), to_limbs(b));
                return std::pair{text(r), text(m(a, b))};
            }};
}

Op division(const char* name, bool is_signed, bool quotient) {
    return {name, [=](const Bits& a, const Bits& b, std::mt19937_64&) {
                const Words wa = to_limbs(a), wb = to_limbs(b);
                const std::uint64_t n = wa.size();
                // Quotient, remainder and work space start filled with 7, so any limb that divide
                // leaves unwritten keeps that value and differs from the model.
                Words q(n, 7), rem(n, 7), work(limb::divide_work(n), 7);
                limb::divide(q, rem, wa, wb, is_signed, work);
                const model::DivMod m = model::divide(a, b, is_signed);
                return quotient ? std::pair{text(q), text(m.q)} : std::pair{text(rem), text(m.r)};
            }};
}

// Amounts on the edges of limbs and of the width, and random ones.
std::uint64_t pick_amount(std::mt19937_64& rng, std::uint64_t width) {
    // Amounts on limb edges, on the width edges and the largest 64-bit value; one draw in three is
    // instead uniform over 0 to width + 1.
    const std::uint64_t edges[] = {0, 1, 63, 64, 65, 127, 128, 129, width - 1, width, width + 1, ~std::uint64_t{0}};
    return rng() % 3 == 0 ? rng() % (width + 2) : edges[rng() % std::size(edges)];
}

Op shift(const char* name, bool left) {
    return {name, [=](const Bits& a, const Bits&, std::mt19937_64& rng) {
                const std::uint64_t k = pick_amount(rng, a.size());
                Words r = to_limbs(a);
                if (left)
                    limb::shift_left(r, r, k);  // in place, as allowed
                else
                    limb::shift_right(r, r, k);
                // The model is given at most the width, so for any larger k the limb shift must
                // match the model's shift by the full width; k itself is appended to both sides so
                // a failure names it.
                const std::size_t capped = k > a.size() ? a.size() : k;
                const Bits m = left ? model::shift_left(a, capped) : model::shift_right(a, capped);
                return std::pair{text(r) + " by " + std::to_string(k), text(m) + " by " + std::to_string(k)};
            }};
}

Op extension(const char* name, bool is_signed) {
    return {name, [=](const Bits& a, const Bits&, std::mt19937_64& rng) {
                const std::uint64_t bits = pick_amount(rng, a.size());
                Words r = to_limbs(a);
                limb::extend(r, bits, is_signed);
                // Only the low `bits` bits of a are kept and resized back to the width; sign
                // extension applies only when bits is within the width, e.g. width 128 and bits
                // 200 keep all 128 bits and compare against a unchanged.
                const std::size_t keep = bits > a.size() ? a.size() : bits;
                const Bits low(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(keep));
                return std::pair{text(r), text(model::resize(low, a.size(), is_signed && keep == bits))};
            }};
}

// Each entry becomes one instance of the parameterized test below, named after its first field.
const Op kOps[] = {
    binary("add", limb::add, [](auto& a, auto& b) { return model::add(a, b); }),
    binary("sub", limb::sub, model::sub),
    binary("mul", limb::mul, model::mul),
    binary("and", limb::bit_and, [](auto& a, auto& b) { return model::cell(tag::And, a, b, a.size(), false); }),
    binary("or", limb::bit_or, [](auto& a, auto& b) { return model::cell(tag::Or, a, b, a.size(), false); }),
    binary("xor", limb::bit_xor, [](auto& a, auto& b) { return model::cell(tag::Xor, a, b, a.size(), false); }),
    binary(
        "negate", [](limb::Limbs r, limb::ConstLimbs a, limb::ConstLimbs) { limb::negate(r, a); },
        [](auto& a, auto&) { return model::neg(a); }),
    binary(
        "not", [](limb::Limbs r, limb::ConstLimbs a, limb::ConstLimbs) { limb::bit_not(r, a); },
        [](auto& a, auto&) { return model::invert(a); }),
    division("udiv", false, true),
    division("umod", false, false),
    division("sdiv", true, true),
    division("smod", true, false),
    {"compare",
     [](const Bits& a, const Bits& b, std::mt19937_64&) {
         const Words wa = to_limbs(a), wb = to_limbs(b);
         // The three answers are joined into one string, equal then unsigned less then signed
         // less, e.g. "010" for a below b only as signed values.
         const std::string got =
             text(limb::equal(wa, wb)) + text(limb::less(wa, wb, false)) + text(limb::less(wa, wb, true));
         return std::pair{got, text(a == b) + text(model::less(a, b, false)) + text(model::less(a, b, true))};
     }},
    shift("shift_left", true),
    shift("shift_right", false),
    extension("zero_extend", false),
    extension("sign_extend", true),
};

class LimbArith : public testing::TestWithParam<Op> {};

TEST_P(LimbArith, MatchesTheBitSerialModel) {
    const Op& op = GetParam();
    // A fixed seed makes every failing operand pair come back on the next run.
    std::mt19937_64 rng(2024);
    // Widths of 1 to 5 limbs, each over all 81 pairs of the nine operand patterns, three draws a
    // pair: 1215 runs per operation.
    for (std::size_t limbs = 1; limbs <= 5; ++limbs) {
        const std::size_t n = 64 * limbs;
        for (unsigned pa = 0; pa < 9; ++pa) {
            for (unsigned pb = 0; pb < 9; ++pb) {
                for (int rep = 0; rep < 3; ++rep) {
                    const Bits a = model::pattern(rng, n, pa), b = model::pattern(rng, n, pb);
                    const auto [got, want] = op.run(a, b, rng);
                    ASSERT_EQ(got, want) << op.name << " of\n  " << text(a) << "\n  " << text(b);
                }
            }
        }
    }
}

// Test names come from the operation names, which therefore must stay valid identifiers.
INSTANTIATE_TEST_SUITE_P(Ops, LimbArith, testing::ValuesIn(kOps),
                         [](const testing::TestParamInfo<Op>& p) { return std::string(p.param.name); });

// Limb patterns where the estimated quotient digit is one too large and
// must be corrected by adding the divisor back (the digits of Knuth's and
// Warren's test vectors, scaled to 64-bit limbs), with every other edge of
// the digit loop: equal top digits, a divisor of one significant limb.
TEST(LimbDivide, QuotientDigitCorrections) {
    // H is only the top bit of a limb, M every bit set.
    constexpr std::uint64_t H = std::uint64_t{1} << 63, M = ~std::uint64_t{0};
    const Words cases[][2] = {
        {{0, 0, H, H - 1}, {1, 0, H, 0}}, {{3, 0, H, 0}, {1, 0, H >> 2, 0}},      {{0, M - 1, H, 0}, {M, H, 0, 0}},
        {{0, M - 1, 0, H}, {M, 0, H, 0}}, {{0, 0xFFFE, 0, H}, {0xFFFF, 0, H, 0}}, {{M, M, M, M}, {M, M, 0, 0}},
        {{M, M, M, M}, {1, 0, 0, 0}},     {{0, 0, 1, 0}, {M, M, 0, 0}},           {{M, M, M, H - 1}, {M, H - 1, 0, 0}},
        {{0, 0, 0, 1}, {1, 0, 0, 1}},
    };
    // Each case is a four-limb unsigned divide, limbs written least significant first, with
    // quotient and remainder both checked against the unsigned model.
    for (const auto& c : cases) {
        Words q(4), rem(4), work(limb::divide_work(4));
        limb::divide(q, rem, c[0], c[1], false, work);
        const model::DivMod m = model::divide_unsigned(to_bits(c[0]), to_bits(c[1]));
        EXPECT_EQ(text(q), text(m.q));
        EXPECT_EQ(text(rem), text(m.r));
    }
}

}  // namespace
}  // namespace kelmora::test
