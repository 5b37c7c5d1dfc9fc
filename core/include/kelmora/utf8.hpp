// UTF-8 helpers shared by the netlist model and the cell library: strict
// decoding (no overlong forms, no surrogates, nothing above U+10FFFF) and
// the Unicode White_Space characters.
#pragma once

#include <cstddef>
#include <string_view>

namespace kelmora {

// Length of the well-formed UTF-8 sequence at p, of which `left` bytes
// remain, or 0. The ranges allowed for the second byte rule out overlong
// forms (E0, F0), surrogates (ED) and code points above U+10FFFF (F4).
inline std::size_t utf8_sequence_len(const unsigned char* p, std::size_t left) noexcept {
    const unsigned char c = p[0];
    if (c < 0x80) return 1;
    std::size_t need;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (left <= need) return 0;
    if (p[1] < lo || p[1] > hi) return 0;
    for (std::size_t k = 2; k <= need; ++k)
        if ((p[k] & 0xC0) != 0x80) return 0;
    return need + 1;
}

// Decodes the code point at s[i] into cp; returns its length in bytes, or 0
// when the bytes there are no valid UTF-8 sequence.
inline std::size_t decode_utf8(std::string_view s, std::size_t i, char32_t& cp) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + i;
    const std::size_t len = utf8_sequence_len(p, s.size() - i);
    if (len == 0) return 0;
    cp = len == 1 ? p[0] : p[0] & (0x7Fu >> len);
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (p[k] & 0x3Fu);
    return len;
}

inline bool is_valid_utf8(std::string_view s) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    for (std::size_t i = 0, n = s.size(); i < n;) {
        const std::size_t len = utf8_sequence_len(p + i, n - i);
        if (len == 0) return false;
        i += len;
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
