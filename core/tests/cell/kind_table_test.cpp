// Copies of the kind table outside the core, checked against the registry:
// the netlist generator's rows (robust/cell_kinds.py) and the README's
// list of accepted cell types.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kelmora/cell/cell_kinds.hpp"
#include "kelmora/cell/registry.hpp"

namespace kelmora {
namespace {

// Reads a file under KELMORA_SOURCE_DIR as raw bytes. A missing file yields an empty string rather
// than an error, which is why callers assert the text is non-empty.
std::string read_source(const std::string& relative) {
    std::ifstream in(std::string(KELMORA_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Joins pin names with single spaces. With marks set, each pin whose single flag is set gets a
// trailing '*': pins A and B with only B single give "A B*".
std::string joined(const PinNames& pins, bool marks) {
    std::string out;
    for (std::size_t i = 0; i < pins.count; ++i) {
        if (!out.empty()) out += ' ';
        out += pins.names[i];
        if (marks && pins.single[i]) out += '*';
    }
    return out;
}

// Uses the same layout for parameter names, adding '!' after each required one.
std::string params_text(const ParamNames& params) {
    std::string out;
    for (std::size_t i = 0; i < params.count; ++i) {
        if (!out.empty()) out += ' ';
        out += params.reads[i].name;
        if (params.reads[i].required) out += '!';
    }
    return out;
}

// The texts between single quotes in line, in order.
std::vector<std::string> quoted(const std::string& line, char quote = '\'') {
    std::vector<std::string> out;
    // After each pair the search resumes past the closing quote, so text between pairs is skipped:
    // "x 'a' y 'b'" gives a and b. A last quote with no partner is dropped.
    for (std::size_t at = line.find(quote); at != std::string::npos; at = line.find(quote, at + 1)) {
        const std::size_t end = line.find(quote, at + 1);
        if (end == std::string::npos) break;
        out.push_back(line.substr(at + 1, end - at - 1));
        at = end;
    }
    return out;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Builds a registration from the kind's names, adding the ASAP7 suffix only for that family, then
// expands it. The names are then spelled exactly as the registry spells them.
std::vector<std::string> type_names(const CellKind& k) {
    const CellRegistration reg{k.tag, k.names, k.family == Family::Asap7 ? kAsap7Suffix : std::string_view{}, nullptr};
    return expand_type_names(reg);
}

TEST(KindTable, GeneratorRowsMatch) {
    const std::string py = read_source("robust/cell_kinds.py");
    ASSERT_FALSE(py.empty());

    // Single-bit rows: (tag, 'names', 'inputs', 'outputs'),
    std::size_t rows = 0;
    // Word-level rows: (['name', ...], 'pins', 'params'), keyed by their first name.
    std::map<std::string, std::string> expected, found;
    for (const std::string& line : lines_of(py)) {
        const std::size_t open = line.find_first_not_of(' ');
        // Only lines whose first non-space character is '(' and that end with ")," count as table
        // rows; every other line of the Python file is ignored.
        if (open == std::string::npos || line[open] != '(' || !line.ends_with("),")) continue;
        const std::vector<std::string> texts = quoted(line);
        // A digit after '(' marks a single-bit row with a numeric tag; '[' marks a word-level row
        // that opens with its list of names.
        if (std::isdigit(static_cast<unsigned char>(line[open + 1]))) {
            ++rows;
            // stoi reads the leading digits and stops at the comma that follows.
            const int t = std::stoi(line.substr(open + 1));
            // The tag must be a single-bit one before it is used to look up a kind.
            ASSERT_TRUE(t >= 0 && tag::is_single_bit(static_cast<std::uint8_t>(t))) << line;
            ASSERT_EQ(texts.size(), 3u) << line;
            const CellKind& k = cell_kind(static_cast<std::uint8_t>(t));
            EXPECT_EQ(texts[0], k.names) << t;
            EXPECT_EQ(texts[1], joined(k.inputs, false)) << t;
            EXPECT_EQ(texts[2], joined(k.outputs, false)) << t;
        } else if (line[open + 1] == '[') {
            ASSERT_GE(texts.size(), 3u) << line;
            // Every quoted text except the last two is a type name; the last two are the pins text
            // and the params text.
            const std::vector<std::string> names(texts.begin(), texts.end() - 2);
            const CellRegistration* reg = find_registration(names[0]);
            ASSERT_NE(reg, nullptr) << line;
            EXPECT_EQ(names, type_names(cell_kind(reg->tag))) << line;
            // Rows are collected by first name and compared after the loop, so both missing and
            // extra word-level rows are caught.
            found[names[0]] = texts[texts.size() - 2] + " | " + texts.back();
        }
    }
    // The Python table must hold exactly tag::Add single-bit rows, so a dropped or added row fails
    // even when every row present matches.
    EXPECT_EQ(rows, std::size_t{tag::Add});
    // The expected side joins pins with marks, so the Python pins text must carry '*' on single
    // pins and '!' on required params.
    for (const CellKind& k : kCellKinds)
        if (!k.is_single_bit())
            expected[type_names(k)[0]] =
                joined(k.inputs, true) + " " + joined(k.outputs, true) + " | " + params_text(k.params);
    EXPECT_EQ(found, expected);
}

// "It accepts 219 cell types: 31 word-level Yosys cells (`$add` ...), 16
// single-bit Yosys cells (...) and 172 ASAP7 standard cells".
TEST(KindTable, ReadmeCountsAndNamesMatch) {
    // Lines are joined and re-split on whitespace, so README wrapping and spacing don't matter:
    // "31 word-level" broken across lines still matches.
    std::string readme;
    for (const std::string& word : lines_of(read_source("README.md"))) readme += word + " ";
    std::istringstream words(readme);
    readme.clear();
    for (std::string w; words >> w;) readme += (readme.empty() ? "" : " ") + w;
    ASSERT_FALSE(readme.empty());

    // The number after `before` and the parenthesized list after `between`, from `at` on.
    std::size_t at = readme.find("It accepts ");
    ASSERT_NE(at, std::string::npos);
    // Each call advances the shared at past before and returns the text up to the next space, or
    // "?" when before is absent. Calls must follow the README's word order because every search
    // starts where the last one ended.
    auto number = [&](const std::string& before) {
        at = readme.find(before, at);
        if (at == std::string::npos) return std::string("?");
        at += before.size();
        const std::size_t end = readme.find(' ', at);
        return readme.substr(at, end - at);
    };
    // Collects the backtick-quoted names up to the next ')' and moves at to that ')'. The set
    // makes the order of the list irrelevant.
    auto names = [&](const std::string& between) {
        at = readme.find(between, at);
        if (at == std::string::npos) return std::set<std::string>{};
        const std::size_t close = readme.find(')', at);
        const std::vector<std::string> list = quoted(readme.substr(at, close - at), '`');
        at = close;
        return std::set<std::string>(list.begin(), list.end());
    };
    const std::string total = number("It accepts ");
    const std::string word_count = number("cell types: ");
    const std::set<std::string> word_names = names("word-level Yosys cells (");
    // "), " closes the word-level list, so the number after it is the single-bit count.
    const std::string gate_count = number("), ");
    const std::set<std::string> gate_names = names("single-bit Yosys cells (");
    const std::string asap7_count = number(") and ");
    EXPECT_NE(readme.find(asap7_count + " ASAP7 standard cells", at), std::string::npos);

    // Yosys names go into sets, while ASAP7 names are only counted, per kind, from the expanded
    // names.
    std::set<std::string> word, gates;
    std::size_t asap7 = 0;
    for (const CellKind& k : kCellKinds) {
        const auto all = type_names(k);
        if (k.family == Family::Word) word.insert(all.begin(), all.end());
        if (k.family == Family::YosysGate) gates.insert(all.begin(), all.end());
        if (k.family == Family::Asap7) asap7 += all.size();
    }
    // Counts compare as text, so the README must spell them in plain decimal.
    EXPECT_EQ(total, std::to_string(word.size() + gates.size() + asap7));
    EXPECT_EQ(word_count, std::to_string(word.size()));
    EXPECT_EQ(word_names, word);
    EXPECT_EQ(gate_count, std::to_string(gates.size()));
    EXPECT_EQ(gate_names, gates);
    EXPECT_EQ(asap7_count, std::to_string(asap7));
    // Later mentions of the totals in the README must use the same numbers.
    EXPECT_NE(readme.find("Cell types outside the " + total + " names"), std::string::npos);
    EXPECT_NE(readme.find("describes all " + asap7_count + " names"), std::string::npos);
}

}  // namespace
}  // namespace kelmora
