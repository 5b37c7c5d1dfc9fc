/*
 * Tests build_cells, which turns a flattened netlist's cell_order into a CellArray. Each test
 * builds a one-module FlatNetlist with flat_of, then either expects success through built or
 * compares the failure text from error_of. The cases cover the reversed walk over cell_order,
 * constant and unknown bits, missing or unsupported cells, parameter parsing, the debug lines
 * printed to stdout, and cell mappings that change the type looked up or rename pins.
 */
#include "kelmora/cell/build_cells.hpp"

#include <gtest/gtest.h>

#include "cell/cell_test_support.hpp"

namespace kelmora {
namespace {

using test::failure_of;
using test::Ids;

using Bits = std::vector<BitVal>;

// Short form for a net bit; the four constants below cover every ConstBit value.
BitVal N(std::uint64_t id) { return BitVal::Net(id); }
const BitVal kZero = BitVal::Const(ConstBit::Zero), kOne = BitVal::Const(ConstBit::One),
             kX = BitVal::Const(ConstBit::X), kZ = BitVal::Const(ConstBit::Z);

// One cell for flat_of; params defaults to empty so entries written with three fields still
// compile.
struct CellEntry {
    std::string name;
    std::string type;
    std::vector<std::pair<std::string, Bits>> conns;
    std::vector<std::pair<std::string, AttributeVal>> params = {};
};

// A flattened top module whose cell_order is the given cells in the given order.
FlatNetlist flat_of(const std::vector<CellEntry>& cells) {
    // top_name must match the "top" module inserted at the end, and every HierName has an empty
    // path because all cells sit directly in that module.
    FlatNetlist flat;
    flat.top_name = "top";
    Module top;
    for (const CellEntry& entry : cells) {
        Cell cell;
        cell.type = entry.type;
        for (const auto& [port, bits] : entry.conns) cell.connections.insert(port, bits);
        for (const auto& [name, value] : entry.params) cell.parameters.insert(name, value);
        top.cells.insert(entry.name, std::move(cell));
        flat.cell_order.push_back(HierName{{}, entry.name});
    }
    flat.parsed_netlist.modules.insert("top", std::move(top));
    return flat;
}

// A two-input gate with single-bit A, B and Y pins.
CellEntry gate(std::string name, std::string type, std::uint64_t a, std::uint64_t b, std::uint64_t y) {
    return {std::move(name), std::move(type), {{"A", {N(a)}}, {"B", {N(b)}}, {"Y", {N(y)}}}};
}

// Throws on failure so a test that expects a build fails with the builder's message; a null
// mapping means no cell mapping.
CellArray built(const FlatNetlist& flat, const CellMappingMap* mapping = nullptr, DebugLines debug = DebugLines::Off) {
    auto r = build_cells(flat, mapping, debug);
    if (!r) throw std::runtime_error(r.error().message());
    return std::move(*r);
}

// Returns "<built>" on success, so a comparison against error text still fails visibly.
std::string error_of(const FlatNetlist& flat, const CellMappingMap* mapping = nullptr,
                     DebugLines debug = DebugLines::Off) {
    auto r = build_cells(flat, mapping, debug);
    return r ? "<built>" : r.error().message();
}

constexpr DebugLines kDebug = DebugLines::On;

// Only the first npins entries of pins are in use.
Ids pins_of(const SimCell& c) { return Ids(c.pins, c.pins + c.npins); }

// The array comes out reversed: cells[0] is the last entry in cell_order ($_XOR_ with pins 6, 7,
// 8), and cells[2] is the first.
TEST(BuildCells, CellsInReverseOrder) {
    const auto flat =
        flat_of({gate("first", "$_AND_", 2, 3, 4), gate("second", "$_OR_", 4, 5, 6), gate("third", "$_XOR_", 6, 7, 8)});
    const CellArray cells = built(flat);
    ASSERT_EQ(cells.cells.size(), 3u);
    EXPECT_EQ(cells.cells[0].tag, find_registration("$_XOR_")->tag);
    EXPECT_EQ(pins_of(cells.cells[0]), (Ids{6, 7, 8}));
    EXPECT_EQ(cells.cells[2].tag, find_registration("$_AND_")->tag);
}

// Constant One becomes id 1 and Zero becomes id 0, while net 9 is kept, giving {1,9,0}. The empty
// B is accepted.
TEST(BuildCells, ConstantBitsAndWordPins) {
    const auto flat = flat_of({{"add", "$add", {{"A", {kOne, N(9), kZero}}, {"B", {}}, {"Y", {N(12), N(13)}}}}});
    const CellArray cells = built(flat);
    EXPECT_EQ(cells.cells.size(), 1u);
    const auto a = cells.list(cells.cells[0], slot::A);
    EXPECT_EQ(Ids(a.begin(), a.end()), (Ids{1, 9, 0}));
    const auto y = cells.list(cells.cells[0], slot::Y);
    EXPECT_EQ(Ids(y.begin(), y.end()), (Ids{12, 13}));
}

// UNUSED is not a pin of $_NOT_, yet its bits are still checked. The first X or Z is the one
// named: with(kZ) yields N(4), Z, X, so the error names Z.
TEST(BuildCells, UndrivenOrUnknownBitsFailEvenOnUnusedPorts) {
    auto with = [](BitVal bad) {
        return flat_of({{"g", "$_NOT_", {{"A", {N(2)}}, {"Y", {N(3)}}, {"UNUSED", {N(4), bad, kX}}}}});
    };
    EXPECT_EQ(error_of(with(kX)), "Direction `X` not supported");
    EXPECT_EQ(error_of(with(kZ)), "Direction `Z` not supported");
    // Nothing is printed for a cell that fails on its connections.
    EXPECT_EQ(test::stdout_of([&] { error_of(with(kZ), nullptr, kDebug); }), "");
}

TEST(BuildCells, MissingAndUnsupportedCells) {
    auto flat = flat_of({gate("g", "$_AND_", 2, 3, 4)});
    // A cell_order name that the top module lacks; the path and the name are joined with dots in
    // the message.
    flat.cell_order.push_back(HierName{{"u", "v"}, "w"});
    EXPECT_EQ(error_of(flat), "Cell `u.v.w` doesn't exist");

    // The walk runs backwards: the last unsupported cell is the one reported.
    const auto two = flat_of({gate("a", "$mem", 2, 3, 4), gate("b", "$_AND_", 2, 3, 4), gate("c", "$dffe", 2, 3, 4)});
    EXPECT_EQ(error_of(two), "Unsupported cell `$dffe`");
    // Type names are matched case-sensitively, so $_and_ is unsupported.
    EXPECT_EQ(error_of(flat_of({gate("a", "$_and_", 2, 3, 4)})), "Unsupported cell `$_and_`");
}

// An empty order yields no cells, and even with debug on, nothing is printed.
TEST(BuildCells, EmptyOrderBuildsNothing) {
    std::string out = test::stdout_of([] { EXPECT_TRUE(built(flat_of({}), nullptr, kDebug).cells.empty()); });
    EXPECT_EQ(out, "");
}

// Strings are read as binary digits with at most one leading '+'. The empty string reads as 0,
// leading zeros beyond 64 digits are harmless, and anything wider than 64 bits saturates to
// UINT64_MAX. Signs in other places, other digits, underscores, spaces and letters give nullopt;
// "0101" reads as 5.
TEST(BuildCells, ParameterValues) {
    const std::string eighty_zeros_one = std::string(80, '0') + "1";
    const std::pair<AttributeVal, std::optional<std::uint64_t>> cases[] = {
        {std::uint64_t{7}, 7},
        {std::string(""), 0},
        {std::string("0101"), 5},
        {std::string("+101"), 5},
        {eighty_zeros_one, 1},
        {std::string(64, '1'), UINT64_MAX},
        {std::string("1") + std::string(63, '0'), std::uint64_t{1} << 63},
        {std::string("1") + std::string(64, '0'), UINT64_MAX},  // wider than 64 bits: saturated
        {std::string("+1") + std::string(299, '1'), UINT64_MAX},
        {std::string("-1"), std::nullopt},
        {std::string("1-"), std::nullopt},
        {std::string("12"), std::nullopt},
        {std::string("1_0"), std::nullopt},
        {std::string("+"), std::nullopt},
        {std::string("-"), std::nullopt},
        {std::string("++1"), std::nullopt},
        {std::string(" 1"), std::nullopt},
        {std::string("1x"), std::nullopt},
    };
    // On a mismatch, the failure message shows the value in its debug form.
    for (const auto& [value, want] : cases) EXPECT_EQ(parse_parameter(value), want) << attribute_debug_form(value);
}

// WIDTH "+011" is 3, matching the three reset bits. An empty EN_POLARITY reads as 0, so pol[1] is
// 0, while CLK_POLARITY "10" is 2 and, being nonzero, gives 1.
TEST(BuildCells, ParametersReachTheConstructor) {
    const auto flat = flat_of({{"ff",
                                "$adffe",
                                {{"CLK", {N(2)}}, {"ARST", {N(3)}}, {"EN", {N(4)}}, {"D", {N(5)}}, {"Q", {N(6)}}},
                                {{"WIDTH", std::string("+011")},
                                 {"ARST_VALUE", std::string("101")},
                                 {"CLK_POLARITY", std::string("10")},
                                 {"EN_POLARITY", std::string("")},
                                 {"ARST_POLARITY", std::uint64_t{1}}}}});
    const CellArray cells = built(flat);
    const SimCell& c = cells.cells[0];
    const auto rv = cells.list(c, slot::RESET_VALUE);
    EXPECT_EQ(Ids(rv.begin(), rv.end()), (Ids{1, 0, 1}));
    EXPECT_EQ(c.pol[0], 1);
    EXPECT_EQ(c.pol[1], 0);
    EXPECT_EQ(c.pol[2], 1);
}

// Unreadable parameters are reported even with debug off, in the parameters' order. P1 "0" parses
// and is not printed, and the quote and newline in Q's value appear escaped in its line.
TEST(BuildCells, UnreadableParametersAreReportedWithoutDebug) {
    const auto flat =
        flat_of({{"g",
                  "$_AND_",
                  {{"A", {N(2)}}, {"B", {N(3)}}, {"Y", {N(4)}}},
                  {{"P2", std::string("1x")}, {"P1", std::string("0")}, {"Q\"", std::string("a\"b\n")}}}});
    const std::string out = test::stdout_of([&] { built(flat); });
    EXPECT_EQ(out, "Ignoring parameter `P2=S(\"1x\")`\nIgnoring parameter `Q\"=S(\"a\\\"b\\n\")`\n");
}

// The only parameter is unreadable and ignored, so the $dff constructor fails with the missing-key
// failure after printing the ignore line.
TEST(BuildCells, RequiredParameterLeftOutFails) {
    const auto flat = flat_of(
        {{"ff", "$dff", {{"CLK", {N(2)}}, {"D", {N(5)}}, {"Q", {N(6)}}}, {{"CLK_POLARITY", std::string("1-")}}}});
    std::optional<std::string> failure;
    const std::string out = test::stdout_of([&] { failure = failure_of([&] { built(flat); }); });
    EXPECT_EQ(failure, test::kMissingKey);
    EXPECT_EQ(out, "Ignoring parameter `CLK_POLARITY=S(\"1-\")`\n");
}

// Register reset values wider than 64 bits keep every bit; a flag wider
// than 64 bits is set when any of its bits is.
TEST(BuildCells, WideParameters) {
    std::string reset(100, '0');
    // String index 0 is the highest bit: in a 100-digit string, index 0 is bit 99 and index 35 is
    // bit 64.
    reset[0] = reset[100 - 1 - 64] = reset[100 - 1 - 1] = '1';  // bits 99, 64 and 1
    const auto flat =
        flat_of({{"ff",
                  "$adffe",
                  {{"CLK", {N(2)}}, {"ARST", {N(3)}}, {"EN", {N(4)}}, {"D", Bits(100, N(5))}, {"Q", Bits(100, N(6))}},
                  {{"WIDTH", std::uint64_t{100}},
                   {"ARST_VALUE", reset},
                   {"CLK_POLARITY", std::string("1") + std::string(64, '0')},
                   {"EN_POLARITY", std::string(70, '0')},
                   {"ARST_POLARITY", std::uint64_t{1}}}}});
    std::string out;
    // Captures stdout while keeping the built array for the checks below.
    const CellArray cells = [&] {
        CellArray c;
        out = test::stdout_of([&] { c = built(flat); });
        return c;
    }();
    EXPECT_EQ(out, "");
    const SimCell& c = cells.cells[0];
    const auto rv = cells.list(c, slot::RESET_VALUE);
    // List index i holds bit i, so the string's first character lands at index 99.
    Ids want(100, 0);
    want[1] = want[64] = want[99] = 1;
    EXPECT_EQ(Ids(rv.begin(), rv.end()), want);
    EXPECT_EQ(c.pol[0], 1);
    EXPECT_EQ(c.pol[1], 0);
}

// Debug lines follow the reversed walk, so $_DFF_P_ is printed first. A cell's ignored parameters
// are printed before its "Parsing cell" line, and only the $_AND_ cell's connections are dumped
// here.
TEST(BuildCells, DebugLinesPerCellInOrder) {
    auto first = gate("first", "$_AND_", 2, 3, 4);
    first.params = {{"BAD", std::string("x")}};
    const auto flat = flat_of({first, {"second", "$_DFF_P_", {{"C", {N(5)}}, {"D", {N(6)}}, {"Q", {N(7)}}}}});
    const std::string out = test::stdout_of([&] { built(flat, nullptr, kDebug); });
    EXPECT_EQ(out,
              "Parsing cell `$_DFF_P_`\n"
              "Ignoring parameter `BAD=S(\"x\")`\n"
              "Parsing cell `$_AND_`\n"
              "Parsing connections: {\n"
              "    \"A\": [\n        2,\n    ],\n"
              "    \"B\": [\n        3,\n    ],\n"
              "    \"Y\": [\n        4,\n    ],\n"
              "}\n");
}

// Lines printed before the failure stay in the output; no connection dump follows for the
// unsupported cell.
TEST(BuildCells, UnsupportedCellHasWrittenItsLines) {
    CellEntry mem{"m", "$mem_v2", {}, {{"INIT", std::string("xx")}}};
    const auto flat = flat_of({mem});
    std::string message;
    const std::string out = test::stdout_of([&] { message = error_of(flat, nullptr, kDebug); });
    EXPECT_EQ(message, "Unsupported cell `$mem_v2`");
    EXPECT_EQ(out, "Ignoring parameter `INIT=S(\"xx\")`\nParsing cell `$mem_v2`\n");
}

// The mapping changes which registration is looked up, while the debug line still names the cell's
// own type.
TEST(BuildCells, MappingChangesTheTypeLookedUp) {
    const auto flat = flat_of({gate("g", "$_AND_", 2, 3, 4)});
    const CellMappingMap to_or{{"$_AND_", CellMapping{"$_OR_", std::nullopt}}};
    {
        std::string out = test::stdout_of([&] {
            const CellArray cells = built(flat, &to_or, kDebug);
            EXPECT_EQ(cells.cells[0].tag, find_registration("$_OR_")->tag);
            EXPECT_EQ(pins_of(cells.cells[0]), (Ids{2, 3, 4}));
        });
        EXPECT_EQ(out.substr(0, out.find('\n') + 1), "Parsing cell `$_AND_`\n");
    }

    const CellMappingMap to_unknown{{"$_AND_", CellMapping{"MY_AND", std::nullopt}}};
    EXPECT_EQ(error_of(flat, &to_unknown), "Unsupported cell `MY_AND`");
    // A mapped type is not mapped again, and other types are untouched.
    const CellMappingMap chain{{"$_AND_", CellMapping{"$_OR_", std::nullopt}},
                               {"$_OR_", CellMapping{"MISSING", std::nullopt}}};
    // $_AND_ maps to $_OR_, and the $_OR_ entry pointing at MISSING is never applied.
    EXPECT_EQ(built(flat, &chain).cells[0].tag, find_registration("$_OR_")->tag);
    const auto unknown = flat_of({gate("g", "AND_CELL", 2, 3, 4)});
    // A type with no mapping entry is looked up unchanged.
    EXPECT_EQ(error_of(unknown, &to_or), "Unsupported cell `AND_CELL`");
}

TEST(BuildCells, PortRenames) {
    const auto flat = flat_of({{"g", "AND", {{"I0", {N(2)}}, {"I1", {N(3)}}, {"O", {N(4)}}}}});
    auto mapping = [](std::unordered_map<std::string, std::string> renames) {
        return CellMappingMap{{"AND", CellMapping{"$_AND_", std::move(renames)}}};
    };
    // A rename for a pin the cell does not connect (NOT_CONNECTED) is accepted.
    const auto renamed = mapping({{"I0", "A"}, {"I1", "B"}, {"O", "Y"}, {"NOT_CONNECTED", "C"}});
    EXPECT_EQ(pins_of(built(flat, &renamed).cells[0]), (Ids{2, 3, 4}));

    // Renames that do not fit the cell, and a target that the cell's own pins do not fit.
    const struct {
        CellMappingMap mapping;
        const char* error;
    } bad[] = {
        {mapping({{"I0", "A"}, {"I1", "A"}, {"O", "Y"}}),
         "cell_mapping of `AND`: pins `I0` and `I1` are both renamed to `A`"},
        {mapping({{"I0", "A"}, {"O", "Y"}}), "cell_mapping of `AND`: the renames have no entry for its pin `I1`"},
        {mapping({}), "cell_mapping of `AND`: the renames have no entry for its pin `I0`"},
        {mapping({{"I0", "A"}, {"I1", "B"}, {"O", "Q"}}),
         "cell_mapping of `AND`: pin `O` is renamed to `Q`, which `$_AND_` does not have"},
        {CellMappingMap{
             {"AND", CellMapping{"$_MUX_",
                                 std::unordered_map<std::string, std::string>{{"I0", "A"}, {"I1", "B"}, {"O", "Y"}}}}},
         "cell_mapping of `AND`: `$_MUX_` needs a pin `S`, and none is mapped onto it"},
        {CellMappingMap{{"AND", CellMapping{"$_AND_", std::nullopt}}},
         "cell_mapping of `AND`: `$_AND_` needs a pin `A`, and none is mapped onto it"},
    };
    for (const auto& c : bad) EXPECT_EQ(error_of(flat, &c.mapping), c.error);

    // A cell without connections gets the target's pins from nowhere.
    const auto tie = flat_of({{"t", "TIE", {}}});
    // With no connections and empty renames, the target's required pin A has no source.
    const CellMappingMap tie_map{{"TIE", CellMapping{"$_BUF_", std::unordered_map<std::string, std::string>{}}}};
    EXPECT_EQ(error_of(tie, &tie_map), "cell_mapping of `TIE`: `$_BUF_` needs a pin `A`, and none is mapped onto it");
    // An unconnected Y stays allowed, as it is for the target's own cells.
    const auto open_y = flat_of({{"g", "AND", {{"I0", {N(2)}}, {"I1", {N(3)}}}}});
    // The unconnected Y becomes pin id 0.
    EXPECT_EQ(pins_of(built(open_y, &renamed).cells[0]), (Ids{2, 3, 0}));
}

TEST(BuildCells, RenamedMapIsWhatTheConstructorPrints) {
    const auto flat = flat_of({{"g", "BUF", {{"Z", {N(7)}}, {"I", {N(6)}}}}});
    const CellMappingMap mapping{
        {"BUF", CellMapping{"$_BUF_", std::unordered_map<std::string, std::string>{{"I", "A"}, {"Z", "Y"}}}}};
    const std::string out = test::stdout_of([&] { built(flat, &mapping, kDebug); });
    // The debug line shows the original type, but the connection dump already uses the renamed
    // pins.
    EXPECT_EQ(out,
              "Parsing cell `BUF`\n"
              "Parsing connections: {\n    \"A\": [\n        6,\n    ],\n    \"Y\": [\n        7,\n    ],\n}\n");
}

TEST(BuildCells, ConnectionConversionMatchesBitsToNetIds) {
    // Covers an empty list, constants mixed with the largest net id, and lists containing Z or X,
    // each of which must give the same ids or the same error as bits_to_net_ids.
    const Bits bits[] = {{}, {N(5), kZero, kOne, N(UINT64_MAX)}, {N(3), kZ, kX}, {kX, kZ}};
    for (const Bits& b : bits) {
        const auto flat = flat_of({{"n", "$not", {{"A", b}, {"Y", {}}}, {{"A_SIGNED", std::uint64_t{0}}}}});
        const auto expected = bits_to_net_ids(b);
        auto r = build_cells(flat, nullptr, DebugLines::Off);
        ASSERT_EQ(r.has_value(), expected.has_value());
        if (expected) {
            const auto a = r->list(r->cells[0], slot::A);
            EXPECT_EQ(Ids(a.begin(), a.end()), *expected);
        } else {
            EXPECT_EQ(r.error().message(), expected.error().message());
        }
    }
}

}  // namespace
}  // namespace kelmora
