// The combinational single-bit kinds against their formulas, written here
// by pin name, independently of the kernel's tables.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/kernel_fixture.hpp"

namespace kelmora::test {
namespace {

using In = std::map<std::string, int>;
using Fn = std::function<std::vector<int>(const In&)>;

struct GateCase {
    std::uint8_t tag;
    std::string inputs;  // pin names, blank separated, in pin order
    int outputs;
    Fn f;
};

std::vector<std::string> split(const std::string& s) {
    std::istringstream is(s);
    std::vector<std::string> out;
    for (std::string w; is >> w;) out.push_back(w);
    return out;
}

int all_of(const In& in) {
    for (const auto& [k, v] : in)
        if (!v) return 0;
    return 1;
}
int any_of(const In& in) {
    for (const auto& [k, v] : in)
        if (v) return 1;
    return 0;
}

// The AND-OR / OR-AND rule, grouping the pins by their letter.
int groups(const In& in, bool and_inside) {
    std::map<char, int> g;
    for (const auto& [name, v] : in) {
        auto [it, fresh] = g.try_emplace(name[0], and_inside ? 1 : 0);
        it->second = and_inside ? (it->second & v) : (it->second | v);
    }
    int acc = and_inside ? 0 : 1;
    for (const auto& [letter, v] : g) acc = and_inside ? (acc | v) : (acc & v);
    return acc;
}

Fn one(std::function<int(const In&)> f) {
    return [f](const In& in) { return std::vector<int>{f(in)}; };
}
Fn ao() { return one([](const In& i) { return groups(i, true); }); }
Fn aoi() { return one([](const In& i) { return 1 - groups(i, true); }); }
Fn oa() { return one([](const In& i) { return groups(i, false); }); }
Fn oai() { return one([](const In& i) { return 1 - groups(i, false); }); }
Fn and_() { return one(all_of); }
Fn nand_() { return one([](const In& i) { return 1 - all_of(i); }); }
Fn or_() { return one(any_of); }
Fn nor_() { return one([](const In& i) { return 1 - any_of(i); }); }
int maj(const In& i) { return i.at("A") + i.at("B") + i.at("C") >= 2; }

const std::vector<GateCase>& cases() {
    static const std::vector<GateCase> table = {
        {0, "A", 1, one([](const In& i) { return i.at("A"); })},
        {1, "A", 1, one([](const In& i) { return 1 - i.at("A"); })},
        {2, "A B", 1, and_()}, {3, "A B C", 1, and_()}, {4, "A B C D", 1, and_()}, {5, "A B C D E", 1, and_()},
        {6, "A B CI", 2,
         [](const In& i) {
             const int sum = i.at("A") + i.at("B") + i.at("CI");
             return std::vector<int>{1 - (sum & 1), sum >= 2 ? 0 : 1};
         }},
        {7, "A B", 2,
         [](const In& i) {
             return std::vector<int>{1 - (i.at("A") ^ i.at("B")), 1 - (i.at("A") & i.at("B"))};
         }},
        {8, "A B C", 1, one([](const In& i) { return 1 - maj(i); })},
        {9, "A B C", 1, one(maj)},
        {10, "A B", 1, nand_()}, {11, "A B C", 1, nand_()}, {12, "A B C D", 1, nand_()}, {13, "A B C D E", 1, nand_()},
        {14, "A B", 1, nor_()}, {15, "A B C", 1, nor_()}, {16, "A B C D", 1, nor_()}, {17, "A B C D E", 1, nor_()},
        {18, "A B", 1, or_()}, {19, "A B C", 1, or_()}, {20, "A B C D", 1, or_()}, {21, "A B C D E", 1, or_()},
        {22, "", 1, one([](const In&) { return 1; })},
        {23, "", 1, one([](const In&) { return 0; })},
        {24, "A B", 1, one([](const In& i) { return 1 - (i.at("A") ^ i.at("B")); })},
        {25, "A B", 1, one([](const In& i) { return i.at("A") ^ i.at("B"); })},
        {26, "A1 A2 B C", 1,
         one([](const In& i) { return 1 - (((i.at("A1") | i.at("A2")) & i.at("B")) | i.at("C")); })},
        {27, "A1 A2 B C", 1, oa()}, {28, "A1 A2 B", 1, oa()}, {29, "A1 A2 B1 B2 C", 1, oa()},
        {30, "A1 A2 B1 B2 C1 C2", 1, oa()}, {31, "A1 A2 B1 B2", 1, oa()}, {32, "A1 A2 A3 B1", 1, oa()},
        {33, "A1 A2 A3 B1 B2 B3 C1", 1, oa()}, {34, "A1 A2 A3 B1 B2 B3 C1 C2", 1, oa()},
        {35, "A1 A2 A3 B1 B2 B3 C1 C2 C3", 1, oa()}, {36, "A1 A2 A3 B1 B2 B3", 1, oa()},
        {37, "A1 A2 B C", 1, oai()}, {38, "A1 A2 B", 1, oai()}, {39, "A1 A2 B1 B2 C", 1, oai()},
        {40, "A1 A2 B1 B2 C1 C2", 1, oai()}, {41, "A1 A2 B1 B2", 1, oai()}, {42, "A1 A2 A3 B1 C1", 1, oai()},
        {43, "A1 A2 A3 B", 1, oai()}, {44, "A1 A2 A3 B1 B2 C", 1, oai()}, {45, "A1 A2 A3 B1 B2 C1 C2", 1, oai()},
        {46, "A1 A2 A3 B1 B2", 1, oai()}, {47, "A1 A2 A3 B1 B2 B3 C1", 1, oai()},
        {48, "A1 A2 A3 B1 B2 B3 C1 C2", 1, oai()}, {49, "A1 A2 A3 B1 B2 B3 C1 C2 C3", 1, oai()},
        {50, "A1 A2 A3 B1 B2 B3", 1, oai()},
        {51, "A1 A2 B C", 1,
         one([](const In& i) { return 1 - (((i.at("A1") & i.at("A2")) | i.at("B")) & i.at("C")); })},
        {52, "A1 A2 B C D", 1,
         one([](const In& i) {
             return 1 - ((((i.at("A1") & i.at("A2")) | i.at("B")) & i.at("C")) | i.at("D"));
         })},
        {53, "A1 A2 B C", 1, ao()}, {54, "A1 A2 B", 1, ao()}, {55, "A1 A2 B1 B2 C", 1, ao()},
        {56, "A1 A2 B1 B2 C1 C2", 1, ao()}, {57, "A1 A2 B1 B2", 1, ao()}, {58, "A1 A2 A3 B", 1, ao()},
        {59, "A1 A2 A3 B1 B2 C1 C2", 1, ao()}, {60, "A1 A2 A3 B1 B2", 1, ao()},
        {61, "A1 A2 A3 B1 B2 B3 C", 1, ao()}, {62, "A1 A2 A3 B1 B2 B3 C1 C2", 1, ao()},
        {63, "A1 A2 A3 B1 B2 B3 C1 C2 C3", 1, ao()}, {64, "A1 A2 A3 B1 B2 B3", 1, ao()},
        {65, "A1 A2 B C", 1, aoi()}, {66, "A1 A2 B", 1, aoi()}, {67, "A1 A2 B1 B2 C", 1, aoi()},
        {68, "A1 A2 B1 B2 C1 C2", 1, aoi()}, {69, "A1 A2 B1 B2", 1, aoi()}, {70, "A1 A2 A3 B C", 1, aoi()},
        {71, "A1 A2 A3 B", 1, aoi()}, {72, "A1 A2 A3 B1 B2 C", 1, aoi()}, {73, "A1 A2 A3 B1 B2 C1 C2", 1, aoi()},
        {74, "A1 A2 A3 B1 B2", 1, aoi()}, {75, "A1 A2 A3 B1 B2 B3 C1", 1, aoi()},
        {76, "A1 A2 A3 B1 B2 B3 C1 C2", 1, aoi()}, {77, "A1 A2 A3 B1 B2 B3 C1 C2 C3", 1, aoi()},
        {78, "A1 A2 A3 B1 B2 B3", 1, aoi()},
        {80, "A", 1, one([](const In& i) { return i.at("A"); })},
        {81, "A", 1, one([](const In& i) { return 1 - i.at("A"); })},
        {82, "A B", 1, and_()},
        {83, "A B", 1, one([](const In& i) { return i.at("A") & (1 - i.at("B")); })},
        {84, "A B", 1, nand_()}, {85, "A B", 1, nor_()}, {86, "A B", 1, or_()},
        {87, "A B", 1, one([](const In& i) { return i.at("A") | (1 - i.at("B")); })},
        {88, "A B", 1, one([](const In& i) { return 1 - (i.at("A") ^ i.at("B")); })},
        {89, "A B", 1, one([](const In& i) { return i.at("A") ^ i.at("B"); })},
        {90, "A B C", 1, one([](const In& i) { return 1 - ((i.at("A") & i.at("B")) | i.at("C")); })},
        {91, "A B S", 1, one([](const In& i) { return i.at("S") ? i.at("B") : i.at("A"); })},
        {92, "A B S", 1, one([](const In& i) { return 1 - (i.at("S") ? i.at("B") : i.at("A")); })},
        {93, "A B C", 1, one([](const In& i) { return 1 - ((i.at("A") | i.at("B")) & i.at("C")); })},
    };
    return table;
}

TEST(SingleBit, TableCoversEveryCombinationalKind) {
    std::vector<int> seen(96, 0);
    for (const GateCase& g : cases()) seen[g.tag]++;
    for (int t = 0; t < 96; ++t) EXPECT_EQ(seen[t], (t == 79 || t == 94 || t == 95) ? 0 : 1) << "tag " << t;
}

// Every input combination of every kind, through a real pass: inputs on
// nets 2.., outputs after them.
TEST(SingleBit, EveryKindMatchesItsFormula) {
    for (const GateCase& g : cases()) {
        const auto names = split(g.inputs);
        const std::uint64_t nin = names.size();
        Cells cells;
        SimCell c = single_bit(g.tag, {});
        for (std::uint64_t k = 0; k < nin + g.outputs; ++k) c.pins[k] = 2 + k;
        c.npins = static_cast<std::uint8_t>(nin + g.outputs);
        cells.add(c);
        Design d = make_design(std::move(cells), 2 + nin + g.outputs);
        for (unsigned x = 0; x < (1u << nin); ++x) {
            In in;
            for (std::uint64_t k = 0; k < nin; ++k) {
                in[names[k]] = (x >> k) & 1;
                set_net(d.signals, 2 + k, static_cast<std::uint8_t>((x >> k) & 1));
            }
            eval_cells(d);
            const std::vector<int> want = g.f(in);
            for (int o = 0; o < g.outputs; ++o)
                ASSERT_EQ(d.signals.values[2 + nin + o], want[o]) << "tag " << int(g.tag) << " inputs " << x;
        }
    }
}

struct Example {
    const char* what;
    std::uint8_t tag;
    std::vector<int> inputs;
    std::vector<int> outputs;
};

TEST(SingleBit, DocumentedExamples) {
    const Example examples[] = {
        {"FA all ones", 6, {1, 1, 1}, {0, 0}},
        {"FA all zeros", 6, {0, 0, 0}, {1, 1}},
        {"HA both ones", 7, {1, 1}, {1, 0}},
        {"MAJI two ones", 8, {1, 0, 1}, {0}},
        {"AOI321 all zero", 72, {0, 0, 0, 0, 0, 0}, {1}},
        {"AOI321 C alone", 72, {0, 0, 0, 0, 0, 1}, {0}},
        {"AOI321 A1 A2 without A3", 72, {1, 1, 0, 0, 0, 0}, {1}},
        {"OA211", 27, {0, 1, 1, 1}, {1}},
        {"OAI31", 43, {0, 0, 1, 1}, {0}},
        {"AO32 B group", 60, {1, 1, 0, 1, 1}, {1}},
        {"MUX S=1 copies B", 91, {0, 1, 1}, {1}},
        {"NMUX S=0 inverts A", 92, {1, 0, 0}, {0}},
    };
    for (const Example& e : examples) {
        Cells cells;
        SimCell c = single_bit(e.tag, {});
        const std::size_t n = e.inputs.size() + e.outputs.size();
        for (std::size_t k = 0; k < n; ++k) c.pins[k] = 2 + k;
        c.npins = static_cast<std::uint8_t>(n);
        cells.add(c);
        Design d = make_design(std::move(cells), 2 + n);
        for (std::size_t k = 0; k < e.inputs.size(); ++k)
            set_net(d.signals, 2 + k, static_cast<std::uint8_t>(e.inputs[k]));
        eval_cells(d);
        for (std::size_t o = 0; o < e.outputs.size(); ++o)
            EXPECT_EQ(d.signals.values[2 + e.inputs.size() + o], e.outputs[o]) << e.what;
    }
}

TEST(SingleBit, UnchangedOutputCostsNothing) {
    Cells cells;
    cells.gate(tag::INV, {2, 3});
    Design d = make_design(std::move(cells), 4);
    eval_cells(d);
    EXPECT_EQ(d.signals.values[3], 1);
    EXPECT_EQ(d.signals.rising[3], 1u);
    d.signals.changed = 0;
    eval_cells(d);
    EXPECT_EQ(d.signals.changed, 0);
    EXPECT_EQ(d.signals.rising[3], 1u);
    EXPECT_EQ(d.signals.falling[3], 0u);
}

TEST(SingleBit, OutputOnStuckNetZeroChangesNothing) {
    Cells cells;
    cells.gate(tag::INV, {2, 0});  // without Y: output tied to net 0
    Design d = make_design(std::move(cells), 3);
    d.signals.changed = 0;
    eval_cells(d);
    EXPECT_EQ(d.signals.values[0], 0);
    EXPECT_EQ(d.signals.changed, 0);
    EXPECT_EQ(d.signals.rising[0], 0u);
    ASSERT_TRUE(unstick_signal(d, 0));
    eval_cells(d);
    EXPECT_EQ(d.signals.values[0], 1);  // released, the inverter overwrites it
}

// SN on one of the cell's own inputs: CON still comes from the old value.
TEST(SingleBit, AdderOutputsComeFromTheInputsAsRead) {
    Cells cells;
    cells.gate(tag::FA, {2, 3, 4, 2, 5});  // SN onto A
    Design d = make_design(std::move(cells), 6);
    put(d, {2, 3, 4}, 0b011);  // A=1 B=1 CI=0: SN 1, CON 0
    eval_cells(d);
    EXPECT_EQ(d.signals.values[2], 1);
    EXPECT_EQ(d.signals.values[5], 0);
}

TEST(SingleBit, TieHighAfterResetReadsZeroUntilThePass) {
    Cells cells;
    cells.gate(tag::TIEHI, {2});
    Design d = make_design(std::move(cells), 3);
    eval_cells(d);
    reset_design(d);
    EXPECT_EQ(d.signals.values[2], 0);
    eval_cells(d);
    EXPECT_EQ(d.signals.values[2], 1);
    EXPECT_EQ(d.signals.rising[2], 1u);
}

}  // namespace
}  // namespace kelmora::test
