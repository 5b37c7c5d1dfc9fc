/*
 * Tests flatten_netlist, which takes a parsed netlist, an optional top module name, per-module
 * cell order lists and an optional hierarchy separator, and returns a FlatNetlist or a
 * DesignError. Helpers build attribute maps, cells and nets, and Builder wraps a netlist whose one
 * module "top" is marked, so that each test adds cells and nets and then flattens. The checks
 * cover the choice of top module, cell ordering from the list, scopes gathered from $scopeinfo
 * cells and nets, how cell and net names split into scope and leaf, failures on X or Z bits, and
 * one large module.
 */
#include "kelmora/netlist/flatten.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kelmora {
namespace {

using Attrs = std::vector<std::pair<std::string, AttributeVal>>;

// Short builders for a string or a numeric attribute value.
AttributeVal S(std::string s) { return AttributeVal{std::move(s)}; }
AttributeVal N(std::uint64_t n) { return AttributeVal{n}; }

NameMap<AttributeVal> attr_map(const Attrs& attrs) {
    NameMap<AttributeVal> m;
    // Inserts the pairs in the order given, so tests control attribute order.
    for (const auto& [k, v] : attrs) m.insert(k, v);
    return m;
}

// Only type and attributes are set; every other cell field keeps its default.
Cell make_cell(std::string type, const Attrs& attrs = {}) {
    Cell c;
    c.type = std::move(type);
    c.attributes = attr_map(attrs);
    return c;
}

Netname make_net(std::vector<BitVal> bits, const Attrs& attrs = {}) {
    Netname n;
    n.bits = std::move(bits);
    n.attributes = attr_map(attrs);
    return n;
}

// Concatenation without `"lit" + std::string`, which trips a false
// -Wrestrict in g++ 12.
template <class... Parts>
std::string cat(const Parts&... parts) {
    // Appends each part in turn through a fold expression, so each part must be something
    // std::string::append accepts.
    std::string out;
    (out.append(parts), ...);
    return out;
}

// Wraps plain ids as net bits, keeping their order.
std::vector<BitVal> nets(std::initializer_list<std::uint64_t> ids) {
    std::vector<BitVal> out;
    for (const auto id : ids) out.push_back(BitVal::Net(id));
    return out;
}

// A netlist whose only module "top" is marked as top.
struct Builder {
    // flatten moves this netlist away, so each Builder is flattened only once.
    Netlist netlist;
    // Looked up after insertion, so it points at the stored module and not at the local one that
    // was moved from.
    Module* top;

    Builder() {
        Module m;
        m.attributes.insert("top", N(1));
        netlist.modules.insert("top", std::move(m));
        top = netlist.modules.find("top");
    }
    // Adds a cell to top with type $_AND_ unless told otherwise, and returns the builder so that
    // calls can chain.
    Builder& cell(std::string name, std::string type = "$_AND_", const Attrs& attrs = {}) {
        top->cells.insert(std::move(name), make_cell(std::move(type), attrs));
        return *this;
    }
    Builder& net(std::string name, std::vector<BitVal> bits, const Attrs& attrs = {}) {
        top->netnames.insert(std::move(name), make_net(std::move(bits), attrs));
        return *this;
    }
    // Gives only "top" an order list, empty by default, and passes no top name, so the "top"
    // attribute decides the choice.
    Result<FlatNetlist> flatten(std::optional<std::string> sep = std::nullopt, std::vector<std::string> list = {}) {
        ModuleCellOrder order;
        order["top"] = std::move(list);
        return flatten_netlist(std::move(netlist), std::nullopt, std::move(order), std::move(sep));
    }
};

// The display text from to_string is what most assertions compare.
std::vector<std::string> display(const std::vector<HierName>& names) {
    std::vector<std::string> out;
    for (const auto& n : names) out.push_back(n.to_string());
    return out;
}

// Keys in iteration order, used to check both the names and the order of the rewritten top module.
std::vector<std::string> keys(const NameMap<Cell>& m) {
    std::vector<std::string> out;
    for (const auto& e : m) out.push_back(e.first);
    return out;
}

std::vector<std::string> keys(const NameMap<Netname>& m) {
    std::vector<std::string> out;
    for (const auto& e : m) out.push_back(e.first);
    return out;
}

// --- Top module choice ---

TEST(FlattenTop, TopAttributeMustReadAsOne) {
    // Accepted strings are binary text whose value is one, with any leading zeros and at most one
    // leading plus. Refused are blanks, a minus, a second sign, other characters, values other
    // than one, and a string whose value overflows 64 bits.
    const std::vector<std::pair<AttributeVal, bool>> cases = {
        {N(1), true},
        {S("1"), true},
        {S("01"), true},
        {S("+1"), true},
        {S(std::string(100, '0') + "1"), true},
        {S("+0001"), true},
        {N(0), false},
        {N(2), false},
        {S("10"), false},
        {S("0"), false},
        {S("-1"), false},
        {S(""), false},
        {S("+"), false},
        {S("-"), false},
        {S("++1"), false},
        {S("1 "), false},
        {S(" 1"), false},
        {S("1a"), false},
        {S("true"), false},
        {S(std::string(64, '0') + "1" + std::string(64, '0')), false},
    };
    for (const auto& [val, marked] : cases) {
        Netlist nl;
        Module m;
        m.attributes.insert("top", val);
        nl.modules.insert("m", std::move(m));
        ModuleCellOrder order{{"m", {}}};
        const auto r = flatten_netlist(std::move(nl), std::nullopt, std::move(order), std::nullopt);
        EXPECT_EQ(r.has_value(), marked) << (std::holds_alternative<std::string>(val) ? std::get<std::string>(val)
                                                                                      : "N");
        if (r) {
            EXPECT_EQ(r->top_name, "m");
        } else {
            EXPECT_EQ(r.error().message(), "Missing top module");
        }
    }
}

// Modules a, b and c each hold one cell; b is marked by a string, c by a number, and a not at all.
Netlist three_modules() {
    Netlist nl;
    Module a, b, c;
    b.attributes.insert("top", S("1"));
    c.attributes.insert("top", N(1));
    a.cells.insert("ca", make_cell("$_AND_"));
    b.cells.insert("cb", make_cell("$_OR_"));
    c.cells.insert("cc", make_cell("$_XOR_"));
    nl.modules.insert("a", std::move(a));
    nl.modules.insert("b", std::move(b));
    nl.modules.insert("c", std::move(c));
    return nl;
}

TEST(FlattenTop, ChoiceAndFailures) {
    const ModuleCellOrder all{{"a", {}}, {"b", {}}, {"c", {}}};
    struct Case {
        std::optional<std::string> top_module;
        ModuleCellOrder order;
        std::optional<std::string> want;  // none: "Missing top module"
    };
    // A named top is used even when unmarked, but it must exist. With no name, the first marked
    // module in file order, b, is chosen. The chosen module needs an entry in the order map: a
    // missing list for b fails rather than falling back to c.
    const std::vector<Case> cases = {
        {std::nullopt, all, "b"},  // first marked in file order
        {"a", all, "a"},           // given, though unmarked
        {"c", all, "c"},
        {"nope", all, std::nullopt},
        {"", all, std::nullopt},
        {std::nullopt, {{"a", {}}, {"c", {}}}, std::nullopt},  // no list for b
        {std::nullopt, {}, std::nullopt},
        {"a", {{"b", {}}}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto r = flatten_netlist(three_modules(), c.top_module, c.order, std::nullopt);
        ASSERT_EQ(r.has_value(), c.want.has_value()) << c.top_module.value_or("<none>");
        if (r) {
            EXPECT_EQ(r->top_name, *c.want);
            // top() must refer to the module stored under that name in parsed_netlist.
            EXPECT_EQ(&r->top(), r->parsed_netlist.modules.find(*c.want));
        } else {
            EXPECT_EQ(r.error().kind, DesignError::Kind::TopModule);
            EXPECT_EQ(r.error().message(), "Missing top module");
        }
    }
}

TEST(FlattenTop, NoMarkedModuleFails) {
    // A module with no top attribute is never picked when no name is given.
    Netlist nl;
    nl.modules.insert("m", Module{});
    const auto r = flatten_netlist(std::move(nl), std::nullopt, ModuleCellOrder{{"m", {}}}, std::nullopt);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "Missing top module");
}

// An empty module (Yosys writes it as a blackbox, which torder skips) needs
// no list; one with cells does.
TEST(FlattenTop, TopOfNoCellsNeedsNoList) {
    // The top holds a net but no cells, so an empty order map is accepted and the net is still
    // flattened.
    Netlist empty;
    Module m;
    m.attributes.insert("top", N(1));
    m.netnames.insert("y", Netname{});
    empty.modules.insert("m", std::move(m));
    const auto r = flatten_netlist(std::move(empty), std::nullopt, ModuleCellOrder{}, std::nullopt);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->top_name, "m");
    EXPECT_TRUE(r->cell_order.empty());
    EXPECT_EQ(r->hier_nets.size(), 1u);

    // Module a holds a cell, so a missing list for it gets the same refusal.
    const auto with_cells = flatten_netlist(three_modules(), "a", ModuleCellOrder{}, std::nullopt);
    ASSERT_FALSE(with_cells);
    EXPECT_EQ(with_cells.error().message(), "Missing top module");
}

TEST(FlattenTop, OtherModulesAreUntouched) {
    // Only the top module is rewritten; a and b must equal a fresh, untouched copy.
    const Netlist before = three_modules();
    const auto r = flatten_netlist(three_modules(), "c", ModuleCellOrder{{"c", {}}}, "/");
    ASSERT_TRUE(r);
    EXPECT_EQ(*r->parsed_netlist.modules.find("a"), *before.modules.find("a"));
    EXPECT_EQ(*r->parsed_netlist.modules.find("b"), *before.modules.find("b"));
}

TEST(ReadBinaryU64, UnsignedBinaryText) {
    // Accepts digits 0 and 1 with at most one leading plus and any number of leading zeros.
    // Sixty-four ones give the maximum, while a one followed by sixty-four zeros overflows and
    // gives nullopt, as do empty text, a lone sign, a minus and other characters.
    const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases = {
        {"0", 0},
        {"1", 1},
        {"0101", 5},
        {"+101", 5},
        {std::string(80, '0') + "1", 1},
        {std::string(64, '1'), std::numeric_limits<std::uint64_t>::max()},
        {cat("1", std::string(63, '0')), std::uint64_t{1} << 63},
        {cat("1", std::string(64, '0')), std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"-1", std::nullopt},
        {"++1", std::nullopt},
        {"12", std::nullopt},
        {"1_0", std::nullopt},
        {"1 ", std::nullopt},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(read_binary_u64(text), want) << text;
}

// --- Cell order ---

TEST(FlattenOrder, ListedFirstThenUnlistedInFileOrder) {
    Builder b;
    for (const char* n : {"c0", "c1", "c2", "c3", "c4"}) b.cell(n);
    // The list names c3 twice plus an unknown "ghost". Repeats after the first and unknown names
    // are dropped, so the order is c3, c1, c0, then the unlisted c2 and c4 in file order.
    const auto r = b.flatten(std::nullopt, {"c3", "ghost", "c1", "c3", "c0"});
    ASSERT_TRUE(r);
    const std::vector<std::string> want = {"c3", "c1", "c0", "c2", "c4"};
    EXPECT_EQ(display(r->cell_order), want);
    // The top module's cells are reordered to match cell_order.
    EXPECT_EQ(keys(r->top().cells), want);
}

TEST(FlattenOrder, EmptyListKeepsFileOrder) {
    Builder b;
    for (const char* n : {"z", "a", "m"}) b.cell(n);
    // An empty list leaves insertion order z, a, m, not a sorted one.
    const auto r = b.flatten();
    ASSERT_TRUE(r);
    EXPECT_EQ(display(r->cell_order), (std::vector<std::string>{"z", "a", "m"}));
}

TEST(FlattenOrder, StableForSmallAndLargeModules) {
    // Sizes around the point where library sorts switch from insertion sort.
    for (const int count : {20, 21, 40, 300}) {
        Builder b;
        std::vector<std::string> file, list;
        for (int i = 0; i < count; ++i) {
            // Since 7919 shares no factor with these counts, i*7919 % count gives each position a
            // distinct name out of numeric order, so any sort by name would show.
            file.push_back(cat("n", std::to_string((i * 7919) % count)));
            b.cell(file.back());
        }
        // List every third cell, in reverse file order.
        for (int i = count - 1; i >= 0; --i)
            if (i % 3 == 0) list.push_back(file[i]);
        // Expected: listed cells first in list order, then the unlisted ones in file order.
        std::vector<std::string> want = list;
        for (int i = 0; i < count; ++i)
            if (i % 3 != 0) want.push_back(file[i]);
        const auto r = b.flatten(std::nullopt, list);
        ASSERT_TRUE(r);
        EXPECT_EQ(display(r->cell_order), want) << count;
        EXPECT_EQ(keys(r->top().cells), want) << count;
    }
}

TEST(FlattenOrder, OrderNamesAreExactRawCellNames) {
    // The list matches the netlist key, not the cleaned-up display text.
    Builder b;
    b.cell("u1/x").cell("u1/ y").cell("z");
    // "u1.x" matches no raw key, so u1/x stays unlisted and comes last, while "u1/ y" matches
    // exactly and displays as u1.y with its blank removed.
    const auto r = b.flatten("/", {"z", "u1.x", "u1/ y"});
    ASSERT_TRUE(r);
    EXPECT_EQ(display(r->cell_order), (std::vector<std::string>{"z", "u1.y", "u1.x"}));
}

// --- Scope markers ---

TEST(FlattenScopes, ScopeInfoMarkersGivePaths) {
    // $scopeinfo cells leave cells and the order and only add a scope path. Their hdlname string
    // drops one trailing blank and splits on single spaces: "a  b" gives a, an empty part, and b;
    // "a  " gives a and an empty part; a tab stays inside a part. A missing, numeric,
    // binary-looking or empty hdlname falls back to the cell name.
    Builder b;
    b.cell("u0", "$scopeinfo")
        .cell("real", "$_AND_")
        .cell("u1", "$scopeinfo", {{"hdlname", S("a b ")}})
        .cell("u2", "$scopeinfo", {{"hdlname", S("a  b")}})
        .cell("u3", "$scopeinfo", {{"hdlname", S("p\tq r")}})
        .cell("u4", "$scopeinfo", {{"hdlname", N(3)}})
        .cell("u5", "$scopeinfo", {{"hdlname", S("0101")}})
        .cell("u6", "$scopeinfo", {{"hdlname", S("")}})
        .cell("u7", "$scopeinfo", {{"hdlname", S(" ")}})
        .cell("u8", "$scopeinfo", {{"hdlname", S("a  ")}})
        .cell("u9", "$scopeinfoX");
    const auto r = b.flatten();
    ASSERT_TRUE(r);
    const std::unordered_set<ScopePath, ScopePathHash> want = {
        {"u0"}, {"a", "b"}, {"a", "", "b"}, {"p\tq", "r"}, {"u4"}, {"u5"}, {"u6"}, {""}, {"a", ""}};
    // real and u9 add no scope because no separator is given.
    EXPECT_EQ(r->scopes, want);
    EXPECT_EQ(display(r->cell_order), (std::vector<std::string>{"real", "u9"}));
    EXPECT_EQ(keys(r->top().cells), (std::vector<std::string>{"real", "u9"}));
}

TEST(FlattenScopes, NetsAddTheirScopes) {
    Builder b;
    // Every net's scope lands in scopes, so even plain, with no hdlname, contributes the empty
    // path.
    b.net("plain", nets({2})).net("q", nets({3}), {{"hdlname", S("u1 sub q")}}).net("a /b", nets({4}));
    const auto r = b.flatten("/");
    ASSERT_TRUE(r);
    // The separator rule for nets adds the cleaned scope only (through hier_nets).
    const std::unordered_set<ScopePath, ScopePathHash> want = {{}, {"u1", "sub"}, {"a"}};
    EXPECT_EQ(r->scopes, want);
}

// --- Cell names ---

struct CellNameCase {
    std::string name;
    Attrs attrs;
    std::optional<std::string> sep;
    // Expected scope path and leaf of the single cell after flattening.
    ScopePath want_scope;
    std::string want_leaf;
    std::vector<ScopePath> want_scopes;  // the whole scope set of a module without nets
};

TEST(FlattenCellNames, Rules) {
    // A string scopename is one part with all blanks removed, and in these cases the leaf is the
    // text after the last dot. A numeric, empty or "01xz" scopename is ignored. A separator then
    // splits the name, the last piece being the leaf: "aaa" on "aa" gives an empty part and leaf
    // a. An empty separator splits at each UTF-8 character, keeping a two-byte character whole.
    // With neither, blanks go and the name stays whole.
    const std::vector<CellNameCase> cases = {
        {"c", {{"scopename", S("u 1")}}, std::nullopt, {"u1"}, "c", {}},
        {"u1.c", {{"scopename", S("u1")}}, std::nullopt, {"u1"}, "c", {}},
        {"$flatten\\u1.c", {{"scopename", S("u1")}}, std::nullopt, {"u1"}, "c", {}},
        {"c", {{"scopename", S("a b ")}}, std::nullopt, {"ab"}, "c", {}},  // one part, not split
        {"c", {{"scopename", S("a.b")}}, std::nullopt, {"a.b"}, "c", {}},
        // Ignored scopename values fall through to the next rule.
        {"x/c", {{"scopename", N(1)}}, "/", {"x"}, "c", {{"x"}}},
        {"x/c", {{"scopename", S("")}}, "/", {"x"}, "c", {{"x"}}},
        {"x/c", {{"scopename", S("01xz")}}, "/", {"x"}, "c", {{"x"}}},
        {"x/c", {{"scopename", S("s")}}, "/", {"s"}, "x/c", {}},
        {"a/b/c", {}, "/", {"a", "b"}, "c", {{"a", "b"}}},
        {"plain", {}, "/", {}, "plain", {{}}},
        {"a //b", {}, "/", {"a", ""}, "b", {{"a ", ""}}},  // raw pieces join the scope list
        {"a::b::c", {}, "::", {"a", "b"}, "c", {{"a", "b"}}},
        {"aaa", {}, "aa", {""}, "a", {{""}}},
        {"ab", {}, "", {"", "a", "b"}, "", {{"", "a", "b"}}},
        {"", {}, "", {""}, "", {{""}}},
        {"\xC3\xA9z", {}, "", {"", "\xC3\xA9", "z"}, "", {{"", "\xC3\xA9", "z"}}},
        // Cells never consult hdlname.
        {"c", {{"hdlname", S("p q")}}, std::nullopt, {}, "c", {}},
        {" a b ", {}, std::nullopt, {}, "ab", {}},
        {"$flatten\\u.c", {}, std::nullopt, {}, "$flatten\\u.c", {}},
        {"$flatten\\u.c", {}, ".", {"$flatten\\u"}, "c", {{"$flatten\\u"}}},
    };
    for (const auto& c : cases) {
        Builder b;
        b.cell(c.name, "$_AND_", c.attrs);
        const auto r = b.flatten(c.sep);
        ASSERT_TRUE(r) << c.name;
        ASSERT_EQ(r->cell_order.size(), 1u);
        EXPECT_EQ(r->cell_order[0], (HierName{c.want_scope, c.want_leaf})) << c.name;
        // The rewritten cells map is keyed by the display text of the new name.
        EXPECT_EQ(keys(r->top().cells), std::vector<std::string>{r->cell_order[0].to_string()}) << c.name;
        const std::unordered_set<ScopePath, ScopePathHash> want(c.want_scopes.begin(), c.want_scopes.end());
        EXPECT_EQ(r->scopes, want) << c.name;
    }
}

TEST(FlattenCellNames, SharedDisplayTextKeepsOneEntry) {
    // Both raw names display as a.b, so cells keep one entry while cell_order lists both. The
    // later cell, T2, takes the key but sits at the first cell's position, and lookups by either
    // name never return T1.
    Builder b;
    b.cell("a/b", "T1").cell("mid", "T0").cell("a.b", "T2");
    const auto r = b.flatten("/");
    ASSERT_TRUE(r);
    EXPECT_EQ(display(r->cell_order), (std::vector<std::string>{"a.b", "mid", "a.b"}));
    EXPECT_EQ(keys(r->top().cells), (std::vector<std::string>{"a.b", "mid"}));
    EXPECT_EQ(r->top().cells[0].second.type, "T2");
    for (const auto& n : r->cell_order) {
        const Cell* c = find_flat_cell(*r, n);
        ASSERT_NE(c, nullptr);
        EXPECT_NE(c->type, "T1");
    }
}

TEST(FlattenCellNames, RecordsKeptWhole) {
    Builder b;
    // Attributes, parameters, port directions, connections and hide_name must all come through
    // unchanged; only the key changes.
    Cell c = make_cell("$add", {{"src", S("x.v:3")}, {"scopename", S("u1")}});
    c.hide_name = 1;
    c.parameters.insert("A_WIDTH", S("00000000000000000000000000000010"));
    c.port_directions.insert("A", PortDirection::Input);
    c.connections.insert("A", {BitVal::Net(5), BitVal::Const(ConstBit::One)});
    b.top->cells.insert("u1.add", c);
    const auto r = b.flatten();
    ASSERT_TRUE(r);
    // Lookup goes by display text, so {u1}/add and {}/u1.add find the same cell, while a wrong
    // leaf or a different case finds nothing.
    const Cell* got = find_flat_cell(*r, HierName{{"u1"}, "add"});
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(*got, c);
    EXPECT_EQ(find_flat_cell(*r, HierName{{}, "u1.add"}), got);  // same display text
    EXPECT_EQ(find_flat_cell(*r, HierName{{}, "add"}), nullptr);
    EXPECT_EQ(find_flat_cell(*r, HierName{{"u1"}, "ADD"}), nullptr);
}

// --- Net names ---

struct NetNameCase {
    std::string name;
    Attrs attrs;
    std::optional<std::string> sep;
    ScopePath want_scope;
    std::string want_leaf;
};

TEST(FlattenNetNames, Rules) {
    // A string scopename wins over hdlname as one part with blanks removed. Otherwise a usable
    // hdlname drops one trailing blank, splits on spaces, and gives the leaf from its last part,
    // so "a.b a.b.q" yields leaf q. A binary-looking or numeric hdlname, or an empty scopename,
    // falls through to the separator, and with no separator the name just loses its blanks.
    const std::vector<NetNameCase> cases = {
        {"q", {{"scopename", S("u 1")}, {"hdlname", S("a b q")}}, std::nullopt, {"u1"}, "q"},
        {"q", {{"hdlname", S("a b q")}}, "/", {"a", "b"}, "q"},
        {"q", {{"hdlname", S("a b q ")}}, std::nullopt, {"a", "b"}, "q"},  // trailing blank dropped first
        {"q", {{"hdlname", S("a  q")}}, std::nullopt, {"a", ""}, "q"},
        {"q", {{"hdlname", S("solo")}}, std::nullopt, {}, "solo"},
        {"q", {{"hdlname", S("a.b a.b.q")}}, std::nullopt, {"a.b"}, "q"},
        {"x/q", {{"hdlname", S("01")}}, "/", {"x"}, "q"},
        {"x/q", {{"hdlname", N(7)}}, "/", {"x"}, "q"},
        {"x/q", {{"scopename", S("")}}, "/", {"x"}, "q"},
        {"a/b/q", {}, "/", {"a", "b"}, "q"},
        {"a/b/q", {}, std::nullopt, {}, "a/b/q"},
        {" q r ", {}, std::nullopt, {}, "qr"},
        {"ab", {}, "", {"", "a", "b"}, ""},
    };
    for (const auto& c : cases) {
        Builder b;
        b.net(c.name, nets({7, 8}), c.attrs);
        const auto r = b.flatten(c.sep);
        ASSERT_TRUE(r) << c.name;
        const HierName want{c.want_scope, c.want_leaf};
        ASSERT_EQ(r->hier_nets.size(), 1u);
        // hier_nets is keyed by the full HierName; named_nets below is keyed by its display text.
        EXPECT_EQ(r->hier_nets.begin()->first, want) << c.name;
        EXPECT_EQ(r->hier_nets.begin()->second, (NetIds{7, 8}));
        EXPECT_EQ(keys(r->top().netnames), std::vector<std::string>{want.to_string()});
        ASSERT_EQ(r->named_nets.size(), 1u);
        EXPECT_EQ(r->named_nets.at(want.to_string()), (NetIds{7, 8}));
        EXPECT_TRUE(r->scopes.contains(c.want_scope));
    }
}

TEST(FlattenNetNames, MapsAndIds) {
    // Constant 0 and 1 bits become ids 0 and 1, so u1.q maps to 9, 0, 1. "a b" and "ab" both
    // display as ab: the later bits 4, 5 win, and the entry keeps the place of "a b", ahead of
    // "empty".
    Builder b;
    b.net("clk", nets({2}))
        .net("u1.q", {BitVal::Net(9), BitVal::Const(ConstBit::Zero), BitVal::Const(ConstBit::One)},
             {{"hdlname", S("u1 q")}})
        .net("a b", nets({3}))
        .net("empty", {})
        .net("ab", nets({4, 5}));  // same name as "a b" once blanks go: later ids win
    const auto r = b.flatten();
    ASSERT_TRUE(r);
    EXPECT_EQ(keys(r->top().netnames), (std::vector<std::string>{"clk", "u1.q", "ab", "empty"}));
    EXPECT_EQ(r->top().netnames[2].second.bits, nets({4, 5}));
    EXPECT_EQ(r->hier_nets.size(), 4u);
    EXPECT_EQ(r->hier_nets.at(HierName{{"u1"}, "q"}), (NetIds{9, 0, 1}));
    EXPECT_EQ(r->hier_nets.at(HierName{{}, "ab"}), (NetIds{4, 5}));
    EXPECT_EQ(r->hier_nets.at(HierName{{}, "empty"}), NetIds{});
    EXPECT_EQ(r->named_nets.size(), 4u);
    EXPECT_EQ(r->named_nets.at("u1.q"), (NetIds{9, 0, 1}));
    EXPECT_EQ(r->named_nets.at("clk"), NetIds{2});
    const std::unordered_set<ScopePath, ScopePathHash> want = {{}, {"u1"}};
    EXPECT_EQ(r->scopes, want);
}

TEST(FlattenNetNames, DistinctHierNamesSharingDisplayText) {
    // The HierNames differ, {a, b}/x and {a.b}/x, so hier_nets keeps both. Both display as a.b.x,
    // though, so named_nets and netnames hold one entry each: netnames keeps the later bits, and
    // either set is accepted in named_nets.
    Builder b;
    b.net("x", nets({2}), {{"hdlname", S("a b x")}})
        .net("a.b.x", nets({3}), {{"scopename", S("a.b")}, {"hdlname", S("y x")}});  // scopename wins
    const auto r = b.flatten();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->hier_nets.size(), 2u);
    EXPECT_EQ(r->hier_nets.at(HierName{{"a", "b"}, "x"}), NetIds{2});
    EXPECT_EQ(r->hier_nets.at(HierName{{"a.b"}, "x"}), NetIds{3});
    ASSERT_EQ(r->named_nets.size(), 1u);
    const auto& ids = r->named_nets.at("a.b.x");
    EXPECT_TRUE(ids == NetIds{2} || ids == NetIds{3});
    EXPECT_EQ(keys(r->top().netnames), std::vector<std::string>{"a.b.x"});
    EXPECT_EQ(r->top().netnames[0].second.bits, nets({3}));
}

// --- Failures ---

TEST(FlattenFailures, ConstantXOrZBitInNamedNet) {
    // Named nets holding an X or Z constant fail with a Port error even when no cell uses them.
    // The message names the first bad bit met, scanning nets in insertion order and bits from left
    // to right.
    const BitVal x = BitVal::Const(ConstBit::X), z = BitVal::Const(ConstBit::Z);
    struct Case {
        std::vector<std::pair<std::string, std::vector<BitVal>>> nets;
        std::string want;
    };
    const std::vector<Case> cases = {
        {{{"a", {BitVal::Net(2), x}}}, "Direction `X` not supported"},
        {{{"a", {z}}}, "Direction `Z` not supported"},
        {{{"a", {z, x}}}, "Direction `Z` not supported"},
        {{{"ok", nets({2})}, {"a", {BitVal::Net(3), x}}, {"b", {z}}}, "Direction `X` not supported"},
        {{{"b", {z}}, {"a", {x}}}, "Direction `Z` not supported"},
    };
    for (const auto& c : cases) {
        Builder b;
        b.cell("g");  // no cell connects to the nets
        for (const auto& [name, bits] : c.nets) b.net(name, bits);
        const auto r = b.flatten();
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, DesignError::Kind::Port);
        EXPECT_EQ(r.error().message(), c.want);
    }
}

TEST(BitsToNetIds, ConvertsOrFailsOnFirstXZ) {
    const BitVal x = BitVal::Const(ConstBit::X), z = BitVal::Const(ConstBit::Z);
    // Net ids pass through up to the 64-bit maximum and constants 0 and 1 become ids 0 and 1. The
    // first X or Z stops the conversion, and its letter becomes the direction.
    EXPECT_EQ(bits_to_net_ids({}).value(), NetIds{});
    EXPECT_EQ(bits_to_net_ids({BitVal::Net(5), BitVal::Const(ConstBit::Zero), BitVal::Const(ConstBit::One),
                               BitVal::Net(std::numeric_limits<std::uint64_t>::max())})
                  .value(),
              (NetIds{5, 0, 1, std::numeric_limits<std::uint64_t>::max()}));
    EXPECT_EQ(bits_to_net_ids({BitVal::Net(5), x, z}).error().direction, "X");
    EXPECT_EQ(bits_to_net_ids({z, x}).error().direction, "Z");
    EXPECT_EQ(bits_to_net_ids({z}).error().kind, PortError::Kind::Direction);
}

// --- Scale ---

TEST(FlattenScale, ManyCellsAndNets) {
    // 300000 cells and as many nets spread over 100 scopes, u0 to u99, checked for results rather
    // than timing.
    constexpr int kCells = 300000;
    Builder b;
    b.top->cells.reserve(kCells);
    b.top->netnames.reserve(kCells);
    std::vector<std::string> list;
    list.reserve(kCells / 2);
    for (int i = 0; i < kCells; ++i) {
        const std::string name = cat("u", std::to_string(i % 100), "/c", std::to_string(i));
        Cell c = make_cell("$_AND_");
        c.connections.insert("A", nets({static_cast<std::uint64_t>(i) + 2}));
        b.top->cells.insert(name, std::move(c));
        b.top->netnames.insert(cat("u", std::to_string(i % 100), "/n", std::to_string(i)),
                               make_net(nets({static_cast<std::uint64_t>(i) + 2})));
        // Odd-indexed cells are listed and the list is reversed, so the order runs from c299999
        // down to c1, then the unlisted even cells from c0 up to c298... ending at c299998.
        if (i % 2 == 1) list.push_back(name);
    }
    std::reverse(list.begin(), list.end());
    const auto r = b.flatten("/", list);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->cell_order.size(), static_cast<std::size_t>(kCells));
    EXPECT_EQ(r->cell_order.front().to_string(), "u99.c299999");
    EXPECT_EQ(r->cell_order[kCells / 2].to_string(), "u0.c0");
    EXPECT_EQ(r->cell_order.back().to_string(), "u98.c299998");
    EXPECT_EQ(r->top().cells.size(), static_cast<std::size_t>(kCells));
    EXPECT_EQ(r->hier_nets.size(), static_cast<std::size_t>(kCells));
    // n12307 lands in u7 because 12307 mod 100 is 7, and it carries id 12307 + 2.
    EXPECT_EQ(r->named_nets.at("u7.n12307"), NetIds{12309});
    EXPECT_EQ(r->scopes.size(), 100u);
    // c105 lands in u5 because 105 mod 100 is 5, and its A connection holds net 105 + 2.
    const Cell* c = find_flat_cell(*r, HierName{{"u5"}, "c105"});
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(*c->connections.find("A"), nets({107}));
}

}  // namespace
}  // namespace kelmora
