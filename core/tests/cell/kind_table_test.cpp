// Copies of the kind table outside the core, checked against the registry:
// the netlist generator's rows (robust/cell_kinds.py) and the README's
// list of accepted cell types.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kelmora/cell/cell_kinds.hpp"
#include "kelmora/cell/registry.hpp"

namespace kelmora {
namespace {

std::string read_source(const std::string& relative) {
    std::ifstream in(std::string(KELMORA_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string joined(const PinNames& pins, bool marks) {
    std::string out;
    for (std::size_t i = 0; i < pins.count; ++i) {
        if (!out.empty()) out += ' ';
        out += pins.names[i];
        if (marks && pins.single[i]) out += '*';
    }
    return out;
}

std::string params_text(const ParamNames& params) {
    std::string out;
    for (std::size_t i = 0; i < params.count; ++i) {
        if (!out.empty()) out += ' ';
        out += params.reads[i].name;
        if (params.reads[i].required) out += '!';
    }
    return out;
}

std::vector<std::string> type_names(const CellKind& k) {
    const CellRegistration reg{k.tag, k.names, k.family == Family::Asap7 ? kAsap7Suffix : std::string_view{}, nullptr};
    return expand_type_names(reg);
}

TEST(KindTable, GeneratorRowsMatch) {
    const std::string py = read_source("robust/cell_kinds.py");
    ASSERT_FALSE(py.empty());

    const std::regex single(R"(\((\d+), '([^']*)', '([^']*)', '([^']*)'\),)");
    std::size_t rows = 0;
    for (std::sregex_iterator m(py.begin(), py.end(), single), end; m != end; ++m, ++rows) {
        const int t = std::stoi((*m)[1]);
        ASSERT_TRUE(t >= 0 && tag::is_single_bit(static_cast<std::uint8_t>(t))) << (*m)[0];
        const CellKind& k = cell_kind(static_cast<std::uint8_t>(t));
        EXPECT_EQ((*m)[2].str(), k.names) << t;
        EXPECT_EQ((*m)[3].str(), joined(k.inputs, false)) << t;
        EXPECT_EQ((*m)[4].str(), joined(k.outputs, false)) << t;
    }
    EXPECT_EQ(rows, std::size_t{tag::Add});

    // name -> "pins | params", word-level rows keyed by their first type name.
    std::map<std::string, std::string> expected, found;
    for (const CellKind& k : kCellKinds)
        if (!k.is_single_bit())
            expected[type_names(k)[0]] = joined(k.inputs, true) + " " + joined(k.outputs, true) + " | " +
                                         params_text(k.params);
    const std::regex word(R"(\(\[([^\]]*)\], '([^']*)', '([^']*)'\),)");
    for (std::sregex_iterator m(py.begin(), py.end(), word), end; m != end; ++m) {
        std::string names = (*m)[1];
        const std::string first = names.substr(1, names.find('\'', 1) - 1);
        found[first] = std::string((*m)[2]) + " | " + std::string((*m)[3]);
        std::string all;
        for (const auto& n : type_names(cell_kind(find_registration(first)->tag))) all += (all.empty() ? "'" : ", '") + n + "'";
        EXPECT_EQ(names, all) << first;
    }
    EXPECT_EQ(found, expected);
}

// "It accepts 219 cell types: 31 word-level Yosys cells (`$add` ...), 16
// single-bit Yosys cells (...) and 172 ASAP7 standard cells".
TEST(KindTable, ReadmeCountsAndNamesMatch) {
    std::string readme = read_source("README.md");
    ASSERT_FALSE(readme.empty());
    readme = std::regex_replace(readme, std::regex(R"(\s+)"), " ");
    const std::regex sentence(
        R"(accepts (\d+) cell types: (\d+) word-level Yosys cells \(([^)]*)\), (\d+) single-bit Yosys cells \(([^)]*)\) and (\d+) ASAP7 standard cells)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(readme, m, sentence));

    std::set<std::string> word, gates;
    std::size_t asap7 = 0;
    for (const CellKind& k : kCellKinds) {
        const auto names = type_names(k);
        if (k.family == Family::Word) word.insert(names.begin(), names.end());
        if (k.family == Family::YosysGate) gates.insert(names.begin(), names.end());
        if (k.family == Family::Asap7) asap7 += names.size();
    }
    auto quoted = [](const std::string& list) {
        std::set<std::string> out;
        const std::regex name("`([^`]*)`");
        for (std::sregex_iterator n(list.begin(), list.end(), name), end; n != end; ++n) out.insert((*n)[1]);
        return out;
    };
    EXPECT_EQ(std::stoul(m[1]), word.size() + gates.size() + asap7);
    EXPECT_EQ(std::stoul(m[2]), word.size());
    EXPECT_EQ(quoted(m[3]), word);
    EXPECT_EQ(std::stoul(m[4]), gates.size());
    EXPECT_EQ(quoted(m[5]), gates);
    EXPECT_EQ(std::stoul(m[6]), asap7);
    EXPECT_NE(readme.find("Cell types outside the " + std::string(m[1]) + " names"), std::string::npos);
    EXPECT_NE(readme.find("describes all " + std::string(m[6]) + " names"), std::string::npos);
}

}  // namespace
}  // namespace kelmora
