// UTF-8 helpers shared by the netlist model and the cell library: strict
// decoding (no overlong forms, no surrogates, nothing above U+10FFFF) and
// the Unicode White_Space characters.
#pragma once

#include <cstddef>
#include <string_view>

namespace kelmora {

// Decodes the code point at s[i] into cp; returns its length in bytes, or 0
// when the bytes there are no valid UTF-8 sequence.
inline std::size_t decode_utf8(std::string_view s, std::size_t i, char32_t& cp) noexcept {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t len;
    char32_t min;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2, min = 0x80, cp = b0 & 0x1Fu;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3, min = 0x800, cp = b0 & 0x0Fu;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4, min = 0x10000, cp = b0 & 0x07u;
    } else {
        return 0;
    }
    if (s.size() - i < len) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3Fu);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

inline bool is_valid_utf8(std::string_view s) noexcept {
    char32_t cp;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = decode_utf8(s, i, cp);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// Length in bytes of the White_Space character starting at s[i], or 0.
// Matching the UTF-8 encodings byte-wise is safe: a lead byte never occurs
// inside another character's encoding.
inline std::size_t white_space_len(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b >= 0x09 && b <= 0x0D) || b == 0x20) return 1;
    const std::size_t left = s.size() - i;
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    switch (b) {
        case 0xC2:  // U+0085, U+00A0
            if (left >= 2 && (at(1) == 0x85 || at(1) == 0xA0)) return 2;
            return 0;
        case 0xE1:  // U+1680
            if (left >= 3 && at(1) == 0x9A && at(2) == 0x80) return 3;
            return 0;
        case 0xE2:
            if (left < 3) return 0;
            if (at(1) == 0x80) {  // U+2000..U+200A, U+2028, U+2029, U+202F
                const unsigned char c = at(2);
                if ((c >= 0x80 && c <= 0x8A) || c == 0xA8 || c == 0xA9 || c == 0xAF) return 3;
                return 0;
            }
            if (at(1) == 0x81 && at(2) == 0x9F) return 3;  // U+205F
            return 0;
        case 0xE3:  // U+3000
            if (left >= 3 && at(1) == 0x80 && at(2) == 0x80) return 3;
            return 0;
        default: return 0;
    }
}

}  // namespace kelmora
