// Input that must end in a JsonError with its position, never in a crash.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "kelmora/netlist/json.hpp"

namespace kelmora {
namespace {

// Gives "ok" or the error's full text, which includes line and column, so tests can compare one
// string.
std::string outcome(std::string_view json) {
    auto r = read_netlist(json);
    return r ? "ok" : r.error().text();
}

constexpr std::string_view kNetlist = R"({"creator":"y","modules":{"top":{"attributes":{"top":1},
  "ports":{"a":{"direction":"input","bits":[2,3]}},
  "cells":{"g":{"hide_name":1,"type":"$_AND_","parameters":{"W":"01"},
    "port_directions":{"A":{"input":null}},"connections":{"A":[2,"x"],"Y":[4]}}},
  "memories":{"m":[0,{},1,2]},
  "netnames":{"a":{"bits":[2,3],"attributes":{"src":"t.v:1\u00e9"}}}}}})";

// Every proper prefix, from empty to one byte short, must fail with a line of at least 1. Twenty
// bytes end inside the key "modu", so the string reader reports EOF at column 20, its last byte.
TEST(JsonHostile, EveryTruncationFails) {
    ASSERT_EQ(outcome(kNetlist), "ok");
    for (std::size_t n = 0; n < kNetlist.size(); ++n) {
        const auto r = read_netlist(kNetlist.substr(0, n));
        ASSERT_FALSE(r.has_value()) << n;
        EXPECT_GE(r.error().line, 1u) << n;
    }
    EXPECT_EQ(outcome(kNetlist.substr(0, 20)), "EOF while parsing a string at line 1 column 20");
}

TEST(JsonHostile, BinaryGarbageNeverCrashes) {
    // The fixed seed makes the 2000 inputs the same on every run, so a failure can be repeated.
    std::mt19937 rng(12345);
    for (int round = 0; round < 2000; ++round) {
        // Lengths run from 0 to 299 bytes of arbitrary values, NUL included.
        std::string bytes(rng() % 300, '\0');
        for (char& c : bytes) c = static_cast<char>(rng());
        // Half of them behind a valid start, so they reach the inner readers.
        if (round % 2) bytes.insert(0, kNetlist.substr(0, rng() % kNetlist.size()));
        // A random input may happen to parse, so only a failure is checked, for a line of at least
        // 1.
        const auto r = read_netlist(bytes);
        if (!r) {
            EXPECT_GE(r.error().line, 1u);
        }
    }
    // A leading NUL starts no value, so the error is at column 1. Empty input reports column 0,
    // since no byte was read.
    EXPECT_EQ(outcome(std::string("\x00\xff\xfe", 3)), "expected value at line 1 column 1");
    EXPECT_EQ(outcome(std::string_view{}), "EOF while parsing a value at line 1 column 0");
}

// Feeds a 2^30-digit number through the reader. The prefix is 35 bytes, so the expected column 35
// + 2^30 is that of the last digit: the whole run is read before its range is judged. The same
// digits alone give column 2^30.
TEST(JsonHostile, GigabyteLineOfDigits) {
    const std::string prefix = "{\"modules\":{\"m\":{\"attributes\":{\"a\":";
    const std::size_t digits = std::size_t{1} << 30;
    std::string json = prefix;
    // Reserving up front keeps the gigabyte string from being regrown while it is built.
    json.reserve(prefix.size() + digits + 4);
    json.append(digits, '7');
    json += "}}}}";
    EXPECT_EQ(outcome(json), "number out of range at line 1 column " + std::to_string(prefix.size() + digits));
    EXPECT_EQ(outcome(std::string_view(json).substr(prefix.size(), digits)),
              "number out of range at line 1 column " + std::to_string(digits));
}

// Each expected column is where the 128th open level starts, counted from the outermost brace. The
// 35-byte prefix opens four levels, so the 124th "[" is column 35 + 124 = 159. Each "{"k":" takes
// 5 bytes, so the 124th brace is at 35 + 123*5 + 1. A skipped member sits under one level, so its
// 127th "[" is column 11 + 127 = 138.
TEST(JsonHostile, MillionNestedBrackets) {
    const std::size_t n = 1000000;
    const std::string prefix = "{\"modules\":{\"m\":{\"attributes\":{\"a\":";
    const std::string limit = "recursion limit exceeded at line 1 column ";
    EXPECT_EQ(outcome(prefix + std::string(n, '[')), limit + "159");
    std::string objects = prefix;
    for (std::size_t i = 0; i < n; ++i) objects += "{\"k\":";
    EXPECT_EQ(outcome(objects), limit + std::to_string(prefix.size() + 123 * 5 + 1));
    EXPECT_EQ(outcome("{\"skipped\":" + std::string(n, '[')), limit + "138");
    // A bare run of "[" is read as the array form of a netlist, whose first element must be a
    // string. It therefore fails as a wrong type at column 1 and never reaches the depth limit.
    EXPECT_EQ(outcome(std::string(n, '[')), "invalid type: sequence, expected a string at line 1 column 1");
    EXPECT_EQ(outcome(std::string(n, ']')), "expected value at line 1 column 1");
}

// In each case the column is that of the string's closing quote. In the first, "t" is byte 14,
// 0xFF is byte 15 and the quote is 16.
TEST(JsonHostile, InvalidUtf8InNames) {
    const std::string bad = "invalid unicode code point at line 1 column ";
    EXPECT_EQ(outcome("{\"modules\":{\"t\xff\":{}}}"), bad + "16");
    EXPECT_EQ(outcome("{\"modules\":{\"m\":{\"cells\":{\"c\xc3\":{}}}}}"), bad + "30");
    EXPECT_EQ(outcome("{\"creator\":\"\xe2\x82\"}"), bad + "15");
    EXPECT_EQ(outcome("{\"\xf5\":1}"), bad + "4");  // also an unknown member's key
}

}  // namespace
}  // namespace kelmora
