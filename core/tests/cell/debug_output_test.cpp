/*
 * Tests the debug text that constructors and their helpers produce: the layout and key order of
 * connections_debug_form, the escaping done by debug_quoted, attribute_debug_form, how
 * read_debug_env treats KELMORA_DEBUG, and print_stdout when a write fails. Printed output is
 * checked by capturing stdout with stdout_of. Environment values are set per scope with DebugEnv,
 * whose destructor puts back whatever was there before.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "cell/cell_test_support.hpp"
#include "kelmora/cell/build_cells.hpp"

namespace kelmora {
namespace {

using test::Conns;
using test::DebugEnv;

// The ports are given as Y, B, A, yet the text lists them A, B, Y. Each id sits on its own line
// with a trailing comma, after the "Parsing connections: " prefix and before a final newline.
TEST(DebugForm, GoldenConnectionMap) {
    const std::string out = test::stdout_of(
        [] { test::construct("$_AND_", Conns{{"Y", {8}}, {"B", {6, 7}}, {"A", {5}}}, {}, test::kDebug); });
    EXPECT_EQ(out,
              "Parsing connections: {\n"
              "    \"A\": [\n"
              "        5,\n"
              "    ],\n"
              "    \"B\": [\n"
              "        6,\n"
              "        7,\n"
              "    ],\n"
              "    \"Y\": [\n"
              "        8,\n"
              "    ],\n"
              "}\n");
}

TEST(DebugForm, MapOrderIsByteOrder) {
    // "C" sorts before "CI" and "CLK"; lower case after upper; a non-ASCII first byte last.
    const Conns conns{{"CLK", {}}, {"c", {}}, {"CI", {}}, {"C", {}}, {"\xc3\xa9", {}}};
    // A port with no ids prints as "[]" on the key's line, with no inner lines.
    EXPECT_EQ(connections_debug_form(conns.map()),
              "{\n    \"C\": [],\n    \"CI\": [],\n    \"CLK\": [],\n    \"c\": [],\n    \"\xc3\xa9\": [],\n}");
    // An empty map prints as "{}" with no newline inside.
    EXPECT_EQ(connections_debug_form(Conns{}.map()), "{}");
    // UINT64_MAX comes out as its full decimal value, so ids are not narrowed on the way to text.
    EXPECT_EQ(connections_debug_form(Conns{{"Y", {UINT64_MAX}}}.map()),
              "{\n    \"Y\": [\n        18446744073709551615,\n    ],\n}");
}

TEST(DebugForm, QuotedEscapes) {
    const std::pair<std::string, std::string> cases[] = {
        {"A", "\"A\""},
        {"", "\"\""},
        {"a\"b", "\"a\\\"b\""},
        {"a\\b", "\"a\\\\b\""},
        {"t\tr\rn\n", "\"t\\tr\\rn\\n\""},
        {std::string("z\0z", 3), "\"z\\0z\""},
        {"'single'", "\"'single'\""},
        {"\x01\x1f\x7f", "\"\\u{1}\\u{1f}\\u{7f}\""},
        {"\xc2\x85", "\"\\u{85}\""},  // C1 control
        {"a\xc2\xa0"
         "b",
         "\"a\\u{a0}b\""},                                                     // no-break space
        {"\xe2\x80\x8b", "\"\\u{200b}\""},                                     // zero-width space
        {"\xef\xbb\xbf", "\"\\u{feff}\""},                                     // byte order mark
        {"e\xcc\x81", "\"e\\u{301}\""},                                        // combining acute accent
        {"\xc3\xa9\xc3\x9f\xe2\x82\xac", "\"\xc3\xa9\xc3\x9f\xe2\x82\xac\""},  // é ß € unchanged
        {"\xe6\xbc\xa2\xf0\x9f\x98\x80", "\"\xe6\xbc\xa2\xf0\x9f\x98\x80\""},  // 漢 😀 unchanged
        {"\xee\x80\x80", "\"\\u{e000}\""},                                     // private use
        {"a b", "\"a b\""},
        {"\xff", "\"\\u{fffd}\""},  // not UTF-8: never written raw
    };
    // The input is streamed with a failure so the message shows which case broke.
    for (const auto& [in, want] : cases) EXPECT_EQ(debug_quoted(in), want) << in;
}

// String values are wrapped as S(...) with the same quoting as debug_quoted, and numbers as N(...)
// in decimal.
TEST(DebugForm, AttributeValues) {
    EXPECT_EQ(attribute_debug_form(AttributeVal{std::string("1x0")}), "S(\"1x0\")");
    EXPECT_EQ(attribute_debug_form(AttributeVal{std::string("a\"\n")}), "S(\"a\\\"\\n\")");
    EXPECT_EQ(attribute_debug_form(AttributeVal{std::uint64_t{5}}), "N(5)");
}

// Only an unset variable or a value that is not valid UTF-8 gives Off. The text itself is not
// interpreted, so "0" and "false" still turn debug on.
TEST(DebugEnvironment, AnyUtf8ValueTurnsDebugOn) {
    {
        // The braces end this DebugEnv, and so restore the previous value, before the loops set
        // their own.
        DebugEnv d(nullptr);
        EXPECT_EQ(read_debug_env(), DebugLines::Off);
    }
    for (const char* value : {"", "0", "false", "1", "\xc3\xa9"}) {
        DebugEnv d(value);
        EXPECT_EQ(read_debug_env(), DebugLines::On) << value;
    }
    // Each of these byte sequences must be rejected as UTF-8; a wrongly accepted one would read as
    // On.
    for (const char* bad : {"\xff", "a\x80", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82"}) {
        DebugEnv d(bad);
        EXPECT_EQ(read_debug_env(), DebugLines::Off) << bad;
    }
}

// Constructors print by the setting they are given: another thread may be
// writing the environment while they run.
TEST(DebugEnvironment, ConstructorsNeverReadIt) {
    const Conns conns{{"A", {2}}, {"Y", {3}}};
    // With the variable unset and set to "1", output follows only the DebugLines argument: empty
    // for Off, non-empty for On.
    for (const char* value : {static_cast<const char*>(nullptr), "1"}) {
        DebugEnv d(value);
        EXPECT_EQ(test::stdout_of([&] { test::construct("$_NOT_", conns, {}, DebugLines::Off); }), "");
        EXPECT_NE(test::stdout_of([&] { test::construct("$_NOT_", conns, {}, DebugLines::On); }), "");
    }
}

// Pointing fd 1 at /dev/full makes the write fail with ENOSPC, and print_stdout must turn that
// into an InternalFailure.
TEST(PrintStdout, FailedWriteIsAnInternalFailure) {
    // Pending buffered output is flushed first so it is not lost into /dev/full.
    std::fflush(stdout);
    // saved keeps the real stdout so it can be put back with dup2.
    const int saved = dup(STDOUT_FILENO);
    const int full = open("/dev/full", O_WRONLY);
    // The test is skipped when either descriptor could not be obtained.
    if (saved < 0 || full < 0) GTEST_SKIP() << "no /dev/full";
    dup2(full, STDOUT_FILENO);
    const auto failure = test::failure_of([] { print_stdout("line\n"); });
    // Flushing while fd 1 is still /dev/full keeps leftover buffered bytes from reaching the
    // restored stdout. clearerr then resets the stream error flag set by the failed write.
    std::fflush(stdout);
    std::clearerr(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(full);
    // The text is a fixed prefix followed by the system message for the errno.
    EXPECT_EQ(failure, "failed printing to stdout: No space left on device");
    // stdout works again afterwards.
    EXPECT_EQ(test::stdout_of([] { print_stdout("ok\n"); }), "ok\n");
}

}  // namespace
}  // namespace kelmora
