// $not/$pos, shifts, reductions and logic kinds, and the multiplexers.
#include <gtest/gtest.h>

#include <string>

#include "kernel/kernel_fixture.hpp"

namespace kelmora::test {
namespace {

// A on nets 2.., B after it, Y after B; Y starts at `y_init` so unwritten
// bits show.
struct WordRun {
    // This is one cell to run. The operands are most-significant-first strings, and y_init presets
    // Y so that a bit the cell never wrote keeps that value.
    std::uint8_t tag;
    std::string a, b;
    std::uint64_t ywidth;
    bool is_signed;
    char y_init = '0';

    // The net layout matches word_arith_test's build: A from net 2, then B, then Y. Y is preset
    // before a single eval_cells, and the result is read most significant bit first.
    std::string operator()() const {
        Ids ia = range(2, a.size()), ib = range(2 + a.size(), b.size()), iy = range(2 + a.size() + b.size(), ywidth);
        Cells cells;
        cells.word(tag, ia, ib, iy, is_signed);
        Design d = make_design(std::move(cells), 2 + a.size() + b.size() + ywidth);
        put_bits(d, ia, a);
        put_bits(d, ib, b);
        put_bits(d, iy, std::string(ywidth, y_init));
        eval_cells(d);
        return bits_msb_first(d, iy);
    }
};

// Produces an n-bit most-significant-first string of v. Positions at 64 and above read 0, so
// bits_of(7, 7) is "0000111" and any wider n zero-extends v.
std::string bits_of(std::uint64_t v, std::size_t n) {
    std::string s;
    for (std::size_t i = n; i-- > 0;) s.push_back(i < 64 && ((v >> i) & 1) ? '1' : '0');
    return s;
}

// Sets one bit counted from the least significant end, so bits_alone(4, 0) is "0001". pos must be
// below n.
std::string bits_alone(std::size_t n, std::size_t pos) {
    std::string s(n, '0');
    s[n - 1 - pos] = '1';
    return s;
}

// n bits, the low k of them 1.
std::string low_ones(std::size_t n, std::size_t k) { return bits_of(0, n - k) + std::string(k, '1'); }

// "10" is extended to Y's 4 bits before inversion: unsigned gives 0010 and therefore 1101, while
// signed gives 1110 and therefore 0001. An empty A extends to all zeros, so $pos writes 000 over a
// preset 111 and $not writes 111.
TEST(WordLogic, NotAndPosFitToY) {
    struct Case {
        const char* what;
        WordRun run;
        std::string y;
    } cases[] = {
        {"not zero-fills", {tag::Not, "10", "", 4, false}, "1101"},
        {"not sign-fills", {tag::Not, "10", "", 4, true}, "0001"},
        {"pos of empty", {tag::Pos, "", "", 3, true, '1'}, "000"},
        {"not of empty", {tag::Not, "", "", 3, false}, "111"},
        {"pos truncates", {tag::Pos, "1011", "", 2, true}, "11"},
        {"pos sign-fills", {tag::Pos, "10", "", 5, true}, "11110"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.run(), c.y) << c.what;
}

// Y is A with neighbouring bits swapped. With A = 0011, inverting the values read before any write
// gives 1100. Writing Y[0] (A[1]) first and then reading A[1] for Y[1] would instead store 1 into
// A[0].
TEST(WordLogic, NotWithOutputOnItsInputReadsFirst) {
    Ids a = range(2, 4);
    Ids y = {a[1], a[0], a[3], a[2]};  // swapped pairs
    Cells cells;
    cells.word(tag::Not, a, {}, y);
    Design d = make_design(std::move(cells), 6);
    put_bits(d, a, "0011");
    eval_cells(d);
    EXPECT_EQ(bits_msb_first(d, a), "1100");
}

// Amounts are exact: at or beyond the width the result is 0. A signed $shr
// shifts A, extended to max(|A|, |Y|), logically.
TEST(WordLogic, ShiftsByAnyAmount) {
    // Signed A is extended before a logical shift. For example, 1000 into 6 bits becomes 111000,
    // and shifting right by 1 gives 011100. A 6-bit 100000 shifted by 2 gives 001000, which is cut
    // to 000 in a 3-bit Y. B is always read as unsigned, so "10" shifts by 2 even in a signed
    // cell.
    struct Case {
        const char* what;
        WordRun run;
        std::string y;
    } cases[] = {
        {"shl by 7 in 8 bits", {tag::Shl, "00000001", bits_of(7, 7), 8, false}, "10000000"},
        {"shl by 8 in 8 bits", {tag::Shl, "00000001", bits_of(8, 7), 8, false}, "00000000"},
        {"shl by 64", {tag::Shl, "00000001", bits_of(64, 7), 8, false}, "00000000"},
        {"shl by 65", {tag::Shl, "00000001", bits_of(65, 7), 8, false}, "00000000"},
        {"shr logical", {tag::Shr, "1000", "1", 4, false}, "0100"},
        {"shr of a signed A is logical", {tag::Shr, "1000", "1", 4, true}, "0100"},
        {"shr of a signed A extended to Y", {tag::Shr, "1000", "1", 6, true}, "011100"},
        {"shr of a signed A wider than Y", {tag::Shr, "100000", "10", 3, true}, "000"},
        {"shl of a signed A extended to Y", {tag::Shl, "10", "1", 4, true}, "1100"},
        {"33-bit amount is 2^32", {tag::Shl, "0001", bits_alone(33, 32), 4, false}, "0000"},
        {"70-bit amount with bit 69 set", {tag::Shr, "1111", bits_alone(70, 69), 4, false}, "0000"},
        {"70-bit amount holding 1", {tag::Shr, "1110", bits_alone(70, 0), 4, false}, "0111"},
        {"empty amount", {tag::Shl, "0101", "", 4, false}, "0101"},
        {"amount never signed", {tag::Shr, "0100", "10", 4, true}, "0001"},
        {"shl by 128 into 70 bits", {tag::Shl, "1", bits_of(128, 8), 70, false}, std::string(70, '0')},
        {"shl by 100 into 130 bits", {tag::Shl, "1", bits_of(100, 8), 130, false}, bits_alone(130, 100)},
        {"shr of signed -2 by 1 into 130 bits", {tag::Shr, "10", "1", 130, true}, low_ones(130, 129)},
        {"shr by 129 of 200 ones", {tag::Shr, std::string(200, '1'), bits_of(129, 8), 200, false}, low_ones(200, 71)},
        {"shl by 199 of 200 bits", {tag::Shl, "1", bits_of(199, 8), 200, false}, bits_alone(200, 199)},
        {"shl by 200 of 200 bits", {tag::Shl, "1", bits_of(200, 8), 200, false}, std::string(200, '0')},
    };
    // Each case runs in its own design, and its label is reported on failure.
    for (const Case& c : cases) EXPECT_EQ(c.run(), c.y) << c.what;
}

// The bit lands in Y[0]; the bits above are 0.
TEST(WordLogic, ReductionsZeroExtendTheirBit) {
    // Y is often preset to ones here, so an upper bit that the cell did not clear would show as 1.
    // For example, OR of 0010 into 3 bits must give 001, not 111.
    struct Case {
        const char* what;
        WordRun run;
        std::string y;
    } cases[] = {
        {"and of 1111", {tag::ReduceAnd, "1111", "", 1, false}, "1"},
        {"and of 1101", {tag::ReduceAnd, "1101", "", 1, false}, "0"},
        {"and of empty", {tag::ReduceAnd, "", "", 1, false}, "1"},
        {"or of empty", {tag::ReduceOr, "", "", 1, false, '1'}, "0"},
        {"logic_not of empty", {tag::LogicNot, "", "", 1, false}, "1"},
        {"logic_not of 0100", {tag::LogicNot, "0100", "", 1, false}, "0"},
        {"or clears upper Y bits", {tag::ReduceOr, "0010", "", 3, false, '1'}, "001"},
        {"or into 3 bits of zeros", {tag::ReduceOr, "0000", "", 3, false, '1'}, "000"},
        {"logic_not into 70 bits", {tag::LogicNot, "", "", 70, false, '1'}, bits_alone(70, 0)},
        {"and of 300 ones", {tag::ReduceAnd, std::string(300, '1'), "", 1, false}, "1"},
        {"or of bit 299", {tag::ReduceOr, bits_alone(300, 299), "", 2, false}, "01"},
        {"logic_or of bit 130 of B", {tag::LogicOr, "0", bits_alone(131, 130), 1, false}, "1"},
        {"logic_and", {tag::LogicAnd, "0100", "10", 1, false}, "1"},
        {"logic_and empty B", {tag::LogicAnd, "0100", "", 1, false}, "0"},
        {"logic_or", {tag::LogicOr, "0000", "01", 1, false}, "1"},
        {"logic_or zeros", {tag::LogicOr, "0000", "", 1, false, '1'}, "0"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.run(), c.y) << c.what;
}

// The count is cleared after the input is set, so only writes made while failure_text runs would
// raise it. With a 0-bit Y there should be none.
TEST(WordLogic, ReductionWithEmptyYWritesNothing) {
    Cells cells;
    cells.word(tag::LogicAnd, {2}, {3}, {});
    Design d = make_design(std::move(cells), 4);
    set_net(d.signals, 2, 1);
    d.signals.changed = 0;
    EXPECT_EQ(failure_text(d), "(no failure)");
    EXPECT_EQ(d.signals.changed, 0);
}

// The select is on net 2. With select 1, only Y's low 4 bits take B's 0110 and the upper four keep
// their preset 1111. With select 0, A's 8 bits cover all of Y.
TEST(WordLogic, MuxCopiesOnlyAsFarAsTheOperand) {
    const Ids a = range(3, 8), b = range(11, 4), y = range(15, 8);
    Cells cells;
    cells.mux(2, a, b, y);
    Design d = make_design(std::move(cells), 23);
    put_bits(d, a, "10101010");
    put_bits(d, b, "0110");
    put_bits(d, y, "11111111");
    set_net(d.signals, 2, 1);
    eval_cells(d);
    EXPECT_EQ(bits_msb_first(d, y), "11110110");
    set_net(d.signals, 2, 0);
    eval_cells(d);
    EXPECT_EQ(bits_msb_first(d, y), "10101010");
}

// S on nets 2.., then A, then B, then Y (starting at all ones).
std::string select(std::uint8_t t, const std::string& s, const std::string& a, const std::string& b, std::uint64_t ny) {
    // Nets are numbered from 2 in the order S, A, B, Y. For $bmux, b is passed empty and never
    // wired. Y starts at all ones so that unwritten bits show.
    const Ids is = range(2, s.size()), ia = range(2 + s.size(), a.size()),
              ib = range(2 + s.size() + a.size(), b.size()), iy = range(2 + s.size() + a.size() + b.size(), ny);
    Cells cells;
    if (t == tag::Bmux)
        cells.bmux(is, ia, iy);
    else
        cells.pmux(is, ia, ib, iy);
    Design d = make_design(std::move(cells), 2 + s.size() + a.size() + b.size() + ny);
    put_bits(d, is, s);
    put_bits(d, ia, a);
    put_bits(d, ib, b);
    put_bits(d, iy, std::string(ny, '1'));
    eval_cells(d);
    return bits_msb_first(d, iy);
}

// $bmux slice s is bits s*|Y| up to s*|Y| + |Y| - 1 of A. For example, S = 10 picks bits 11..8 of
// the 16-bit A, which read 1001. When a slice runs past A's end, only the bits A has are written
// and the rest keep the preset 1. In $pmux, the highest set select bit picks its B arm: S 0110
// takes arm 2, which is "10".
TEST(WordLogic, MultiplexerSlices) {
    struct Case {
        const char* what;
        std::uint8_t tag;
        std::string s, a, b;
        std::uint64_t ny;
        std::string y;
    } cases[] = {
        {"bmux slice 2", tag::Bmux, "10", "0011100101101100", "", 4, "1001"},
        {"bmux slice 0", tag::Bmux, "00", "0011100101101100", "", 4, "1100"},
        {"bmux slice past A's end", tag::Bmux, "11", "01000000000000", "", 4, "1101"},
        {"bmux empty S", tag::Bmux, "", "0110", "", 2, "10"},
        {"pmux highest select wins", tag::Pmux, "0110", "00", "10100111", 2, "10"},
        {"pmux no select takes A", tag::Pmux, "0000", "01", "10100111", 2, "01"},
        {"pmux A shorter than Y", tag::Pmux, "00", "0", "1010", 3, "110"},
        {"pmux select bit 64 takes arm 64", tag::Pmux, bits_alone(65, 64), "0", bits_alone(65, 64), 1, "1"},
        {"pmux select bit 64 beyond B writes nothing", tag::Pmux, bits_alone(65, 64), "0", "0110", 2, "11"},
        {"bmux 65-bit S with bit 64 set selects beyond A", tag::Bmux, bits_alone(65, 64), "0101", "", 2, "11"},
        {"pmux slice past B's end", tag::Pmux, "1000", "00", "0100111", 2, "10"},
    };
    for (const Case& c : cases) EXPECT_EQ(select(c.tag, c.s, c.a, c.b, c.ny), c.y) << c.what;
}

// Arm i of a 300-arm $pmux holds i in 9 bits; select bit i, alone or with
// lower ones, picks it. An 8-bit $bmux over 256 slices of 11 bits likewise.
TEST(WordLogic, WideSelectsReachEveryArm) {
    // The arms are appended from arm 299 down to arm 0, so arm i sits at bits i*9 to i*9 + 8. A is
    // 511, all ones, so any case that took A would show 511 instead of i.
    constexpr std::size_t kArms = 300, kW = 9;
    std::string arms;
    for (std::size_t i = kArms; i-- > 0;) arms += bits_of(i, kW);
    for (const std::size_t i : {0ul, 1ul, 63ul, 64ul, 65ul, 127ul, 128ul, 200ul, 299ul}) {
        std::string one = bits_alone(kArms, i), low = one;
        // The select also sets every seventh bit below i, so arm i is picked only if the highest
        // set select bit wins over the lower ones.
        for (std::size_t j = 0; j < i; j += 7) low[kArms - 1 - j] = '1';
        EXPECT_EQ(select(tag::Pmux, one, bits_of(511, kW), arms, kW), bits_of(i, kW)) << "select bit " << i;
        EXPECT_EQ(select(tag::Pmux, low, bits_of(511, kW), arms, kW), bits_of(i, kW)) << "up to bit " << i;
    }
    // With no select bit set, Y takes A, here 77.
    EXPECT_EQ(select(tag::Pmux, std::string(kArms, '0'), bits_of(77, kW), arms, kW), bits_of(77, kW));

    constexpr std::size_t kS = 8, kSlice = 11;
    std::string slices;
    // Slice i holds i*3 + 1. The largest value, 255*3 + 1 = 766, fits within 11 bits, which hold
    // values below 2048.
    for (std::size_t i = (1u << kS); i-- > 0;) slices += bits_of(i * 3 + 1, kSlice);
    // The chosen values of S cover both ends of the select range and the boundary between 127 and
    // 128.
    for (const std::uint64_t s : {0ul, 1ul, 127ul, 128ul, 200ul, 255ul})
        EXPECT_EQ(select(tag::Bmux, bits_of(s, kS), slices, "", kSlice), bits_of(s * 3 + 1, kSlice)) << "S " << s;
}

}  // namespace
}  // namespace kelmora::test
