// Word-level arithmetic, comparison and bitwise kinds: documented results,
// sign extension, wide operands, the div/mod rules.
#include <gtest/gtest.h>

#include <bitset>
#include <iterator>
#include <random>
#include <string>

#include "kernel/kernel_fixture.hpp"

namespace kelmora::test {
namespace {

// Each case names a cell kind, its operands and Y width, and the Y expected after one evaluation.
// Strings are most significant bit first, so "0001" sets only bit 0. is_signed selects sign
// extension of A and B to the width the kind works in.
struct WordCase {
    const char* what;
    std::uint8_t tag;
    std::string a, b;  // most significant bit first; "" is an empty operand
    std::uint64_t ywidth;
    bool is_signed;
    std::string y;  // expected, most significant bit first
};

// Builders for expected strings. bit_alone(4, 0) is "0001": the index width - 1 - pos turns a bit
// position into a string index, so pos must be below width.
std::string ones(std::size_t n) { return std::string(n, '1'); }
std::string zeros(std::size_t n) { return std::string(n, '0'); }
std::string bit_alone(std::size_t width, std::size_t pos) {
    std::string s = zeros(width);
    s[width - 1 - pos] = '1';
    return s;
}

// A on nets 2.., B after it, Y after B.
struct WordDesign {
    Design d;
    Ids a, b, y;
};

// Nets are numbered from 2 in the order A, B, Y, and the design holds 2 + na + nb + ny nets. For
// example, na = 4, nb = 4, ny = 8 puts A on 2..5, B on 6..9 and Y on 10..17, in 18 nets.
WordDesign build(std::uint8_t t, std::size_t na, std::size_t nb, std::uint64_t ny, bool is_signed) {
    Ids a = range(2, na), b = range(2 + na, nb), y = range(2 + na + nb, ny);
    Cells cells;
    cells.word(t, a, b, y, is_signed);
    return {make_design(std::move(cells), 2 + na + nb + ny), a, b, y};
}

// Builds a one-cell design, loads both operands, runs a single eval_cells and reads Y back most
// significant bit first, so it can be compared with WordCase::y.
std::string run(const WordCase& c) {
    WordDesign w = build(c.tag, c.a.size(), c.b.size(), c.ywidth, c.is_signed);
    put_bits(w.d, w.a, c.a);
    put_bits(w.d, w.b, c.b);
    eval_cells(w.d);
    return bits_msb_first(w.d, w.y);
}

// As a worked case, 200 + 100 = 300, which is 100101100: into 8 bits only 00101100 (44) survives.
// Signed division truncates toward zero and the remainder takes A's sign, so -7/2 is -3 (1101) and
// -7 mod 2 is -1 (1111). For "and", B "11" is zero-extended to 0011 unsigned but sign-extended to
// 1111 signed, which is why the two results differ.
TEST(WordArith, DocumentedCases) {
    const WordCase cases[] = {
        {"200+100 into 8 bits", tag::Add, "11001000", "01100100", 8, false, "00101100"},
        {"200+100 into 9 bits", tag::Add, "11001000", "01100100", 9, false, "100101100"},
        {"-1+1 signed", tag::Add, "1111", "0001", 8, true, "00000000"},
        {"15+1 unsigned", tag::Add, "1111", "0001", 8, false, "00010000"},
        {"3-5 unsigned", tag::Sub, "00000011", "00000101", 8, false, "11111110"},
        {"neg 1", tag::Neg, "00000001", "", 8, false, "11111111"},
        {"-8<7 signed", tag::Lt, "1000", "0111", 1, true, "1"},
        {"8<7 unsigned", tag::Lt, "1000", "0111", 1, false, "0"},
        {"eq into 3 bits", tag::Eq, "1010", "1010", 3, false, "001"},
        {"bit 64 is not bit 0, into a 1-bit Y", tag::Eq, bit_alone(65, 64), "1", 1, false, "0"},
        {"bit 64 is not bit 0, into a 65-bit Y", tag::Eq, bit_alone(65, 64), "1", 65, false, zeros(65)},
        {"signed -2^64 cut to 64 bits", tag::Add, bit_alone(65, 64), "", 64, true, zeros(64)},
        {"-2^63 / -1", tag::Div, bit_alone(64, 63), "1", 64, true, bit_alone(64, 63)},
        {"0-1 unsigned into 200", tag::Sub, "0", "1", 200, false, ones(200)},
        {"0-1 signed into 200", tag::Sub, "00", "01", 200, true, ones(200)},
        {"100 ones + 1 into 200", tag::Add, ones(100), "1", 200, false, bit_alone(200, 100)},
        {"-7/2", tag::Div, "1001", "0010", 4, true, "1101"},
        {"-7 mod 2", tag::Mod, "1001", "0010", 4, true, "1111"},
        {"7 mod -2", tag::Mod, "0111", "1110", 4, true, "0001"},
        {"7/-2", tag::Div, "0111", "1110", 4, true, "1101"},
        {"9/2 unsigned", tag::Div, "1001", "0010", 4, false, "0100"},
        {"9 mod 2 unsigned", tag::Mod, "1001", "0010", 4, false, "0001"},
        {"-2^127 / -1 on 128 bits", tag::Div, bit_alone(128, 127), "1", 128, true, bit_alone(128, 127)},
        {"-2^127 / -1 into 130 bits", tag::Div, bit_alone(128, 127), "1", 130, true, "00" + bit_alone(128, 127)},
        {"mul signed -1*3 low bits", tag::Mul, "1111", "0011", 4, true, "1101"},
        {"mul unsigned 15*3 low bits", tag::Mul, "1111", "0011", 4, false, "1101"},
        {"mul signed into 8", tag::Mul, "1111", "0011", 8, true, "11111101"},
        {"ne equal", tag::Ne, "01", "001", 1, false, "0"},
        {"le equal", tag::Le, "0101", "0101", 2, false, "01"},
        {"gt signed -1 > 0", tag::Gt, "1", "0", 1, true, "0"},
        {"gt unsigned 1 > 0", tag::Gt, "1", "0", 1, false, "1"},
        {"ge signed -2 >= -3", tag::Ge, "110", "101", 1, true, "1"},
        {"comparison on the 128-bit path, signed", tag::Lt, "1", "0", 130, true, zeros(129) + "1"},
        {"and unsigned", tag::And, "1100", "11", 4, false, "0000"},
        {"and signed", tag::And, "1100", "11", 4, true, "1100"},
        {"or signed fill above 127", tag::Or, "10", "", 130, true, ones(129) + "0"},
        {"130 ones xor nothing", tag::Xor, ones(130), "", 130, false, ones(130)},
        {"empty operands", tag::Add, "", "", 3, true, "000"},
    };
    // Each case's label is attached to a failure, so one bad kind does not hide the others.
    for (const WordCase& c : cases) EXPECT_EQ(run(c), c.y) << c.what;
}

// A zero divisor gives 0 in every bit of Y, as in Verilator, and the signed
// remainder of the most negative value by -1 is 0: no failure, Y written.
TEST(WordArith, DivisionByZeroGivesZero) {
    // Bits 63 and 127 of B: a divisor that is not 0.
    std::string wide_b = bit_alone(128, 127);
    // Bit 127 is already set, and this adds bit 63, giving B = 2^127 + 2^63. A divisor wider than
    // 64 bits that is not zero is what 5 / B and 5 mod B need.
    wide_b[128 - 1 - 63] = '1';
    const WordCase cases[] = {
        {"empty B", tag::Div, "0101", "", 4, false, "0000"},
        {"zero B", tag::Div, "0101", "000", 4, false, "0000"},
        {"zero B, empty Y", tag::Div, "0101", "000", 0, false, ""},
        {"zero B, signed", tag::Div, "1101", "000", 4, true, "0000"},
        {"zero B, 200 bits", tag::Div, ones(200), zeros(200), 200, true, zeros(200)},
        {"5 / (2^127 + 2^63)", tag::Div, "0101", wide_b, 4, false, "0000"},
        {"5 mod (2^127 + 2^63)", tag::Mod, "0101", wide_b, 4, false, "0101"},
        {"mod empty B", tag::Mod, "0101", "", 4, true, "0000"},
        {"mod zero B, empty Y", tag::Mod, "0101", "00", 0, false, ""},
        {"mod zero B, 129 bits", tag::Mod, ones(129), "0", 129, false, zeros(129)},
        {"mod -2^63 % -1", tag::Mod, bit_alone(64, 63), "1", 64, true, zeros(64)},
        {"mod -2^127 % -1", tag::Mod, bit_alone(128, 127), "1", 128, true, zeros(128)},
        {"mod -2^199 % -1", tag::Mod, bit_alone(200, 199), "1", 200, true, zeros(200)},
        {"-2^199 / -1 wraps", tag::Div, bit_alone(200, 199), "1", 200, true, bit_alone(200, 199)},
    };
    // No eval_cells call appears in this loop: Y is read after failure_text, which has to report
    // "(no failure)".
    for (const WordCase& c : cases) {
        WordDesign w = build(c.tag, c.a.size(), c.b.size(), c.ywidth, c.is_signed);
        put_bits(w.d, w.a, c.a);
        put_bits(w.d, w.b, c.b);
        // Presetting Y to all ones makes the zero results meaningful, because any bit the cell
        // skipped would still read 1.
        put_bits(w.d, w.y, ones(c.ywidth));  // a missing write would show as a 1
        EXPECT_EQ(failure_text(w.d), "(no failure)") << c.what;
        EXPECT_EQ(bits_msb_first(w.d, w.y), c.y) << c.what;
    }
}

// With a 0-bit Y there is nowhere to write, so a nonzero change count would mean the cell touched
// nets it does not own.
TEST(WordArith, EmptyYWritesNothing) {
    WordDesign w = build(tag::Add, 4, 4, 0, false);
    put(w.d, w.a, 5);
    // The count is cleared after put so that only writes made during eval_cells are counted.
    w.d.signals.changed = 0;
    eval_cells(w.d);
    EXPECT_EQ(w.d.signals.changed, 0);
}

// Y on the same nets as A: each evaluation adds to the value A held when it began.
TEST(WordArith, OutputAliasingInputReadsTheOldValue) {
    // A single 8-bit net range serves as both A and Y, with B on net 1. The expected values 1, 2
    // and 3 after successive passes require B to read as 1. They also require each sum to come
    // from A's value before the pass wrote to Y.
    Ids a = range(2, 8);
    Cells cells;
    cells.word(tag::Add, a, {1}, a);
    Design d = make_design(std::move(cells), 10);
    for (int i = 1; i <= 3; ++i) {
        eval_cells(d);
        // bitset<8>(3).to_string() is "00000011", which is the same most-significant-first form
        // that bits_msb_first returns.
        EXPECT_EQ(bits_msb_first(d, a), std::string(std::bitset<8>(static_cast<unsigned long long>(i)).to_string()));
    }
}

// Every bit of Y is written on every pass: a disturbed output is put back.
TEST(WordArith, DisturbedOutputIsRestored) {
    // 1 + 2 gives Y = 011. Clearing Y[1] leaves 001 while the inputs stay unchanged, so getting
    // 011 back shows that the cell rewrites Y even when A and B did not change.
    WordDesign w = build(tag::Add, 2, 2, 3, false);
    put(w.d, w.a, 1);
    put(w.d, w.b, 2);
    eval_cells(w.d);
    set_net(w.d.signals, w.y[1], 0);
    eval_cells(w.d);
    EXPECT_EQ(bits_msb_first(w.d, w.y), "011");
}

// Narrow operands on the 64-bit path agree with exact integer arithmetic.
TEST(WordArith, NarrowOperandsMatchExactArithmetic) {
    // A fixed seed gives the same 3000 cases on every run, so a failing tag, operand pair or bit
    // can be reproduced.
    std::mt19937_64 rng(12345);
    const std::uint8_t kinds[] = {tag::Add, tag::Sub, tag::Mul, tag::Div, tag::Mod, tag::Lt,
                                  tag::Le,  tag::Gt,  tag::Ge,  tag::Eq,  tag::Ne};
    for (int iter = 0; iter < 3000; ++iter) {
        const std::uint8_t t = kinds[rng() % std::size(kinds)];
        const bool sg = rng() & 1;
        // Operands of at most 31 bits keep a, b and any product within int64, so the reference
        // arithmetic below cannot overflow. Y takes up to 64 bits, which is the most that u can
        // supply.
        const std::size_t na = 1 + rng() % 31, nb = 1 + rng() % 31;
        const std::uint64_t ny = 1 + rng() % 64;
        const std::uint64_t ra = rng() & ((1ull << na) - 1), rb = rng() & ((1ull << nb) - 1);
        // This reads the raw pattern as two's complement when signed and its top bit is set. For
        // example, raw 1001 with n = 4 gives 9 - 16 = -7.
        auto value = [sg](std::uint64_t raw, std::size_t n) {
            const auto v = static_cast<std::int64_t>(raw);
            return (sg && ((raw >> (n - 1)) & 1)) ? v - (std::int64_t{1} << n) : v;
        };
        const std::int64_t a = value(ra, na), b = value(rb, nb);
        std::int64_t want = 0;
        switch (t) {
            case tag::Add: want = a + b; break;
            case tag::Sub: want = a - b; break;
            case tag::Mul: want = a * b; break;
            // Division and remainder by zero are expected to give 0, matching the
            // DivisionByZeroGivesZero cases. Otherwise C++ / and % truncate toward zero, like the
            // cell.
            case tag::Div: want = b == 0 ? 0 : a / b; break;
            case tag::Mod: want = b == 0 ? 0 : a % b; break;
            case tag::Lt: want = a < b; break;
            case tag::Le: want = a <= b; break;
            case tag::Gt: want = a > b; break;
            case tag::Ge: want = a >= b; break;
            case tag::Eq: want = a == b; break;
            case tag::Ne: want = a != b; break;
        }
        // For unsigned order comparisons, the expected bit is recomputed from the raw patterns
        // compared as unsigned integers.
        if (!sg && t >= tag::Ge && t <= tag::Lt) {  // unsigned order of the raw values
            const std::uint64_t x = ra, z = rb;
            want = t == tag::Lt ? x < z : t == tag::Le ? x <= z : t == tag::Gt ? x > z : x >= z;
        }
        WordDesign w = build(t, na, nb, ny, sg);
        put(w.d, w.a, ra);
        put(w.d, w.b, rb);
        eval_cells(w.d);
        // Negative results wrap into two's complement, so Y bits above the result's width read as
        // ones. For example, unsigned 3 - 5 = -2 gives ...11111110, as in the documented "3-5
        // unsigned" case.
        const auto u = static_cast<std::uint64_t>(want);
        for (std::uint64_t i = 0; i < ny; ++i)
            ASSERT_EQ(w.d.signals.values[w.y[i]], (u >> i) & 1)
                << "tag " << int(t) << " signed " << sg << " a " << a << " b " << b << " bit " << i;
    }
}

}  // namespace
}  // namespace kelmora::test
