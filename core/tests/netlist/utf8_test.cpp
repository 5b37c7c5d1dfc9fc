// The one UTF-8 rule (JSON strings, the order file, debug output) against a
// reference written from the bit patterns and the scalar value range.
#include "kelmora/utf8.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelmora {
namespace {

// Length of the sequence the bytes start with, or 0.
std::size_t reference_len(const unsigned char* p, std::size_t left) {
    std::size_t len;
    char32_t cp;
    // Example: C3 A9 takes the two-byte branch with cp 3, and the loop gives (3 << 6) | 0x29 =
    // 0xE9, which is at least 0x80, so the length is 2. C0 80 gives cp 0, which is below 0x80, so
    // it is rejected as overlong.
    if (p[0] < 0x80) return 1;
    if ((p[0] & 0xE0) == 0xC0) {
        len = 2, cp = p[0] & 0x1Fu;
    } else if ((p[0] & 0xF0) == 0xE0) {
        len = 3, cp = p[0] & 0x0Fu;
    } else if ((p[0] & 0xF8) == 0xF0) {
        len = 4, cp = p[0] & 0x07u;
    } else {
        return 0;
    }
    // Too few bytes left for the length the lead announces is an invalid sequence, not a shorter
    // one.
    if (left < len) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        if ((p[k] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (p[k] & 0x3Fu);
    }
    // Indexed by length: the smallest value each length may encode, so longer-than-needed
    // encodings return 0.
    const char32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < shortest[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

// Standard 1 to 4 byte encoding without checks; the tests only pass scalar values. Example: 0x20AC
// is below 0x10000, giving E2 82 AC.
std::string encode(char32_t cp) {
    std::string s;
    const auto put = [&](unsigned v) { s.push_back(static_cast<char>(v)); };
    if (cp < 0x80) {
        put(cp);
    } else if (cp < 0x800) {
        put(0xC0 | (cp >> 6)), put(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        put(0xE0 | (cp >> 12)), put(0x80 | ((cp >> 6) & 0x3F)), put(0x80 | (cp & 0x3F));
    } else {
        put(0xF0 | (cp >> 18)), put(0x80 | ((cp >> 12) & 0x3F)), put(0x80 | ((cp >> 6) & 0x3F));
        put(0x80 | (cp & 0x3F));
    }
    return s;
}

// All 2^24 three-byte patterns are checked. The bytes past `left` stay in the buffer, but the
// reference never reads them.
TEST(Utf8Rule, EveryShortByteStringAsTheReferenceHasIt) {
    unsigned char b[3];
    for (std::uint32_t v = 0; v < (1u << 24); ++v) {
        b[0] = static_cast<unsigned char>(v >> 16), b[1] = static_cast<unsigned char>(v >> 8);
        b[2] = static_cast<unsigned char>(v);
        for (std::size_t left = 1; left <= 3; ++left) {
            // For a shorter string the unused low bytes must be zero, so each one- and two-byte
            // string is tried once. Example: left 1 needs v & 0xFFFF == 0, so v = 0xC30000 is the
            // lone byte C3.
            if (left < 3 && (v & ((1u << (8 * (3 - left))) - 1)) != 0) continue;  // each shorter string once
            ASSERT_EQ(utf8_sequence_len(b, left), reference_len(b, left)) << std::hex << v << " left " << left;
        }
    }
}

TEST(Utf8Rule, FourByteLeadsWithEveryContinuationBoundary) {
    // Values at the edges of the continuation range 0x80..0xBF and of the ranges around it.
    const unsigned char edges[] = {0x00, 0x3F, 0x40, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF};
    unsigned char b[4];
    // Leads F0..FF, including those that can never start a valid sequence. Left 3 covers cut-short
    // sequences and left 4 complete ones.
    for (unsigned lead = 0xF0; lead <= 0xFF; ++lead)
        for (unsigned second = 0; second < 256; ++second)
            for (const unsigned char third : edges)
                for (const unsigned char fourth : edges) {
                    b[0] = static_cast<unsigned char>(lead), b[1] = static_cast<unsigned char>(second);
                    b[2] = third, b[3] = fourth;
                    for (std::size_t left = 3; left <= 4; ++left)
                        ASSERT_EQ(utf8_sequence_len(b, left), reference_len(b, left))
                            << std::hex << lead << ' ' << second << ' ' << +third << ' ' << +fourth;
                }
}

// Each scalar value must decode from its encoding to itself, consuming exactly the encoded length.
// The same bytes without their last byte must be invalid.
TEST(Utf8Rule, EveryScalarValueDecodesToItself) {
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        // Jumps over the surrogate range D800..DFFF, which holds no scalar values.
        if (cp == 0xD800) cp = 0xE000;
        const std::string s = encode(cp);
        char32_t got = 0;
        const auto at = static_cast<std::uint32_t>(cp);
        ASSERT_EQ(decode_utf8(s, 0, got), s.size()) << std::hex << at;
        ASSERT_EQ(static_cast<std::uint32_t>(got), at);
        ASSERT_TRUE(is_valid_utf8(s));
        if (s.size() > 1) {
            ASSERT_FALSE(is_valid_utf8(std::string_view(s).substr(0, s.size() - 1))) << std::hex << at;
        }
    }
}

// A string is valid only if it splits into whole valid sequences with no bytes left over.
TEST(Utf8Rule, ValidOnlyWhenEverySequenceIs) {
    EXPECT_TRUE(is_valid_utf8("a\xC3\xA9z\xF0\x9F\x98\x80"));
    EXPECT_FALSE(is_valid_utf8("a\xC3\xA9z\xF0\x9F\x98"));  // the last one cut short
    EXPECT_FALSE(is_valid_utf8("\xC3\xA9\xA9"));            // a continuation byte too many
    char32_t cp = 0;
    // Decoding starts at byte offset 1 and returns the length consumed: 3 bytes for U+20AC.
    EXPECT_EQ(decode_utf8("a\xE2\x82\xAC", 1, cp), 3u);
    EXPECT_EQ(static_cast<std::uint32_t>(cp), 0x20ACu);
}

}  // namespace
}  // namespace kelmora
