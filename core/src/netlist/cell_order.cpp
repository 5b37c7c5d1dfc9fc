// Reading the topological-order file into a ModuleCellOrder.
#include "kelmora/netlist/cell_order.hpp"

#include <cstdint>

#include "kelmora/utf8.hpp"

namespace kelmora {

namespace {

bool is_continuation(unsigned char b) { return (b & 0xC0u) == 0x80u; }

// Start of the last code point ending at `end` (exclusive).
std::size_t last_start(std::string_view s, std::size_t end) {
    std::size_t i = end - 1;
    while (i > 0 && is_continuation(static_cast<unsigned char>(s[i]))) --i;
    return i;
}

std::string_view trim(std::string_view s) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        const std::size_t len = white_space_len(s, begin);
        if (len == 0) break;
        begin += len;
    }
    std::size_t end = s.size();
    while (end > begin) {
        const std::size_t start = last_start(s, end);
        if (white_space_len(s, start) != end - start) break;
        end = start;
    }
    return s.substr(begin, end - begin);
}

}  // namespace

ModuleCellOrder read_cell_order(std::string_view text) {
    ModuleCellOrder order;
    // Editors on some systems start UTF-8 text with a byte-order mark; it
    // is no White_Space, so the trim would keep it and hide the first line.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::vector<std::string>* current = nullptr;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        // A carriage return before the line feed goes with it; the trim
        // below removes any other.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = trim(line);

        if (line.starts_with("module ")) {
            std::string_view rest = line.substr(7);
            if (const auto dollar = rest.find('$'); dollar != std::string_view::npos) rest.remove_prefix(dollar + 1);
            auto [it, inserted] = order.try_emplace(std::string(rest));
            if (!inserted) it->second.clear();
            current = &it->second;
        } else if (current != nullptr && line.starts_with("cell ")) {
            current->emplace_back(line.substr(5));
        }
    }
    return order;
}

}  // namespace kelmora
