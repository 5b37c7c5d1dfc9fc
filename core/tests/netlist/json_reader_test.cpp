/*
 * Checks read_netlist result by result. A successful read is compared field by field or against an
 * equal read, and a failure by its whole error text, line and column included. Helpers wrap a
 * fragment in the smallest netlist that puts it in a cell, port, attribute or bit list, so the
 * expected columns follow from the prefix length. The tests cover empty forms, object versus array
 * records, defaults, repeated names, skipping of unknown members, each value kind, integer ranges,
 * escaping in messages, syntax errors and the nesting limit.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "kelmora/netlist/json.hpp"

namespace kelmora {
namespace {

// The error text of reading json, or "ok".
std::string outcome(std::string_view json) {
    auto r = read_netlist(json);
    return r ? "ok" : r.error().text();
}

// Returns the parsed netlist, or records a failure with the input and error text and returns an
// empty Netlist, so the calling test can go on. The streamed message, and with it r.error(), is
// only built when the check fails.
Netlist read_ok(std::string_view json) {
    auto r = read_netlist(json);
    EXPECT_TRUE(r.has_value()) << json << "\n -> " << r.error().text();
    return r ? std::move(*r) : Netlist{};
}

// Wrappers that put a fragment where the record layer reads it. The
// prefixes are 30, 30, 35 and 42 bytes long, so a column is 30/35/42 plus
// the column inside the fragment.
std::string in_cell(std::string_view cell) {
    // Example: in_cell("{}") puts the fragment's closing brace at column 30 + 2 = 32, the column
    // the missing-field error reports.
    return "{\"modules\":{\"m\":{\"cells\":{\"c\":" + std::string(cell) + "}}}}";
}
std::string in_port(std::string_view port) {
    return "{\"modules\":{\"m\":{\"ports\":{\"p\":" + std::string(port) + "}}}}";
}
std::string in_attr(std::string_view v) {
    return "{\"modules\":{\"m\":{\"attributes\":{\"a\":" + std::string(v) + "}}}}";
}
// The prefix already opens the bits list, so the fragment is its elements and the first one starts
// at column 43.
std::string in_bits(std::string_view b) {
    return "{\"modules\":{\"m\":{\"netnames\":{\"n\":{\"bits\":[" + std::string(b) + "]}}}}}";
}

struct Case {
    std::string json;
    std::string expected;
};

// Each mismatch names the input that caused it.
void expect_outcomes(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(outcome(c.json), c.expected) << c.json;
}

// An empty object or array, with or without surrounding whitespace, gives no creator and no
// modules. In array form the first element is the creator and the second the modules map.
TEST(JsonReader, EmptyNetlistForms) {
    for (const char* json : {"{}", "[]", "[\"\"]", "{\"modules\":{}}", " \t\r\n{ }\n", "[\"\",{}]"}) {
        const Netlist n = read_ok(json);
        EXPECT_TRUE(n.creator.empty()) << json;
        EXPECT_TRUE(n.modules.empty()) << json;
    }
    // A one-element array supplies only the creator.
    EXPECT_EQ(read_ok("[\"yosys\"]").creator, "yosys");
}

// An empty object, an empty array and six empty maps in array form all yield a module equal to a
// default Module.
TEST(JsonReader, EmptyModuleFormsHaveSixEmptyMaps) {
    for (const char* module : {"{}", "[]", "[{},{},{},{},{},{}]"}) {
        const Netlist n = read_ok(std::string("{\"modules\":{\"top\":") + module + "}}");
        ASSERT_EQ(n.modules.size(), 1u);
        EXPECT_EQ(n.modules[0].first, "top");
        EXPECT_EQ(n.modules[0].second, Module{}) << module;
    }
}

// Both forms must read to equal netlists, with array elements in field order. A module is
// attributes, a map the object form here omits, ports, cells, memories, then netnames. A port is
// direction, bits, offset, upto, signed. A cell is hide_name, type, parameters, attributes,
// port_directions, connections. A memory is hide_name, attributes, width, size, start_offset. A
// netname is hide_name, bits, offset, upto, signed, attributes.
TEST(JsonReader, RecordsInObjectAndArrayFormAgree) {
    const Netlist objects = read_ok(R"({"creator":"c","modules":{"m":{
        "attributes":{"top":1},
        "ports":{"a":{"direction":"input","bits":[2,3],"offset":-3,"upto":1,"signed":1}},
        "cells":{"g":{"hide_name":1,"type":"$and","parameters":{"W":"0101"},"attributes":{},
                      "port_directions":{"Y":"output"},"connections":{"Y":[4,"x"]}}},
        "memories":{"r":{"hide_name":0,"attributes":{},"width":8,"size":16,"start_offset":2}},
        "netnames":{"a":{"hide_name":0,"bits":[2,3],"offset":5,"upto":0,"signed":0,"attributes":{"src":"a.v:1"}}}}}})");
    const Netlist arrays = read_ok(R"(["c",{"m":[
        {"top":1}, {},
        {"a":["input",[2,3],-3,1,1]},
        {"g":[1,"$and",{"W":"0101"},{},{"Y":"output"},{"Y":[4,"x"]}]},
        {"r":[0,{},8,16,2]},
        {"a":[0,[2,3],5,0,0,{"src":"a.v:1"}]}]}])");
    EXPECT_EQ(objects, arrays);

    const Module& m = objects.modules[0].second;
    const Port& a = *m.ports.find("a");
    EXPECT_EQ(a.direction, PortDirection::Input);
    EXPECT_EQ(a.offset, -3);
    EXPECT_EQ(a.bits, (std::vector<BitVal>{BitVal::Net(2), BitVal::Net(3)}));
    const Cell& g = *m.cells.find("g");
    EXPECT_EQ(g.type, "$and");
    EXPECT_EQ(std::get<std::string>(*g.parameters.find("W")), "0101");
    // In a bit list an integer is a net number and the string "x" is a constant.
    EXPECT_EQ(*g.connections.find("Y"), (std::vector<BitVal>{BitVal::Net(4), BitVal::Const(ConstBit::X)}));
    EXPECT_EQ(m.memories.find("r")->start_offset, 2u);
    EXPECT_EQ(std::get<std::uint64_t>(*m.attributes.find("top")), 1u);
}

// Absent optional fields read as zero or empty. An array record may stop after its last required
// field: ["output",[]] is a full port, while RecordLayerFailures shows that shorter arrays are
// rejected.
TEST(JsonReader, DefaultsOfAbsentFields) {
    const Netlist n = read_ok(in_cell(R"({"type":"t","connections":{}})"));
    const Cell& c = *n.modules[0].second.cells.find("c");
    EXPECT_EQ(c.hide_name, 0u);
    EXPECT_TRUE(c.parameters.empty() && c.attributes.empty() && c.port_directions.empty());
    const Port p = *read_ok(in_port(R"(["output",[]])")).modules[0].second.ports.find("p");
    EXPECT_EQ(p, (Port{PortDirection::Output, {}, 0, 0, 0}));
}

// A second use of a name keeps the first one's slot, but its whole record replaces the earlier
// one: type becomes "second" and the later record's connection is present.
TEST(JsonReader, RepeatedNameKeepsFirstPlaceAndLaterValue) {
    const Netlist n = read_ok(R"({"modules":{"m":{"cells":{
        "a":{"type":"first","connections":{}},
        "b":{"type":"b","connections":{}},
        "a":{"type":"second","connections":{"Y":[1]}}}}}})");
    const auto& cells = n.modules[0].second.cells;
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0].first, "a");
    EXPECT_EQ(cells[0].second.type, "second");
    EXPECT_EQ(cells[0].second.connections.size(), 1u);
    EXPECT_EQ(cells[1].first, "b");
}

TEST(JsonReader, NamesAreComparedAfterUnescaping) {
    const Netlist n = read_ok(R"({"modules":{"a\u0062":{},"ab":{"attributes":{"k":1}}},"\u0063reator":"\/"})");
    ASSERT_EQ(n.modules.size(), 1u);
    EXPECT_EQ(n.modules[0].first, "ab");
    EXPECT_EQ(n.creator, "/");
}

// Members the reader does not know are skipped, whatever their shape, at the top and in modules,
// cells, ports and netnames. 1e400 is accepted here though SyntaxFailuresWithPositions rejects it
// as an attribute value, so skipped numbers are checked for syntax but not for range.
TEST(JsonReader, UnknownMembersAreSkippedAtAnyLevel) {
    const Netlist n = read_ok(R"({"x":[1,{"y":null},"\u00e9"],"modules":{"m":{"foo":{"bar":[1e400,-0.5e-9999]},
        "cells":{"c":{"type":"t","zzz":[[[]]],"connections":{}}},
        "ports":{"p":{"direction":"input","bits":[],"extra":{"a":{"b":true}}}},
        "netnames":{"n":{"bits":[],"note":"q"}}}},"tail":false})");
    const Module& m = n.modules[0].second;
    EXPECT_EQ(m.cells.size(), 1u);
    EXPECT_EQ(m.ports.size(), 1u);
    EXPECT_EQ(m.netnames.size(), 1u);
}

// An attribute value is a string or an integer up to the largest u64. An empty string and zero are
// kept as such.
TEST(JsonReader, AttributeValues) {
    const Netlist n = read_ok(in_attr(R"("0101","b":18446744073709551615,"c":"","d":0)"));
    const auto& attrs = n.modules[0].second.attributes;
    EXPECT_EQ(std::get<std::string>(*attrs.find("a")), "0101");
    EXPECT_EQ(std::get<std::uint64_t>(*attrs.find("b")), 18446744073709551615u);
    EXPECT_EQ(std::get<std::string>(*attrs.find("c")), "");
    EXPECT_EQ(std::get<std::uint64_t>(*attrs.find("d")), 0u);

    // In most rows the column is just past the value. After the 35-byte prefix, "-1" takes columns
    // 36 and 37, so the error is at 38; twenty digits end at 55, giving 56.
    const std::string no_match = "data did not match any variant of untagged enum AttributeVal at line 1 column ";
    expect_outcomes({
        {in_attr("null"), no_match + "40"},
        {in_attr("true"), no_match + "40"},
        {in_attr("1.5"), no_match + "39"},
        {in_attr("1e2"), no_match + "39"},
        {in_attr("-1"), no_match + "38"},
        {in_attr("-0"), no_match + "38"},
        {in_attr("18446744073709551616"), no_match + "56"},
        {in_attr("[]"), no_match + "38"},
        {in_attr("{\"k\":1}"), no_match + "43"},
        {in_attr("null ,\"b\":1"), no_match + "40"},  // stopped at the comma
    });
}

// A bit is a net number up to the largest u64, one of the strings "x", "0" and "1", or an object
// whose one key names a constant and whose value is null.
TEST(JsonReader, BitValues) {
    const Netlist n = read_ok(in_bits(R"(7,"x",{"z":null},"0","1",{"1" : null},0,18446744073709551615)"));
    EXPECT_EQ(n.modules[0].second.netnames.find("n")->bits,
              (std::vector<BitVal>{BitVal::Net(7), BitVal::Const(ConstBit::X), BitVal::Const(ConstBit::Z),
                                   BitVal::Const(ConstBit::Zero), BitVal::Const(ConstBit::One),
                                   BitVal::Const(ConstBit::One), BitVal::Net(0), BitVal::Net(18446744073709551615u)}));

    // Rejected: a digit string, a negative, a non-null value, two keys, no key, capitals and null.
    // The string "7" spans columns 43 to 45 and is reported at 46.
    const std::string no_match = "data did not match any variant of untagged enum BitVal at line 1 column ";
    expect_outcomes({
        {in_bits("\"7\""), no_match + "46"},
        {in_bits("-1"), no_match + "45"},
        {in_bits("{\"x\":0}"), no_match + "50"},
        {in_bits("{\"x\":null,\"z\":null}"), no_match + "62"},
        {in_bits("{}"), no_match + "45"},
        {in_bits("\"X\""), no_match + "46"},
        {in_bits("null"), no_match + "47"},
        {in_bits("1,\"7\",2"), no_match + "48"},  // stopped after the comma
        {in_bits("1,\"7\" , 2"), no_match + "50"},
    });
}

// A direction is one of three lower-case names, given either as a string or as an object with that
// one key and a null value.
TEST(JsonReader, PortDirections) {
    for (const auto& [text, dir] : std::vector<std::pair<std::string, PortDirection>>{
             {"\"input\"", PortDirection::Input},
             {"\"output\"", PortDirection::Output},
             {"\"inout\"", PortDirection::Inout},
             {"{\"output\":null}", PortDirection::Output},
             {"{ \"inout\" : null }", PortDirection::Inout},
         }) {
        const Netlist n = read_ok(in_port("{\"direction\":" + text + ",\"bits\":[]}"));
        EXPECT_EQ(n.modules[0].second.ports.find("p")->direction, dir) << text;
    }
    const auto port = [](std::string_view dir) {
        return in_port("{\"direction\":" + std::string(dir) + ",\"bits\":[]}");
    };
    const std::string variants = ", expected one of `input`, `output`, `inout` at line 1 column ";
    // A wrong name is an unknown variant, reported at the end of the name. Other value kinds, an
    // empty object or an extra key fail as "expected value". A non-null value under a known key is
    // a wrong type for unit.
    expect_outcomes({
        {port("\"in\""), "unknown variant `in`" + variants + "47"},
        {port("\"Input\""), "unknown variant `Input`" + variants + "50"},
        {port("{\"in\":null}"), "unknown variant `in`" + variants + "48"},
        {port("1"), "expected value at line 1 column 44"},
        {port("null"), "expected value at line 1 column 44"},
        {port("[\"input\"]"), "expected value at line 1 column 44"},
        {port("{\"input\":0}"), "invalid type: integer `0`, expected unit at line 1 column 53"},
        {port("{\"input\":\"\"}"), "invalid type: string \"\", expected unit at line 1 column 54"},
        {port("{\"input\":null,\"x\":1}"), "expected value at line 1 column 56"},
        {port("{1:null}"), "invalid type: integer `1`, expected variant identifier at line 1 column 45"},
        {port("{}"), "expected value at line 1 column 45"},
    });
}

// Missing fields are reported in declaration order, under the record's own name; array forms
// report their length and the record's element count. A repeated key is reported past the second
// key and any blanks after it: the key ends at column 62, so the rows with one and two blanks give
// 63 and 64. An extra element, or a trailing comma before the closing bracket, fails at column 49.
TEST(JsonReader, RecordLayerFailures) {
    expect_outcomes({
        // The first required field missing, in declaration order.
        {in_cell("[0]"), "invalid length 1, expected struct Cell with 6 elements at line 1 column 33"},
        {in_cell("[]"), "invalid length 1, expected struct Cell with 6 elements at line 1 column 32"},
        {in_cell("[0,\"t\",{},{},{}]"), "invalid length 5, expected struct Cell with 6 elements at line 1 column 46"},
        {in_cell("{}"), "missing field `type` at line 1 column 32"},
        {in_cell("{\"connections\":{}}"), "missing field `type` at line 1 column 48"},
        {in_cell("{\"type\":\"a\"}"), "missing field `connections` at line 1 column 42"},
        {in_port("{\"bits\":[]}"), "missing field `direction` at line 1 column 41"},
        {in_port("[]"), "invalid length 0, expected struct Port with 5 elements at line 1 column 32"},
        {in_port("[\"input\"]"), "invalid length 1, expected struct Port with 5 elements at line 1 column 39"},
        {"{\"modules\":{\"m\":{\"memories\":{\"r\":{\"width\":1}}}}}", "missing field `size` at line 1 column 44"},
        {"{\"modules\":{\"m\":{\"memories\":{\"r\":[0,{}]}}}}",
         "invalid length 2, expected struct Memory with 5 elements at line 1 column 39"},
        {"{\"modules\":{\"m\":{\"netnames\":{\"n\":[0]}}}}",
         "invalid length 1, expected struct Netname with 6 elements at line 1 column 36"},
        // Duplicates are reported at the second key.
        {in_port("{\"direction\":\"input\",\"direction\":\"output\"}"),
         "duplicate field `direction` at line 1 column 62"},
        {in_port("{\"direction\":\"input\",\"direction\" :\"output\"}"),
         "duplicate field `direction` at line 1 column 63"},
        {in_port("{\"direction\":\"input\",\"direction\"  :1}"), "duplicate field `direction` at line 1 column 64"},
        {"{\"creator\":\"a\",\"creator\":\"b\"}", "duplicate field `creator` at line 1 column 24"},
        // Longer than the record.
        {in_port("[\"input\",[],0,0,0,0]"), "trailing characters at line 1 column 49"},
        {in_port("[\"input\",[],0,0,0,]"), "trailing comma at line 1 column 49"},
        {in_port("[\"input\",[],]"), "trailing comma at line 1 column 43"},
        // Wrong kinds of value.
        {"5", "invalid type: integer `5`, expected struct Netlist at line 1 column 1"},
        {"null", "invalid type: null, expected struct Netlist at line 1 column 4"},
        {"\"abc\"", "invalid type: string \"abc\", expected struct Netlist at line 1 column 5"},
        {"{\"modules\":{\"m\":7}}", "invalid type: integer `7`, expected struct Module at line 1 column 17"},
        {in_cell("\"c\""), "invalid type: string \"c\", expected struct Cell at line 1 column 33"},
        {in_port("false"), "invalid type: boolean `false`, expected struct Port at line 1 column 35"},
        {"{\"modules\":[]}", "invalid type: sequence, expected a map at line 1 column 11"},
        {"{\"modules\":{\"m\":{\"cells\":{\"c\":{\"type\":\"t\",\"connections\":{\"A\":{}}}}}}}",
         "invalid type: map, expected a sequence at line 1 column 61"},
        {"{\"creator\":1}", "invalid type: integer `1`, expected a string at line 1 column 12"},
        {"{\"creator\":[1]}", "invalid type: sequence, expected a string at line 1 column 11"},
        {in_cell("{\"type\":-2.5}"), "invalid type: floating point `-2.5`, expected a string at line 1 column 42"},
    });
}

TEST(JsonReader, IntegerFields) {
    const auto hide = [](std::string_view v) { return in_cell("{\"hide_name\":" + std::string(v) + "}"); };
    const auto offset = [](std::string_view v) { return in_port("[\"input\",[]," + std::string(v) + "]"); };
    EXPECT_EQ(read_ok(offset("-9223372036854775808")).modules[0].second.ports.find("p")->offset, INT64_MIN);
    EXPECT_EQ(read_ok(offset("9223372036854775807")).modules[0].second.ports.find("p")->offset, INT64_MAX);
    const std::string at = " at line 1 column ";
    expect_outcomes({
        {hide("true"), "invalid type: boolean `true`, expected u64" + at + "47"},
        {hide("null"), "invalid type: null, expected u64" + at + "47"},
        {hide("-1"), "invalid value: integer `-1`, expected u64" + at + "45"},
        {hide("1.5"), "invalid type: floating point `1.5`, expected u64" + at + "46"},
        {hide("1e3"), "invalid type: floating point `1000`, expected u64" + at + "46"},
        {hide("18446744073709551616"), "invalid type: floating point `18446744073709552000`, expected u64" + at + "63"},
        {hide("-0"), "invalid type: floating point `-0`, expected u64" + at + "45"},
        {hide("1e20"), "invalid type: floating point `100000000000000000000`, expected u64" + at + "47"},
        {hide("1.5e-7"), "invalid type: floating point `0.00000015`, expected u64" + at + "49"},
        {hide("123.4560"), "invalid type: floating point `123.456`, expected u64" + at + "51"},
        {hide("\"1\""), "invalid type: string \"1\", expected u64" + at + "46"},
        {hide("[1]"), "invalid type: sequence, expected u64" + at + "43"},
        {hide("{}"), "invalid type: map, expected u64" + at + "43"},
        {offset("9223372036854775808"), "invalid value: integer `9223372036854775808`, expected i64" + at + "61"},
        {offset("-9223372036854775809"),
         "invalid type: floating point `-9223372036854776000`, expected i64" + at + "62"},
        {offset("0.1"), "invalid type: floating point `0.1`, expected i64" + at + "45"},
        {offset("true"), "invalid type: boolean `true`, expected i64" + at + "46"},
    });
}

TEST(JsonReader, FoundStringsAreShownEscaped) {
    expect_outcomes({
        {in_cell(R"({"hide_name":"a\"b\\c\n\t\r\u0000\u001b\u007f\u00e9"})"),
         "invalid type: string \"a\\\"b\\\\c\\n\\t\\r\\0\\u{1b}\\u{7f}\u00e9\", expected u64 at line 1 column 82"},
    });
}

TEST(JsonReader, SyntaxFailuresWithPositions) {
    const std::string at = " at line 1 column ";
    expect_outcomes({
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {"\n", "EOF while parsing a value at line 2 column 0"},
        {"{} x", "trailing characters at line 1 column 4"},
        {"{}{}", "trailing characters at line 1 column 3"},
        {"{", "EOF while parsing an object at line 1 column 1"},
        {"[", "EOF while parsing a list at line 1 column 1"},
        {"[\"\",", "EOF while parsing a value at line 1 column 4"},
        {"{\"creator\"", "EOF while parsing an object at line 1 column 10"},
        {"{\"creator\":", "EOF while parsing a value at line 1 column 11"},
        {"{\"creator\" \"x\"}", "expected `:` at line 1 column 12"},
        {"{\"creator\":\"x\" \"modules\"}", "expected `,` or `}` at line 1 column 16"},
        {"{\"creator\":\"x\",}", "trailing comma at line 1 column 16"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"[\"\" {}]", "expected `,` or `]` at line 1 column 5"},
        {"x", "expected value at line 1 column 1"},
        {"{\"creator\":\"\\q\"}", "invalid escape at line 1 column 14"},
        {"{\"creator\":\"abc", "EOF while parsing a string at line 1 column 15"},
        {"{\n  \"creator\": 1\n}", "invalid type: integer `1`, expected a string at line 2 column 14"},
        {"{\n\"creator\":\"a\",\r\n\"creator\":\"b\"}", "duplicate field `creator` at line 3 column 9"},
        // Generic values inside an attribute.
        {in_attr("[1,]"), "trailing comma" + at + "39"},
        {in_attr("{\"a\":1,}"), "trailing comma" + at + "43"},
        {in_attr("[1 2]"), "expected `,` or `]`" + at + "39"},
        {in_attr("{\"a\" 1}"), "expected `:`" + at + "41"},
        {in_attr("{\"a\":1 \"b\":2}"), "expected `,` or `}`" + at + "43"},
        {in_attr("{1:2}"), "key must be a string" + at + "37"},
        {in_attr("tru"), "expected ident" + at + "39"},
        {in_attr("nul"), "expected ident" + at + "39"},
        {in_attr("fals"), "expected ident" + at + "40"},
        {in_attr("\"\\x\""), "invalid escape" + at + "38"},
        {in_attr("\"\\u12G4\""), "invalid escape" + at + "42"},
        {in_attr("\"\\uDC00\""), "lone leading surrogate in hex escape" + at + "42"},
        {in_attr("\"\\uD800\\u0041\""), "lone leading surrogate in hex escape" + at + "48"},
        {in_attr("\"\\uD800\""), "unexpected end of hex escape" + at + "43"},
        {in_attr("\"\\uD800\\n\""), "unexpected end of hex escape" + at + "44"},
        {in_attr("01"), "invalid number" + at + "37"},
        {in_attr("1."), "invalid number" + at + "38"},
        {in_attr("1.e5"), "invalid number" + at + "38"},
        {in_attr("1e"), "invalid number" + at + "38"},
        {in_attr("1e+"), "invalid number" + at + "39"},
        {in_attr("-"), "invalid number" + at + "37"},
        {in_attr("-a"), "invalid number" + at + "37"},
        {in_attr("1e400"), "number out of range" + at + "40"},
        {in_attr("-1e309"), "number out of range" + at + "41"},
        {in_attr("\"a\tb\""), "control character (\\u0000-\\u001F) found while parsing a string" + at + "38"},
        {in_attr("\"\xff\""), "invalid unicode code point" + at + "38"},
        {in_attr("\"\xc3\x28\""), "invalid unicode code point" + at + "39"},
        {in_attr("\"\xed\xa0\x80\""), "invalid unicode code point" + at + "40"},  // encoded surrogate
        {in_attr("\"\xc0\xaf\""), "invalid unicode code point" + at + "39"},      // overlong
        {in_attr("\"abc"), "EOF while parsing a string" + at + "43"},
        // Skipped values: checked by the skipping reader, which knows no trailing comma.
        {"{\"x\":[1,]}", "expected value at line 1 column 9"},
        {"{\"x\":{\"a\":1,}}", "key must be a string at line 1 column 13"},
        {"{\"x\":[1 2]}", "expected `,` or `]` at line 1 column 9"},
        {"{\"x\":01}", "invalid number at line 1 column 7"},
        {"{\"x\":\"\\uDC00\"}", "lone leading surrogate in hex escape at line 1 column 12"},
        {"{\"x\":\"\xff\"}", "invalid unicode code point at line 1 column 8"},
        {"{\"x\":[", "EOF while parsing a list at line 1 column 6"},
        {"{\"x\":{\"a\":1,", "EOF while parsing an object at line 1 column 12"},
        {"{\"x\":-", "invalid number at line 1 column 6"},
    });
}

// The limit lets 127 levels be open, counting the netlist object; a 128th level fails where its
// bracket is. A bit list already sits under six levels: netlist, modules, module, netnames, the
// net and its bits. So 123 more brackets pass the limit there.
TEST(JsonReader, NestingLimit) {
    // Netlist, modules, module and attributes are the first four levels.
    const auto nested = [](std::size_t n) { return in_attr(std::string(n, '[') + std::string(n, ']')); };
    // Four levels are open at the attribute, so the 124th bracket is the 128th level and fails at
    // column 35 + 124 = 159. With 123 brackets the value is read in full and fails only as a
    // non-attribute, at 35 + 246 + 1 = 282, just past the last bracket.
    EXPECT_EQ(outcome(nested(124)), "recursion limit exceeded at line 1 column 159");
    EXPECT_EQ(outcome(nested(123)),
              "data did not match any variant of untagged enum AttributeVal at line 1 column 282");
    // In bit lists and skipped members too.
    EXPECT_EQ(outcome(in_bits(std::string(123, '[') + std::string(123, ']'))).substr(0, 24),
              "recursion limit exceeded");
    // A skipped member sits under only one level, so 126 brackets read and the 127th fails at
    // column 5 + 127 = 132.
    EXPECT_EQ(outcome("{\"x\":" + std::string(126, '[') + std::string(126, ']') + "}"), "ok");
    EXPECT_EQ(outcome("{\"x\":" + std::string(127, '[')), "recursion limit exceeded at line 1 column 132");
    // A million open brackets stop at the limit.
    EXPECT_EQ(outcome(in_attr(std::string(1000000, '['))), "recursion limit exceeded at line 1 column 159");
}

}  // namespace
}  // namespace kelmora
