// The loading pipeline: a small netlist built whole, and the first failure
// of each step, in the order of the steps, with its exact text.
#include "kelmora/load/load_design.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cell/cell_test_support.hpp"
#include "kelmora/netlist/cell_order.hpp"
#include "kelmora/netlist/json.hpp"

namespace kelmora {
namespace {

// top: y = a & b on nets 2, 3, 4; `cell` and `extra_port` replace parts.
std::string netlist(const std::string& cell_type = "$_AND_", const std::string& y_bits = "4",
                    const std::string& extra_port = "") {
    // Builds Yosys-style JSON for one top module with one cell g. cell_type becomes g's type.
    // y_bits is placed in port y, in g's Y connection and in netname y. extra_port is spliced into
    // the ports object just after y.
    return R"({"modules": {"top": {"attributes": {"top": "00000000000000000000000000000001"},
      "ports": {"a": {"direction": "input", "bits": [2]}, "b": {"direction": "input", "bits": [3]},
                "y": {"direction": "output", "bits": [)" +
           y_bits + "]}" + extra_port + R"(},
      "cells": {"g": {"hide_name": 0, "type": ")" +
           cell_type + R"(", "parameters": {}, "attributes": {},
                      "port_directions": {"A": "input", "B": "input", "Y": "output"},
                      "connections": {"A": [2], "B": [3], "Y": [)" +
           y_bits + R"(]}}},
      "netnames": {"a": {"hide_name": 0, "bits": [2]}, "b": {"hide_name": 0, "bits": [3]},
                   "y": {"hide_name": 0, "bits": [)" +
           y_bits + R"(]}}}}})";
}

// The order file lists the single cell g under module top.
const std::string kOrder = "module top\n  cell g\n";

// Passed as available_memory, so the net store may use at most half of 1000 bytes.
std::uint64_t tiny_memory() { return 1000; }

struct Outcome {
    std::string message;  // empty on success
    DesignError::Kind kind{};
    // The number of calls to the order reader, which shows whether the load got as far as reading
    // the order file.
    int order_reads = 0;
};

// The reader lambda counts each call and returns the same expected value every time, whether that
// is text or an error.
Outcome run(const std::string& json, std::expected<std::string, std::string> order, const LoadOptions& options) {
    Outcome out;
    const auto reader = [&]() {
        ++out.order_reads;
        return order;
    };
    // On success the message stays empty and kind stays value-initialised.
    auto d = load_design(json, reader, options);
    if (!d) {
        out.message = d.error().message();
        out.kind = d.error().kind;
    }
    return out;
}

TEST(LoadDesign, BuildsTheDesign) {
    auto d = load_design(netlist(), kOrder);
    ASSERT_TRUE(d) << d.error().message();
    EXPECT_EQ(d->flat.top_name, "top");
    ASSERT_EQ(d->sim_cells.cells.size(), 1u);
    EXPECT_EQ(d->sim_cells.cells[0].tag, tag::AND);
    // Ids 0 to 4: y's highest id, 4, sets the count at 5.
    EXPECT_EQ(d->signals.net_count, 5u);
    ASSERT_EQ(d->port_map.size(), 3u);
    EXPECT_FALSE(d->port_map.at("a").is_output);
    EXPECT_TRUE(d->port_map.at("y").is_output);
    EXPECT_EQ(d->port_map.at("y").cols, 1u);
    EXPECT_FALSE(d->clock_net);
}

// The options decide, whatever the environment says while the load runs.
TEST(LoadDesign, DebugLinesFollowTheOptions) {
    // The exact text that one load is expected to write to standard output for this netlist with
    // debug lines on.
    const std::string lines =
        "Parsing cell `$_AND_`\nParsing connections: {\n    \"A\": [\n        2,\n    ],\n"
        "    \"B\": [\n        3,\n    ],\n    \"Y\": [\n        4,\n    ],\n}\n";
    // The environment is first left unset and then set to "1". In both cases only options.debug
    // decides what is printed.
    for (const char* env : {static_cast<const char*>(nullptr), "1"}) {
        test::DebugEnv d(env);
        for (const DebugLines debug : {DebugLines::Off, DebugLines::On}) {
            LoadOptions options;
            options.debug = debug;
            const std::string out = test::stdout_of([&] { EXPECT_TRUE(load_design(netlist(), kOrder, options)); });
            EXPECT_EQ(out, debug == DebugLines::On ? lines : "") << (env ? env : "unset");
        }
    }
}

TEST(LoadDesign, FirstFailureOfEachStep) {
    using K = DesignError::Kind;
    // The Read case expects this text back unchanged as its message.
    const std::unexpected<std::string> unreadable("No such file or directory (os error 2)");
    const LoadOptions plain;
    LoadOptions small;
    small.available_memory = &tiny_memory;
    struct Case {
        const char* what;
        std::string json;
        std::expected<std::string, std::string> order;
        LoadOptions options;
        K kind;
        std::string message;
        int order_reads;
    };
    // Some cases hold two faults, to show which step reports first. The first case shows the
    // netlist is parsed before the order file is read (0 reads). "unsupported cell" pairs $nope
    // with an id too large for the store and expects the cell error. "store before the port map"
    // pairs the small store with an inout port and expects the store error.
    const Case cases[] = {
        {"netlist before the order file", "  ", unreadable, plain, K::Netlist,
         "EOF while parsing a value at line 1 column 2", 0},
        {"unreadable order file", netlist(), unreadable, plain, K::Read, "No such file or directory (os error 2)", 1},
        {"order file not UTF-8", netlist(), std::string("module top\n\xff\n"), plain, K::InvalidUtf8,
         "stream did not contain valid UTF-8", 1},
        {"no order list for the top", netlist(), std::string("module other\n"), plain, K::TopModule,
         "Missing top module", 1},
        {"unsupported cell before the store", netlist("$nope", "18446744073709551615"), kOrder, plain, K::Cell,
         "Unsupported cell `$nope`", 1},
        {"net id without a store", netlist("$_AND_", "18446744073709551615"), kOrder, plain, K::NetStore,
         "net id 18446744073709551615 is too large: the net store cannot hold 2^64 nets", 1},
        {"store beyond half the memory", netlist("$_AND_", "40"), kOrder, small, K::NetStore,
         "net id 40 needs a net store of 1271 bytes, more than half of the 1000 bytes of memory available", 1},
        {"store before the port map", netlist("$_AND_", "40", R"(, "io": {"direction": "inout", "bits": [5]})"), kOrder,
         small, K::NetStore,
         "net id 40 needs a net store of 1271 bytes, more than half of the 1000 bytes of memory available", 1},
        {"inout port", netlist("$_AND_", "4", R"(, "io": {"direction": "inout", "bits": [5]})"), kOrder, plain, K::Port,
         "Direction `inout` not supported", 1},
    };
    // Each case is compared on message, kind and the number of order reads.
    for (const Case& c : cases) {
        const Outcome out = run(c.json, c.order, c.options);
        EXPECT_EQ(out.message, c.message) << c.what;
        EXPECT_EQ(out.kind, c.kind) << c.what;
        EXPECT_EQ(out.order_reads, c.order_reads) << c.what;
    }
}

// An empty top module, with or without a list in the order file (Yosys'
// torder skips it as a blackbox), gets the two constant nets.
TEST(LoadDesign, EmptyTopHasTheTwoConstants) {
    const std::string empty_top =
        R"({"modules": {"top": {"attributes": {"top": "1"}, "ports": {}, "cells": {}, "netnames": {}}}})";
    // The empty order text gives no module list at all, and this must load the same as a list
    // naming top.
    for (const char* order : {"module top\n", ""}) {
        auto d = load_design(empty_top, order);
        ASSERT_TRUE(d) << order;
        // Only the two constant nets, 0 and 1, exist when no net is named.
        EXPECT_EQ(d->signals.net_count, 2u);
        EXPECT_TRUE(settle(*d));
    }
}

// The hook is polled between the steps; the first true ends the load.
TEST(LoadDesign, CancelHookStopsBetweenSteps) {
    // A successful load of this netlist polls four times. Stops at polls 1 to 4 each end the load,
    // and 5 is never reached, so that load completes.
    for (int stop_at = 1; stop_at <= 5; ++stop_at) {
        struct Counter {
            int polls = 0;
            int stop_at;
        } counter{0, stop_at};
        LoadOptions options;
        options.cancel = CancelHook{[](void* ctx) {
                                        auto* c = static_cast<Counter*>(ctx);
                                        // Returns true exactly at the stop_at-th poll and false on
                                        // every other poll.
                                        return ++c->polls == c->stop_at;
                                    },
                                    &counter};
        auto d = load_design(netlist(), kOrder, options);
        if (stop_at <= 4) {
            ASSERT_FALSE(d) << stop_at;
            EXPECT_EQ(d.error().kind, DesignError::Kind::Interrupted);
            EXPECT_EQ(counter.polls, stop_at);
        } else {
            EXPECT_TRUE(d);
            EXPECT_EQ(counter.polls, 4);
        }
    }
}

// The long steps poll within too: a netlist of many cells is stopped while
// it is parsed, flattened or built, not only after.
TEST(LoadDesign, CancelHookStopsWithinLongSteps) {
    // Forty thousand NOT cells, chained so that cell i reads net 2 + i and drives net 3 + i, make
    // each step long enough to poll inside itself.
    constexpr int kCells = 40000;
    std::string cells;
    std::string order = "module top\n";
    for (int i = 0; i < kCells; ++i) {
        if (i > 0) cells += ',';
        cells += "\"g" + std::to_string(i) + R"(": {"type": "$_NOT_", "port_directions": {"A": "input", "Y": "output"},
                  "connections": {"A": [)" +
                 std::to_string(2 + i) + R"(], "Y": [)" + std::to_string(3 + i) + "]}}";
        order += "cell g" + std::to_string(i) + "\n";
    }
    const std::string json = R"({"modules": {"top": {"attributes": {"top": 1}, "cells": {)" + cells +
                             R"(}, "netnames": {"n": {"bits": [2]}}}}})";
    // Returns true at its very first poll.
    const CancelHook stop{[](void*) { return true; }, nullptr};

    EXPECT_FALSE(read_netlist(json, stop).has_value());
    auto parsed = read_netlist(json);
    ASSERT_TRUE(parsed);
    // A cancelled flatten fails with Interrupted and leaves parsed usable, so the netlist is
    // flattened again below without the hook.
    auto flat = flatten_netlist(*parsed, std::nullopt, read_cell_order(order), std::nullopt, stop);
    ASSERT_FALSE(flat);
    EXPECT_EQ(flat.error().kind, DesignError::Kind::Interrupted);
    // parsed is moved from here and is not touched again.
    flat = flatten_netlist(std::move(*parsed), std::nullopt, read_cell_order(order), std::nullopt);
    ASSERT_TRUE(flat);
    // The flattened netlist is reused, first to show that build_cells stops under the hook and
    // then that it succeeds without one.
    auto built = build_cells(*flat, nullptr, DebugLines::Off, stop);
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error().kind, DesignError::Kind::Interrupted);
    EXPECT_TRUE(build_cells(*flat, nullptr, DebugLines::Off));
}

}  // namespace
}  // namespace kelmora
