/*
 * Pins the message text of DesignError, BitError and JsonError. A table pairs errors, built
 * through the DesignError factories (simple, named, cell, port, net and netlist), with the exact
 * message each must produce. Further tests check that payload text goes in verbatim and that a
 * JSON location with line zero is left out.
 */
#include "kelmora/errors.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelmora {
namespace {

using K = DesignError::Kind;

// One error value and the full text its message() must return.
struct MessageCase {
    DesignError error;
    std::string expected;
};

TEST(DesignErrorMessage, EveryVariantHasItsFixedText) {
    const std::vector<MessageCase> cases = {
        {DesignError::simple(K::TopModule), "Missing top module"},
        {DesignError::named(K::MissingCell, "u1.add"), "Cell `u1.add` doesn't exist"},
        {DesignError::simple(K::MissingModule), "No modules given"},
        {DesignError::named(K::TopoOrder, "top"), "Module `top` missing from topological order"},
        {DesignError::cell({CellError::Kind::Unsupported, "$mem_v2"}), "Unsupported cell `$mem_v2`"},
        {DesignError::cell({CellError::Kind::NotFound, "c"}), "Cell `c` not found in netlist"},
        {DesignError::cell({CellError::Kind::Direction, "X"}), "Direction `X` not supported"},
        {DesignError::port(PortError::Dir("X")), "Direction `X` not supported"},
        {DesignError::port(PortError::Dir("inout")), "Direction `inout` not supported"},
        {DesignError::port({PortError::Kind::Conversion, {}, {}, {}}), "couldn't convert port to type"},
        {DesignError::port(PortError::Shape({1, 8}, {2, 4})), "incompatible shapes: requested=[1, 8], actual=[2, 4]"},
        {DesignError::simple(K::MissingReset), "No reset configured"},
        {DesignError::simple(K::MissingClock), "No clock configured"},
        {DesignError::named(K::MissingSignal, "q"), "Signal `q` doesn't exist"},
        {DesignError::net(7), "Net `7` doesn't exist"},
        {DesignError::net(18446744073709551615ULL), "Net `18446744073709551615` doesn't exist"},
        {DesignError::named(K::MissingPort, "clk"), "Port `clk` doesn't exist"},
        {DesignError::netlist({"EOF while parsing", 3, 14}), "EOF while parsing at line 3 column 14"},
        {DesignError::netlist({"bare", 0, 5}), "bare"},
        {DesignError::simple(K::DoubleAssign), "Signal cannot be configured as both a reset and clock"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.message(), c.expected);
}

TEST(DesignErrorMessage, PayloadTextGoesInUnchanged) {
    // Backticks, braces and non-ASCII text in a payload are not escaped.
    EXPECT_EQ(DesignError::named(K::MissingSignal, "a`{}`\xC3\xA9").message(), "Signal `a`{}`\xC3\xA9` doesn't exist");
    // An empty name still gets its backticks, which end up adjacent.
    EXPECT_EQ(DesignError::named(K::MissingCell, "").message(), "Cell `` doesn't exist");
}

TEST(BitErrorMessage, CharAndIntShareOneText) {
    // Both kinds carry their source text as a string, and the message differs only by that text.
    EXPECT_EQ((BitError{BitError::Kind::Int, "2"}).message(), "Couldn't convert `2` to a Bit, must be 0 or 1");
    EXPECT_EQ((BitError{BitError::Kind::Char, "a"}).message(), "Couldn't convert `a` to a Bit, must be 0 or 1");
}

TEST(JsonErrorText, LineZeroGivesBareMessage) {
    EXPECT_EQ((JsonError{"m", 0, 0}).text(), "m");
    EXPECT_EQ((JsonError{"m", 1, 0}).text(), "m at line 1 column 0");
}

}  // namespace
}  // namespace kelmora
