// $not/$pos, shifts, reductions and logic kinds, and the multiplexers.
#include <gtest/gtest.h>

#include <string>

#include "kernel/kernel_fixture.hpp"

namespace kelmora::test {
namespace {

// A on nets 2.., B after it, Y after B; Y starts at `y_init` so unwritten
// bits show.
struct WordRun {
    std::uint8_t tag;
    std::string a, b;
    std::uint64_t ywidth;
    bool is_signed;
    char y_init = '0';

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

std::string bits_of(std::uint64_t v, std::size_t n) {
    std::string s;
    for (std::size_t i = n; i-- > 0;) s.push_back(i < 64 && ((v >> i) & 1) ? '1' : '0');
    return s;
}

std::string bits_alone(std::size_t n, std::size_t pos) {
    std::string s(n, '0');
    s[n - 1 - pos] = '1';
    return s;
}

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

TEST(WordLogic, ShiftsTakeTheAmountModuloTheWord) {
    struct Case {
        const char* what;
        WordRun run;
        std::string y;
    } cases[] = {
        {"shl by 8 in 8 bits", {tag::Shl, "00000001", bits_of(8, 7), 8, false}, "00000000"},
        {"shl by 64 is by 0", {tag::Shl, "00000001", bits_of(64, 7), 8, false}, "00000001"},
        {"shl by 65 is by 1", {tag::Shl, "00000001", bits_of(65, 7), 8, false}, "00000010"},
        {"shr logical", {tag::Shr, "1000", "1", 4, false}, "0100"},
        {"shr arithmetic", {tag::Shr, "1000", "1", 4, true}, "1100"},
        {"33-bit amount folds", {tag::Shl, "0001", "1" + std::string(32, '0'), 4, false}, "0010"},
        {"empty amount", {tag::Shl, "0101", "", 4, false}, "0101"},
        {"amount never signed", {tag::Shr, "0100", "10", 4, true}, "0001"},
        {"shl by 128 is by 0 on 128 bits", {tag::Shl, "1", bits_of(128, 8), 70, false}, bits_of(1, 70)},
        {"shl by 100 on 128 bits", {tag::Shl, "1", bits_of(100, 8), 130, false}, bits_alone(130, 100)},
        {"shr arithmetic fills above 127", {tag::Shr, "10", "1", 130, true}, std::string(130, '1')},
    };
    for (const Case& c : cases) EXPECT_EQ(c.run(), c.y) << c.what;
}

TEST(WordLogic, ReductionsWriteOnlyBitZero) {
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
        {"or keeps upper Y bits", {tag::ReduceOr, "0010", "", 3, false, '1'}, "111"},
        {"or into 3 bits of zeros", {tag::ReduceOr, "0000", "", 3, false, '1'}, "110"},
        {"logic_and", {tag::LogicAnd, "0100", "10", 1, false}, "1"},
        {"logic_and empty B", {tag::LogicAnd, "0100", "", 1, false}, "0"},
        {"logic_or", {tag::LogicOr, "0000", "01", 1, false}, "1"},
        {"logic_or zeros", {tag::LogicOr, "0000", "", 1, false, '1'}, "0"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.run(), c.y) << c.what;
}

TEST(WordLogic, ReductionWithEmptyYFailsAfterReading) {
    Cells cells;
    cells.word(tag::LogicAnd, {2}, {3}, {});
    Design d = make_design(std::move(cells), 4);
    EXPECT_EQ(failure_text(d), "index out of bounds: the len is 0 but the index is 0");
}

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
std::string select(std::uint8_t t, const std::string& s, const std::string& a, const std::string& b,
                   std::uint64_t ny) {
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
        {"pmux 65-bit select folds", tag::Pmux, "1" + std::string(64, '0'), "00", "10100111", 2, "11"},
        {"pmux slice past B's end", tag::Pmux, "1000", "00", "0100111", 2, "10"},
    };
    for (const Case& c : cases) EXPECT_EQ(select(c.tag, c.s, c.a, c.b, c.ny), c.y) << c.what;
}

}  // namespace
}  // namespace kelmora::test
