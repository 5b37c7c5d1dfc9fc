// Reading the topological-order file into a ModuleCellOrder.
#include "kelmora/cell_order.hpp"

#include <cstdint>

namespace kelmora {

namespace {

// Decodes the code point at s[i] (valid UTF-8 assumed); sets len to its size.
std::uint32_t decode_at(std::string_view s, std::size_t i, std::size_t& len) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        len = 1;
        return b0;
    }
    std::uint32_t cp = 0;
    if (b0 >= 0xF0) {
        len = 4;
        cp = b0 & 0x07u;
    } else if (b0 >= 0xE0) {
        len = 3;
        cp = b0 & 0x0Fu;
    } else {
        len = 2;
        cp = b0 & 0x1Fu;
    }
    for (std::size_t k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
    return cp;
}

// The 25 code points of the Unicode White_Space property.
bool is_white_space(std::uint32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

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
        std::size_t len = 0;
        if (!is_white_space(decode_at(s, begin, len))) break;
        begin += len;
    }
    std::size_t end = s.size();
    while (end > begin) {
        const std::size_t start = last_start(s, end);
        std::size_t len = 0;
        if (!is_white_space(decode_at(s, start, len))) break;
        end = start;
    }
    return s.substr(begin, end - begin);
}

}  // namespace

ModuleCellOrder read_cell_order(std::string_view text) {
    ModuleCellOrder order;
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

bool is_valid_utf8(std::string_view s) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        unsigned char lo = 0x80;
        unsigned char hi = 0xBF;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            len = 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            len = 3;
            if (b0 == 0xE0) lo = 0xA0;  // overlong
            if (b0 == 0xED) hi = 0x9F;  // surrogates
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            len = 4;
            if (b0 == 0xF0) lo = 0x90;  // overlong
            if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
        } else {
            return false;
        }
        if (n - i < len) return false;
        const auto b1 = static_cast<unsigned char>(s[i + 1]);
        if (b1 < lo || b1 > hi) return false;
        for (std::size_t k = 2; k < len; ++k) {
            if (!is_continuation(static_cast<unsigned char>(s[i + k]))) return false;
        }
        i += len;
    }
    return true;
}

}  // namespace kelmora
