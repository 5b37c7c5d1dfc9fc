// Every word-level kind that computes on numbers, and the reductions, at
// the widths where the native words end (63 to 65, 127 to 129 bits, and
// beyond), each of |A|, |B| and |Y| on its own, signed and unsigned, against
// the bit-serial model of Yosys' cell library.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "kernel/kernel_fixture.hpp"
#include "kernel/verilog_model.hpp"

namespace kelmora::test {
namespace {

using model::Bits;

// Pairs the name that gtest prints for a parameter with the tag that both the design's word cell
// and model::cell take.
struct Kind {
    const char* name;
    std::uint8_t tag;
};

// gtest finds this overload by argument-dependent lookup and uses it wherever it prints a Kind, so
// failure messages show the name and not the struct's raw bytes.
void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }

const Kind kKinds[] = {
    {"add", tag::Add},
    {"sub", tag::Sub},
    {"mul", tag::Mul},
    {"div", tag::Div},
    {"mod", tag::Mod},
    {"neg", tag::Neg},
    {"eq", tag::Eq},
    {"ne", tag::Ne},
    {"lt", tag::Lt},
    {"le", tag::Le},
    {"gt", tag::Gt},
    {"ge", tag::Ge},
    {"and", tag::And},
    {"or", tag::Or},
    {"xor", tag::Xor},
    {"not", tag::Not},
    {"pos", tag::Pos},
    {"shl", tag::Shl},
    {"shr", tag::Shr},
    {"reduce_and", tag::ReduceAnd},
    {"reduce_or", tag::ReduceOr},
    {"logic_not", tag::LogicNot},
    {"logic_and", tag::LogicAnd},
    {"logic_or", tag::LogicOr},
};

// Zero checks empty operands. 63, 64 and 65 straddle the first 64-bit word boundary, and 127 to
// 129 straddle the second. 193 needs four 64-bit words, the last of them holding a single bit.
const std::size_t kWidths[] = {0, 1, 63, 64, 65, 127, 128, 129, 193};

bool is_shift(std::uint8_t t) { return t == tag::Shl || t == tag::Shr; }
// Unary kinds and reductions answer false here and get only a B width of 0 from the test below.
bool has_b(std::uint8_t t) {
    return t != tag::Neg && t != tag::Not && t != tag::Pos && t != tag::ReduceAnd && t != tag::ReduceOr &&
           t != tag::LogicNot;
}

// Bit i of the result is bit i of v, least significant first, for i below both n and 64; any
// higher bits stay 0. For example, v = 5 with n = 3 gives {1, 0, 1}.
Bits from_number(std::uint64_t v, std::size_t n) {
    Bits b(n, 0);
    for (std::size_t i = 0; i < n && i < 64; ++i) b[i] = static_cast<std::uint8_t>((v >> i) & 1u);
    return b;
}

// Amounts on the edges of the words and of the operand and result widths,
// as far as B can hold them; a 70-bit B also holds one beyond 2^64.
std::vector<Bits> shift_amounts(std::size_t nb, std::size_t na, std::size_t ny) {
    std::vector<Bits> out;
    // A k is kept only when it fits in nb bits; once nb is 64 or more, every k is kept. With nb =
    // 7, 128 and 129 are dropped. With nb = 0 only k = 0 passes, as an empty vector. Duplicates,
    // such as 1 and na - 1 when na is 2, are kept.
    for (const std::uint64_t k : {0ul, 1ul, 63ul, 64ul, 65ul, 127ul, 128ul, 129ul, na - 1, na, ny - 1, ny, ny + 1})
        if (nb >= 64 || k < (std::uint64_t{1} << nb)) out.push_back(from_number(k, nb));
    // The top bit alone, 2^(nb - 1): for nb = 70 that is 2^69, above anything from_number can
    // produce.
    if (nb > 64) {
        Bits huge(nb, 0);
        huge[nb - 1] = 1;
        out.push_back(huge);
    }
    return out;
}

// The inputs of one cell: a must hold at least na bits and b at least nb bits, because check_shape
// reads them by those widths.
struct Case {
    Bits a, b;
    bool is_signed;
};

// One design holding one cell per case, so a shape costs one assembly.
void check_shape(std::uint8_t t, std::size_t na, std::size_t nb, std::size_t ny, const std::vector<Case>& cases) {
    Cells cells;
    std::uint64_t next = 2;
    std::vector<Ids> ys;
    std::vector<std::pair<Ids, Ids>> ins;
    for (const Case& c : cases) {
        // Each case takes its own consecutive block of ids, A then B then Y. With na = nb = ny =
        // 1, the first cell gets A = 2, B = 3 and Y = 4, and the next block starts at 5.
        Ids a = range(next, na), b = range(next + na, nb), y = range(next + na + nb, ny);
        next += na + nb + ny;
        cells.word(t, a, b, y, c.is_signed);
        ins.emplace_back(a, b);
        ys.push_back(y);
    }
    // next is one past the last id given out, so every id the cells use lies inside the net count.
    Design d = make_design(std::move(cells), next);
    for (std::size_t k = 0; k < cases.size(); ++k) {
        for (std::size_t i = 0; i < na; ++i) set_net(d.signals, ins[k].first[i], cases[k].a[i]);
        for (std::size_t i = 0; i < nb; ++i) set_net(d.signals, ins[k].second[i], cases[k].b[i]);
        for (const std::uint64_t id : ys[k]) set_net(d.signals, id, 1);  // an unwritten bit shows
    }
    ASSERT_EQ(failure_text(d), "(no failure)");
    for (std::size_t k = 0; k < cases.size(); ++k) {
        Bits got(ny);
        for (std::size_t i = 0; i < ny; ++i) got[i] = d.signals.values[ys[k][i]];
        // The expected bits come from the same tag, inputs, result width and signedness as the
        // cell under test.
        const Bits want = model::cell(t, cases[k].a, cases[k].b, ny, cases[k].is_signed);
        // Both sides are compared as most-significant-first texts, so a mismatch prints readable
        // bit strings together with the shape and both inputs.
        ASSERT_EQ(model::msb_first(got), model::msb_first(want))
            << "|A| " << na << " |B| " << nb << " |Y| " << ny << " signed " << cases[k].is_signed << "\n  A "
            << model::msb_first(cases[k].a) << "\n  B " << model::msb_first(cases[k].b);
    }
}

class WordWidths : public testing::TestWithParam<Kind> {};

TEST_P(WordWidths, MatchTheModelAtEveryBoundary) {
    const std::uint8_t t = GetParam().tag;
    // Seeding with the tag gives each kind its own fixed sequence, so a failure repeats from run
    // to run.
    std::mt19937_64 rng(t);
    // Shifts take B widths of 0, 1, 7, 8 and 70. At 7 and 8 bits, amounts up to 127 and 255 fit,
    // and 70 bits reaches beyond 2^64. Kinds without a B use width 0 only.
    const std::vector<std::size_t> b_widths = is_shift(t) ? std::vector<std::size_t>{0, 1, 7, 8, 70}
                                              : has_b(t)
                                                  ? std::vector<std::size_t>(std::begin(kWidths), std::end(kWidths))
                                                  : std::vector<std::size_t>{0};
    for (const std::size_t na : kWidths) {
        for (const std::size_t nb : b_widths) {
            for (const std::size_t ny : kWidths) {
                std::vector<Case> cases;
                for (const bool s : {false, true}) {
                    if (is_shift(t)) {
                        for (const Bits& k : shift_amounts(nb, na, ny))
                            cases.push_back({model::pattern(rng, na, static_cast<unsigned>(rng())), k, s});
                    } else {
                        // Nine A patterns, each paired with B pattern (p * 4 + r) % 9, and the
                        // whole set is repeated for each signedness. For example, p = 2 with r = 5
                        // gives B pattern 4.
                        for (unsigned p = 0; p < 9; ++p) {
                            const auto pb = static_cast<unsigned>((p * 4 + rng()) % 9);
                            cases.push_back({model::pattern(rng, na, p), model::pattern(rng, nb, pb), s});
                        }
                    }
                }
                check_shape(t, na, nb, ny, cases);
                // An ASSERT inside check_shape returns only from that function. This check ends
                // the test at the first failing shape, so the later shapes are not reported as
                // well.
                if (HasFatalFailure()) return;
            }
        }
    }
}

// Each instance is named after its kind, for example
// Kinds/WordWidths.MatchTheModelAtEveryBoundary/add.
INSTANTIATE_TEST_SUITE_P(Kinds, WordWidths, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<Kind>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace kelmora::test
