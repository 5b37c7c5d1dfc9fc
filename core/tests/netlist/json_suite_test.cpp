// The parsing cases of JSONTestSuite, each placed as a module attribute
// value so that the generic value reader sees it. The suite lives in the
// shared folder beside the repository (KELMORA_JSONTESTSUITE overrides).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "kelmora/netlist/json.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

const std::set<std::string> kSyntaxTexts = {
    "EOF while parsing a list",
    "EOF while parsing an object",
    "EOF while parsing a string",
    "EOF while parsing a value",
    "expected `:`",
    "expected `,` or `]`",
    "expected `,` or `}`",
    "expected ident",
    "expected value",
    "expected `\"`",
    "invalid escape",
    "invalid number",
    "number out of range",
    "invalid unicode code point",
    "control character (\\u0000-\\u001F) found while parsing a string",
    "key must be a string",
    "lone leading surrogate in hex escape",
    "trailing comma",
    "trailing characters",
    "unexpected end of hex escape",
    "recursion limit exceeded",
};

fs::path suite_dir() {
    if (const char* env = std::getenv("KELMORA_JSONTESTSUITE")) return env;
    return fs::path(__FILE__).parent_path() / "../../../../shared/jsontestsuite/test_parsing";
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool syntax_failure(const std::string& json) {
    const auto r = read_netlist(json);
    return !r && kSyntaxTexts.contains(r.error().message);
}

TEST(JsonTestSuite, RejectsEveryInvalidTextWithASyntaxErrorAndAcceptsTheValidOnes) {
    const fs::path dir = suite_dir();
    if (!fs::is_directory(dir)) GTEST_SKIP() << "no JSONTestSuite at " << dir;
    int rejected = 0, accepted = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.size() < 2 || (name[0] != 'n' && name[0] != 'y') || name[1] != '_') continue;
        const std::string text = slurp(entry.path());
        // A valid value followed by garbage fails the attribute match as
        // soon as the value ends, so the case is also placed inside a list
        // and inside an object: one of them meets any stray text (a stray
        // "]" closes the list early, a stray "}" the object).
        const std::string prefix = "{\"modules\":{\"m\":{\"attributes\":{\"a\":";
        const bool syntax = syntax_failure(prefix + text + "}}}}") || syntax_failure(prefix + "[" + text + "]}}}}") ||
                            syntax_failure(prefix + "{\"k\":" + text + "}}}}}");
        if (name[0] == 'n') {
            EXPECT_TRUE(syntax) << name;
            ++rejected;
        } else {
            EXPECT_FALSE(syntax) << name;
            ++accepted;
        }
    }
    EXPECT_GT(rejected, 100);
    EXPECT_GT(accepted, 50);
}

}  // namespace
}  // namespace kelmora
