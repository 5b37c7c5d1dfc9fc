/*
 * Checks the netlist writer: read_ok parses fixture text with read_netlist, and each test compares
 * write_netlist_json output byte for byte, or reads the output back and checks that the records
 * and a second writing match. The fixtures use shorthand input forms, such as a top-level array
 * holding the creator, records given as arrays, and directions as single-key objects. The expected
 * strings show the canonical form the writer emits: object records with every field present,
 * defaults filled in, and a fixed field order per record.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelmora/netlist/json.hpp"

namespace kelmora {
namespace {

// A failed read is recorded as a test failure showing the input and error text, and an empty
// Netlist is returned so the test still reaches its comparisons.
Netlist read_ok(std::string_view json) {
    auto r = read_netlist(json);
    EXPECT_TRUE(r.has_value()) << json << "\n -> " << r.error().text();
    return r ? std::move(*r) : Netlist{};
}

// An empty object reads as a netlist with an empty creator and no modules, yet the writer still
// emits both keys.
TEST(JsonWriter, EmptyNetlist) { EXPECT_EQ(write_netlist_json(read_ok("{}")), R"({"creator":"","modules":{}})"); }

// The module is a list of six records in this order: attributes, parameter defaults, ports, cells,
// memories and netnames. Omitted fields come out as 0 or {}, and the uint64 maximum and int64
// minimum pass through unchanged.
TEST(JsonWriter, EveryRecordWithAllFieldsInDeclarationOrder) {
    const Netlist n = read_ok(R"(["yosys",{"m":[
        {"top":1,"src":"a.v"}, {"W":"0101"},
        {"a":{"bits":[2,"0"],"direction":{"inout":null},"offset":-3}},
        {"g":{"connections":{"Y":[4,"x","z","1"]},"type":"$and","port_directions":{"Y":"output"}}},
        {"r":[0,{},8,16]},
        {"n":{"bits":[18446744073709551615],"offset":-9223372036854775808,"upto":1,"signed":7}}]}])");
    EXPECT_EQ(write_netlist_json(n),
              R"({"creator":"yosys","modules":{"m":{"attributes":{"top":1,"src":"a.v"},)"
              R"("parameter_default_values":{"W":"0101"},)"
              R"("ports":{"a":{"direction":"inout","bits":[2,"0"],"offset":-3,"upto":0,"signed":0}},)"
              R"("cells":{"g":{"hide_name":0,"type":"$and","parameters":{},"attributes":{},)"
              R"("port_directions":{"Y":"output"},"connections":{"Y":[4,"x","z","1"]}}},)"
              R"("memories":{"r":{"hide_name":0,"attributes":{},"width":8,"size":16,"start_offset":0}},)"
              R"("netnames":{"n":{"hide_name":0,"bits":[18446744073709551615],"offset":-9223372036854775808,)"
              R"("upto":1,"signed":7,"attributes":{}}}}}})");
}

TEST(JsonWriter, StringEscapes) {
    struct Case {
        std::string text;
        std::string json;
    };
    const std::vector<Case> cases = {
        {"a\tb", R"("a\tb")"},
        {"q\"b\\s", R"("q\"b\\s")"},
        {"\b\f\n\r", R"("\b\f\n\r")"},
        {std::string("\x00\x01\x1b\x1f", 4), R"("\u0000\u0001\u001b\u001f")"},
        {"a/b \x7f \u00e9\u4e2d\U0001F600", "\"a/b \x7f \u00e9\u4e2d\U0001F600\""},
        {"", R"("")"},
    };
    for (const Case& c : cases) {
        std::string out;
        write_json_string(out, c.text);
        EXPECT_EQ(out, c.json);
    }
    // Module names written as object keys go through the same escaping.
    Netlist n;
    n.modules.insert("a\tb", Module{});
    EXPECT_EQ(write_netlist_json(n),
              R"({"creator":"","modules":{"a\tb":{"attributes":{},"parameter_default_values":{},"ports":{},)"
              R"("cells":{},"memories":{},"netnames":{}}}})");
}

// The input mixes escapes, bit and direction shorthands, an int64-minimum offset and a
// uint64-maximum start_offset. After one trip the records must be equal, and a second writing must
// give the same text.
TEST(JsonWriter, ReadingTheOutputGivesEqualRecords) {
    const std::string json = R"({"creator":"c\u0001\u00e9","modules":{
        "top":{"attributes":{"top":1,"blob":"\"\\\/\b\f\n\r\t"},
          "ports":{"clk":["input",[2]],"q":{"direction":"output","bits":[3,"x"],"upto":1,"signed":1,"offset":-1}},
          "cells":{"$d":{"hide_name":1,"type":"$_DFF_P_","parameters":{"INIT":"01x"},"attributes":{"src":"t.v:3"},
                          "port_directions":{"C":"input","D":{"input":null},"Q":"output"},
                          "connections":{"C":[2],"D":[{"1":null}],"Q":[3]}}},
          "memories":{"mem":{"width":4,"size":2,"start_offset":18446744073709551615}},
          "netnames":{"clk":{"bits":[2]},"q":[1,[3,"z"],-9223372036854775808,0,0,{"k":0}]}},
        "empty":[]}})";
    const Netlist first = read_ok(json);
    const std::string written = write_netlist_json(first);
    const Netlist second = read_ok(written);
    EXPECT_EQ(first, second);
    EXPECT_EQ(write_netlist_json(second), written);
}

}  // namespace
}  // namespace kelmora
