// Wide word-level cells reach the cancel hook from inside their own
// evaluation: one product of huge words, or a loop through a wide cell that
// never settles, would otherwise run for minutes between two polls.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "../../src/kernel/work_pacer.hpp"
#include "kernel/kernel_fixture.hpp"

namespace kelmora::test {
namespace {

struct Polls {
    int calls = 0;
    int stop_at = 1 << 30;
};

bool count_poll(void* ctx) {
    auto* p = static_cast<Polls*>(ctx);
    return ++p->calls >= p->stop_at;
}

constexpr std::uint64_t kW = 1 << 16;

// One wide cell and what makes it work on every pass: inputs set once, or
// a clock that the pass loop toggles.
struct WideCase {
    std::string name;
    std::function<Design()> make;
    std::uint64_t clk = 0;  // toggled before every pass when not 0
};

// Nets: 2 the clock or select, 3 a control, then A from 4, B and Y after.
constexpr std::uint64_t kA = 4, kB = kA + 2 * kW, kY = kB + kW, kNets = kY + kW + 1;

Design make_one(const std::function<void(Cells&)>& add, std::uint64_t ones_from, std::uint64_t ones) {
    Cells cells;
    add(cells);
    Design d = make_design(std::move(cells), kNets);
    for (std::uint64_t k = 0; k < ones; ++k) set_net(d.signals, ones_from + k, 1);
    return d;
}

std::vector<WideCase> wide_cases() {
    const Ids a = range(kA, kW), b = range(kB, kW), y = range(kY, kW);
    return {
        {"add", [=] { return make_one([&](Cells& c) { c.word(tag::Add, a, b, y); }, kA, kW); }},
        {"not", [=] { return make_one([&](Cells& c) { c.word(tag::Not, a, {}, y); }, kA, kW); }},
        {"reduce_or", [=] { return make_one([&](Cells& c) { c.word(tag::ReduceOr, a, {}, {kY}); }, kA, kW); }},
        {"mux", [=] { return make_one([&](Cells& c) { c.mux(2, a, b, y); }, kA, kW); }},
        {"bmux", [=] { return make_one([&](Cells& c) { c.bmux({2}, range(kA, 2 * kW), y); }, kA, kW); }},
        {"pmux", [=] { return make_one([&](Cells& c) { c.pmux(a, {kB}, b, {kY}); }, kA, 1); }},
        {"shl_by_a_wide_amount", [=] { return make_one([&](Cells& c) { c.word(tag::Shl, {kA}, b, {kY}); }, kA, 1); }},
        {"dff", [=] { return make_one([&](Cells& c) { c.dff(2, 1, a, y); }, kA, kW); }, 2},
        {"aldff", [=] { return make_one([&](Cells& c) { c.aldff(2, 3, 1, 1, b, a, y); }, kA, kW); }, 2},
        {"adffe", [=] { return make_one([&](Cells& c) { c.adffe(2, 3, 3, 1, 1, 0, b, a, y); }, kA, kW); }, 2},
    };
}

void PrintTo(const WideCase& c, std::ostream* os) { *os << c.name; }

std::string case_name(const ::testing::TestParamInfo<WideCase>& info) { return info.param.name; }

class WideCellCharges : public ::testing::TestWithParam<WideCase> {};

// Forty evaluations of a 65536-bit cell are about as much work as a poll
// interval of small cells; the hook must have been reached.
TEST_P(WideCellCharges, EachEvaluationChargesItsWidth) {
    for (const PassKind kind : {PassKind::Reference, PassKind::Scheduled}) {
        Design d = GetParam().make();
        d.pass_kind = kind;
        Polls polls;
        const CancelHook hook{count_poll, &polls};
        kernel::WorkPacer pacer(hook);
        for (int pass = 0; pass < 80; ++pass) {
            if (GetParam().clk != 0)
                set_net(d.signals, GetParam().clk, static_cast<std::uint8_t>(pass % 2));
            else if (pass % 2 == 1)
                set_net(d.signals, kA, static_cast<std::uint8_t>((pass / 2) % 2));
            if (kind == PassKind::Reference)
                eval_cells(d);
            else
                eval_cells_scheduled(d);
        }
        EXPECT_GE(polls.calls, 1) << static_cast<int>(kind);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, WideCellCharges, ::testing::ValuesIn(wide_cases()), case_name);

// A 1024-bit product is a few microseconds: 65536 of them between two
// polls of the passes would be seconds.
TEST(WideCellCharges, MediumProductsReachTheHook) {
    constexpr std::uint64_t kBits = 1024;
    const Ids a = range(4, kBits), b = range(4 + kBits, kBits), y = range(4 + 2 * kBits, kBits);
    Cells cells;
    cells.word(tag::Mul, a, b, y);
    Design d = make_design(std::move(cells), 4 + 3 * kBits);
    for (std::uint64_t k = 0; k < 2 * kBits; ++k) set_net(d.signals, 4 + k, static_cast<std::uint8_t>(k % 3 == 0));
    Polls polls;
    const CancelHook hook{count_poll, &polls};
    kernel::WorkPacer pacer(hook);
    for (int pass = 0; pass < 400; ++pass) eval_cells(d);
    EXPECT_GE(polls.calls, 1);
}

constexpr PassKind kPassKinds[] = {PassKind::Reference, PassKind::Scheduled, PassKind::Waves};

std::string kind_name(PassKind k) {
    return k == PassKind::Reference ? "reference" : k == PassKind::Scheduled ? "scheduled" : "waves";
}

// One evaluation of each is about 10^7 limb operations: stopped at the
// first poll, it leaves Y as it was, and the next settle computes it.
struct Quadratic {
    std::string name;
    std::uint64_t width;
    std::function<void(Cells&, const Ids& y)> add;
    std::function<void(Design&)> inputs;
    std::function<bool(std::uint64_t bit)> y_bit;
};

std::vector<Quadratic> quadratic_cases() {
    constexpr std::uint64_t kMulW = 1 << 18, kDivW = 1 << 17;
    return {
        // Signed 1-bit -1 times -1, extended to Y's width: 1.
        {"signed_mul", kMulW, [](Cells& c, const Ids& y) { c.word(tag::Mul, {2}, {3}, y, true); },
         [](Design& d) { put(d, {2, 3}, 3); }, [](std::uint64_t bit) { return bit == 0; }},
        // (2^W - 1) / (2^(W/2) - 1) = 2^(W/2) + 1.
        {"divide", kDivW,
         [](Cells& c, const Ids& y) {
             c.word(tag::Div, range(y.back() + 1, kDivW), range(y.back() + 1, kDivW / 2), y);
         },
         [](Design& d) {
             for (std::uint64_t k = 0; k < kDivW; ++k) set_net(d.signals, 4 + kDivW + k, 1);
         },
         [](std::uint64_t bit) { return bit == 0 || bit == kDivW / 2; }},
    };
}

TEST(WideCellInterrupt, InsideOneEvaluation) {
    for (const Quadratic& q : quadratic_cases()) {
        for (const PassKind kind : kPassKinds) {
            SCOPED_TRACE(q.name + " " + kind_name(kind));
            const Ids y = range(4, q.width);
            Cells cells;
            q.add(cells, y);
            Design d = make_design(std::move(cells), 4 + 2 * q.width);
            d.pass_kind = kind;
            q.inputs(d);
            Polls polls{0, 1};
            const auto r = settle(d, CancelHook{count_poll, &polls});
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().kind, DesignError::Kind::Interrupted);
            EXPECT_EQ(polls.calls, 1);
            for (std::uint64_t k = 0; k < q.width; ++k) ASSERT_EQ(d.signals.values[y[k]], 0) << k;
            ASSERT_TRUE(settle(d));
            for (std::uint64_t k = 0; k < q.width; ++k) ASSERT_EQ(d.signals.values[y[k]], q.y_bit(k) ? 1 : 0) << k;
        }
    }
}

// A poll may run a settle of another design (a Python signal handler
// does): it paces with its own hook, and the outer run's pacer is back
// when it returns.
TEST(WideCellInterrupt, RunStartedInsideAPoll) {
    const Ids y = range(4, 1 << 18);
    Cells cells;
    cells.word(tag::Mul, {2}, {3}, y, true);
    Design outer = make_design(cells, 4 + (1 << 18));
    Design inner = make_design(cells, 4 + (1 << 18));
    for (Design* d : {&outer, &inner}) put(*d, {2, 3}, 3);
    struct Ctx {
        Design* inner;
        Polls inner_polls;
        int outer_calls = 0;
        bool inner_settled = false;
    } ctx{&inner, {}};
    const auto outer_poll = [](void* p) {
        auto& c = *static_cast<Ctx*>(p);
        if (++c.outer_calls == 1) {
            c.inner_settled = settle(*c.inner, CancelHook{count_poll, &c.inner_polls}).has_value();
            return false;
        }
        return true;
    };
    const auto r = settle(outer, CancelHook{outer_poll, &ctx});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, DesignError::Kind::Interrupted);
    EXPECT_EQ(ctx.outer_calls, 2);
    EXPECT_TRUE(ctx.inner_settled);
    EXPECT_GE(ctx.inner_polls.calls, 1);
    EXPECT_EQ(inner.signals.values[y[0]], 1);
}

// Y = ~Y flips 8192 bits on every pass and never settles: the hook is
// reached long before the pass limit of 1004.
TEST(WideCellInterrupt, WideLoopThatNeverSettles) {
    for (const PassKind kind : kPassKinds) {
        SCOPED_TRACE(kind_name(kind));
        const Ids y = range(2, 8192);
        Cells cells;
        cells.word(tag::Not, y, {}, y);
        Design d = make_design(std::move(cells), 2 + 8192);
        d.pass_kind = kind;
        Polls polls{0, 1};
        const auto r = settle(d, CancelHook{count_poll, &polls});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, DesignError::Kind::Interrupted);
        EXPECT_LT(d.passes, 200u);
    }
}

}  // namespace
}  // namespace kelmora::test
