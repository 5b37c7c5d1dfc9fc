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

// One kind's expectation: tag, its input pin names in pin order, how many output pins follow them,
// and f mapping named inputs to the expected outputs in output pin order.
struct GateCase {
    std::uint8_t tag;
    std::string inputs;  // pin names, blank separated, in pin order
    int outputs;
    Fn f;
};

// Splits on whitespace, so an empty pin list (the tie cells) gives no names and a single
// all-outputs evaluation.
std::vector<std::string> split(const std::string& s) {
    std::istringstream is(s);
    std::vector<std::string> out;
    for (std::string w; is >> w;) out.push_back(w);
    return out;
}

// 1 only when every input is set; an empty map gives 1.
int all_of(const In& in) {
    for (const auto& [k, v] : in)
        if (!v) return 0;
    return 1;
}
// 1 when any input is set; an empty map gives 0.
int any_of(const In& in) {
    for (const auto& [k, v] : in)
        if (v) return 1;
    return 0;
}

// The AND-OR / OR-AND rule, grouping the pins by their letter.
int groups(const In& in, bool and_inside) {
    // Pins sharing a first letter form one group (A1 A2 A3, or a lone B). For AO each group is
    // ANDed, then groups are ORed; for OA the reverse. Example AO32 with A1..A3 = 1 1 0 and B1 B2
    // = 1 1: group A is 0, group B is 1, result 1.
    std::map<char, int> g;
    for (const auto& [name, v] : in) {
        // try_emplace seeds a letter's accumulator with the identity of the inner operation only
        // the first time that letter is seen.
        auto [it, fresh] = g.try_emplace(name[0], and_inside ? 1 : 0);
        it->second = and_inside ? (it->second & v) : (it->second | v);
    }
    // Starts at the identity of the outer operation: 0 for OR across AND groups, 1 for AND across
    // OR groups.
    int acc = and_inside ? 0 : 1;
    for (const auto& [letter, v] : g) acc = and_inside ? (acc | v) : (acc & v);
    return acc;
}

// Wraps a single-output formula as a one-element output vector, so one- and two-output kinds share
// the Fn type.
Fn one(const std::function<int(const In&)>& f) {
    return [f](const In& in) { return std::vector<int>{f(in)}; };
}
Fn ao() {
    return one([](const In& i) { return groups(i, true); });
}
Fn aoi() {
    return one([](const In& i) { return 1 - groups(i, true); });
}
Fn oa() {
    return one([](const In& i) { return groups(i, false); });
}
Fn oai() {
    return one([](const In& i) { return 1 - groups(i, false); });
}
Fn and_() { return one(all_of); }
Fn nand_() {
    return one([](const In& i) { return 1 - all_of(i); });
}
Fn or_() { return one(any_of); }
Fn nor_() {
    return one([](const In& i) { return 1 - any_of(i); });
}
// 1 when at least two of A, B and C are set.
int maj(const In& i) { return i.at("A") + i.at("B") + i.at("C") >= 2; }

// Built once on first call. Tests take it by reference, and ValuesIn copies each entry into its
// own parameter.
const std::vector<GateCase>& cases() {
    static const std::vector<GateCase> table = {
        {tag::BUFx, "A", 1, one([](const In& i) { return i.at("A"); })},
        {tag::INV, "A", 1, one([](const In& i) { return 1 - i.at("A"); })},
        {tag::AND2, "A B", 1, and_()},
        {tag::AND3, "A B C", 1, and_()},
        {tag::AND4, "A B C D", 1, and_()},
        {tag::AND5, "A B C D E", 1, and_()},
        {tag::FA, "A B CI", 2,
         [](const In& i) {
             // Sum of three bits, 0..3: bit 0 is the parity, and a value of 2 or more is the
             // carry.
             const int sum = i.at("A") + i.at("B") + i.at("CI");
             // Both outputs are inverted. Example A=B=CI=1: sum 3 gives parity 1, so 0, and carry
             // 1, so 0, matching "FA all ones" below.
             return std::vector<int>{1 - (sum & 1), sum >= 2 ? 0 : 1};
         }},
        {tag::HA, "A B", 2,
         [](const In& i) { return std::vector<int>{1 - (i.at("A") ^ i.at("B")), 1 - (i.at("A") & i.at("B"))}; }},
        {tag::MAJI, "A B C", 1, one([](const In& i) { return 1 - maj(i); })},
        {tag::MAJ, "A B C", 1, one(maj)},
        {tag::NAND2, "A B", 1, nand_()},
        {tag::NAND3, "A B C", 1, nand_()},
        {tag::NAND4, "A B C D", 1, nand_()},
        {tag::NAND5, "A B C D E", 1, nand_()},
        {tag::NOR2, "A B", 1, nor_()},
        {tag::NOR3, "A B C", 1, nor_()},
        {tag::NOR4, "A B C D", 1, nor_()},
        {tag::NOR5, "A B C D E", 1, nor_()},
        {tag::OR2, "A B", 1, or_()},
        {tag::OR3, "A B C", 1, or_()},
        {tag::OR4, "A B C D", 1, or_()},
        {tag::OR5, "A B C D E", 1, or_()},
        {tag::TIEHI, "", 1, one([](const In&) { return 1; })},
        {tag::TIELO, "", 1, one([](const In&) { return 0; })},
        {tag::XNOR2, "A B", 1, one([](const In& i) { return 1 - (i.at("A") ^ i.at("B")); })},
        {tag::XOR2, "A B", 1, one([](const In& i) { return i.at("A") ^ i.at("B"); })},
        {tag::O2A1O1I, "A1 A2 B C", 1,
         one([](const In& i) { return 1 - (((i.at("A1") | i.at("A2")) & i.at("B")) | i.at("C")); })},
        {tag::OA211, "A1 A2 B C", 1, oa()},
        {tag::OA21, "A1 A2 B", 1, oa()},
        {tag::OA221, "A1 A2 B1 B2 C", 1, oa()},
        {tag::OA222, "A1 A2 B1 B2 C1 C2", 1, oa()},
        {tag::OA22, "A1 A2 B1 B2", 1, oa()},
        {tag::OA31, "A1 A2 A3 B1", 1, oa()},
        {tag::OA331, "A1 A2 A3 B1 B2 B3 C1", 1, oa()},
        {tag::OA332, "A1 A2 A3 B1 B2 B3 C1 C2", 1, oa()},
        {tag::OA333, "A1 A2 A3 B1 B2 B3 C1 C2 C3", 1, oa()},
        {tag::OA33, "A1 A2 A3 B1 B2 B3", 1, oa()},
        {tag::OAI211, "A1 A2 B C", 1, oai()},
        {tag::OAI21, "A1 A2 B", 1, oai()},
        {tag::OAI221, "A1 A2 B1 B2 C", 1, oai()},
        {tag::OAI222, "A1 A2 B1 B2 C1 C2", 1, oai()},
        {tag::OAI22, "A1 A2 B1 B2", 1, oai()},
        {tag::OAI311, "A1 A2 A3 B1 C1", 1, oai()},
        {tag::OAI31, "A1 A2 A3 B", 1, oai()},
        {tag::OAI321, "A1 A2 A3 B1 B2 C", 1, oai()},
        {tag::OAI322, "A1 A2 A3 B1 B2 C1 C2", 1, oai()},
        {tag::OAI32, "A1 A2 A3 B1 B2", 1, oai()},
        {tag::OAI331, "A1 A2 A3 B1 B2 B3 C1", 1, oai()},
        {tag::OAI332, "A1 A2 A3 B1 B2 B3 C1 C2", 1, oai()},
        {tag::OAI333, "A1 A2 A3 B1 B2 B3 C1 C2 C3", 1, oai()},
        {tag::OAI33, "A1 A2 A3 B1 B2 B3", 1, oai()},
        {tag::A2O1A1I, "A1 A2 B C", 1,
         one([](const In& i) { return 1 - (((i.at("A1") & i.at("A2")) | i.at("B")) & i.at("C")); })},
        {tag::A2O1A1O1I, "A1 A2 B C D", 1,
         one([](const In& i) { return 1 - ((((i.at("A1") & i.at("A2")) | i.at("B")) & i.at("C")) | i.at("D")); })},
        {tag::AO211, "A1 A2 B C", 1, ao()},
        {tag::AO21, "A1 A2 B", 1, ao()},
        {tag::AO221, "A1 A2 B1 B2 C", 1, ao()},
        {tag::AO222, "A1 A2 B1 B2 C1 C2", 1, ao()},
        {tag::AO22, "A1 A2 B1 B2", 1, ao()},
        {tag::AO31, "A1 A2 A3 B", 1, ao()},
        {tag::AO322, "A1 A2 A3 B1 B2 C1 C2", 1, ao()},
        {tag::AO32, "A1 A2 A3 B1 B2", 1, ao()},
        {tag::AO331, "A1 A2 A3 B1 B2 B3 C", 1, ao()},
        {tag::AO332, "A1 A2 A3 B1 B2 B3 C1 C2", 1, ao()},
        {tag::AO333, "A1 A2 A3 B1 B2 B3 C1 C2 C3", 1, ao()},
        {tag::AO33, "A1 A2 A3 B1 B2 B3", 1, ao()},
        {tag::AOI211, "A1 A2 B C", 1, aoi()},
        {tag::AOI21, "A1 A2 B", 1, aoi()},
        {tag::AOI221, "A1 A2 B1 B2 C", 1, aoi()},
        {tag::AOI222, "A1 A2 B1 B2 C1 C2", 1, aoi()},
        {tag::AOI22, "A1 A2 B1 B2", 1, aoi()},
        {tag::AOI311, "A1 A2 A3 B C", 1, aoi()},
        {tag::AOI31, "A1 A2 A3 B", 1, aoi()},
        {tag::AOI321, "A1 A2 A3 B1 B2 C", 1, aoi()},
        {tag::AOI322, "A1 A2 A3 B1 B2 C1 C2", 1, aoi()},
        {tag::AOI32, "A1 A2 A3 B1 B2", 1, aoi()},
        {tag::AOI331, "A1 A2 A3 B1 B2 B3 C1", 1, aoi()},
        {tag::AOI332, "A1 A2 A3 B1 B2 B3 C1 C2", 1, aoi()},
        {tag::AOI333, "A1 A2 A3 B1 B2 B3 C1 C2 C3", 1, aoi()},
        {tag::AOI33, "A1 A2 A3 B1 B2 B3", 1, aoi()},
        {tag::BUF, "A", 1, one([](const In& i) { return i.at("A"); })},
        {tag::NOT, "A", 1, one([](const In& i) { return 1 - i.at("A"); })},
        {tag::AND, "A B", 1, and_()},
        {tag::ANDNOT, "A B", 1, one([](const In& i) { return i.at("A") & (1 - i.at("B")); })},
        {tag::NAND, "A B", 1, nand_()},
        {tag::NOR, "A B", 1, nor_()},
        {tag::OR, "A B", 1, or_()},
        {tag::ORNOT, "A B", 1, one([](const In& i) { return i.at("A") | (1 - i.at("B")); })},
        {tag::XNOR, "A B", 1, one([](const In& i) { return 1 - (i.at("A") ^ i.at("B")); })},
        {tag::XOR, "A B", 1, one([](const In& i) { return i.at("A") ^ i.at("B"); })},
        {tag::AOI3, "A B C", 1, one([](const In& i) { return 1 - ((i.at("A") & i.at("B")) | i.at("C")); })},
        {tag::MUX, "A B S", 1, one([](const In& i) { return i.at("S") ? i.at("B") : i.at("A"); })},
        {tag::NMUX, "A B S", 1, one([](const In& i) { return 1 - (i.at("S") ? i.at("B") : i.at("A")); })},
        {tag::OAI3, "A B C", 1, one([](const In& i) { return 1 - ((i.at("A") | i.at("B")) & i.at("C")); })},
    };
    return table;
}

// Counts entries per tag below tag::Add: each non-flip-flop kind must appear exactly once and each
// flip-flop never. A missing or duplicated kind fails and is named by its label.
TEST(SingleBit, TableCoversEveryCombinationalKind) {
    std::vector<int> seen(tag::Add, 0);
    for (const GateCase& g : cases()) seen[g.tag]++;
    for (std::uint8_t t = 0; t < tag::Add; ++t) EXPECT_EQ(seen[t], is_flip_flop(t) ? 0 : 1) << kind_label(t);
}

// Lets gtest print a failing parameter as its kind label instead of raw bytes.
void PrintTo(const GateCase& g, std::ostream* os) { *os << kind_label(g.tag); }

// Every input combination of the kind, through a real pass: inputs on nets
// 2.., outputs after them.
class GateFormula : public testing::TestWithParam<GateCase> {};

// Builds a one-cell design per kind and checks all 2^nin input combinations against the formula.
TEST_P(GateFormula, MatchesOnEveryInput) {
    const GateCase& g = GetParam();
    const auto names = split(g.inputs);
    const std::uint64_t nin = names.size();
    Cells cells;
    SimCell c = single_bit(g.tag, {});
    // Nets 0 and 1 are the constants, so inputs go on nets 2..2+nin-1 and outputs on the nets
    // right after them.
    for (std::uint64_t k = 0; k < nin + g.outputs; ++k) c.pins[k] = 2 + k;
    c.npins = static_cast<std::uint8_t>(nin + g.outputs);
    cells.add(c);
    Design d = make_design(std::move(cells), 2 + nin + g.outputs);
    // Bit k of x is input pin k. Example AND2 with x=2: A=0, B=1. One eval_cells pass suffices
    // because the cell reads only nets written here.
    for (unsigned x = 0; x < (1u << nin); ++x) {
        In in;
        for (std::uint64_t k = 0; k < nin; ++k) {
            in[names[k]] = (x >> k) & 1;
            set_net(d.signals, 2 + k, static_cast<std::uint8_t>((x >> k) & 1));
        }
        eval_cells(d);
        const std::vector<int> want = g.f(in);
        // ASSERT stops at the first wrong output, reporting the packed input combination x.
        for (int o = 0; o < g.outputs; ++o) ASSERT_EQ(d.signals.values[2 + nin + o], want[o]) << "inputs " << x;
    }
}

// Names each instance by its kind label, so a failure names the gate.
INSTANTIATE_TEST_SUITE_P(SingleBit, GateFormula, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<GateCase>& p) { return kind_label(p.param.tag); });

// A hand-worked case: inputs and expected outputs, both in pin order, outputs following inputs.
struct Example {
    const char* what;
    std::uint8_t tag;
    std::vector<int> inputs;
    std::vector<int> outputs;
};

// Values worked out by hand. Example OAI31 with A1 A2 A3 = 0 0 1 and B = 1: group A ORs to 1, B is
// 1, AND gives 1, inverted 0.
TEST(SingleBit, DocumentedExamples) {
    const Example examples[] = {
        {"FA all ones", tag::FA, {1, 1, 1}, {0, 0}},
        {"FA all zeros", tag::FA, {0, 0, 0}, {1, 1}},
        {"HA both ones", tag::HA, {1, 1}, {1, 0}},
        {"MAJI two ones", tag::MAJI, {1, 0, 1}, {0}},
        {"AOI321 all zero", tag::AOI321, {0, 0, 0, 0, 0, 0}, {1}},
        {"AOI321 C alone", tag::AOI321, {0, 0, 0, 0, 0, 1}, {0}},
        {"AOI321 A1 A2 without A3", tag::AOI321, {1, 1, 0, 0, 0, 0}, {1}},
        {"OA211", tag::OA211, {0, 1, 1, 1}, {1}},
        {"OAI31", tag::OAI31, {0, 0, 1, 1}, {0}},
        {"AO32 B group", tag::AO32, {1, 1, 0, 1, 1}, {1}},
        {"MUX S=1 copies B", tag::MUX, {0, 1, 1}, {1}},
        {"NMUX S=0 inverts A", tag::NMUX, {1, 0, 0}, {0}},
    };
    for (const Example& e : examples) {
        Cells cells;
        SimCell c = single_bit(e.tag, {});
        // All pins sit on consecutive nets from 2, so the design needs 2 + n nets.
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

// Net 2 starts at 0, so the first pass raises net 3 to 1 with one rising edge. The second pass
// rewrites the same value, which neither marks changed nor counts a toggle.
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

// Net 0 is stuck, so the inverter's write of 1 is dropped with no change or count until the net is
// released.
TEST(SingleBit, OutputOnStuckNetZeroChangesNothing) {
    Cells cells;
    cells.gate(tag::INV, {2, 0});  // without Y: output tied to net 0
    Design d = make_design(std::move(cells), 3);
    d.signals.changed = 0;
    eval_cells(d);
    EXPECT_EQ(d.signals.values[0], 0);
    EXPECT_EQ(d.signals.changed, 0);
    EXPECT_EQ(d.signals.rising[0], 0u);
    // unstick_signal reports success for an existing net here; the test stops if it does not.
    ASSERT_TRUE(unstick_signal(d, 0));
    eval_cells(d);
    EXPECT_EQ(d.signals.values[0], 1);  // released, the inverter overwrites it
}

// SN on one of the cell's own inputs: CON still comes from the old value.
TEST(SingleBit, AdderOutputsComeFromTheInputsAsRead) {
    // FA pins A B CI SN CON on nets 2 3 4 2 5, so SN shares net 2 with A.
    Cells cells;
    cells.gate(tag::FA, {2, 3, 4, 2, 5});  // SN onto A
    Design d = make_design(std::move(cells), 6);
    // A=1, B=1, CI=0 sums to 2: parity 0 gives SN 1, carry 1 gives CON 0. Net 2 ends at 1 and CON
    // is still computed from A=1 as read.
    put(d, {2, 3, 4}, 0b011);  // A=1 B=1 CI=0: SN 1, CON 0
    eval_cells(d);
    EXPECT_EQ(d.signals.values[2], 1);
    EXPECT_EQ(d.signals.values[5], 0);
}

// reset_design returns net 2 to 0 and clears its counts even though TIEHI drove it. Only the next
// pass restores the 1, counted as one fresh rising edge.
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
