// The failure texts of the netlist reader: the syntax errors of the JSON
// layer and the helpers that build the data errors of the record layer.
#pragma once

#include <array>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "kelmora/fmt.hpp"

namespace kelmora::json {

enum class Syntax : std::uint8_t {
    EofList,
    EofObject,
    EofString,
    EofValue,
    ExpectedColon,
    ExpectedListCommaOrEnd,
    ExpectedObjectCommaOrEnd,
    ExpectedIdent,
    ExpectedValue,
    ExpectedDoubleQuote,  // only numeric map keys need it; none of our maps has them
    InvalidEscape,
    InvalidNumber,
    NumberOutOfRange,
    InvalidUnicodeCodePoint,
    ControlCharacter,
    KeyMustBeAString,
    LoneLeadingSurrogate,
    TrailingComma,
    TrailingCharacters,
    UnexpectedEndOfHexEscape,
    RecursionLimitExceeded,
};

inline constexpr std::array<std::string_view, 21> kSyntaxTexts{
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

inline std::string_view syntax_text(Syntax s) { return kSyntaxTexts[static_cast<std::size_t>(s)]; }

// Expected-type words of the data errors. The integer words are ours to
// choose: "u64" for the unsigned fields, "i64" for `offset`, and "unit" for
// the null that the one-key object form of a port direction must hold.
namespace expect {
inline constexpr std::string_view kU64 = "u64";
inline constexpr std::string_view kI64 = "i64";
inline constexpr std::string_view kUnit = "unit";
inline constexpr std::string_view kMap = "a map";
inline constexpr std::string_view kSeq = "a sequence";
inline constexpr std::string_view kString = "a string";
inline constexpr std::string_view kVariant = "variant identifier";
}  // namespace expect

// A number as the JSON layer reads it: non-negative integers that fit in
// 64 bits, negative ones that fit in 64 signed bits, everything else double.
struct Number {
    enum class Kind : std::uint8_t { U64, I64, F64 } kind = Kind::U64;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0.0;
};

// "floating point `{}`": the shortest digits that read back as the same
// double, written out without an exponent (1e20 as 100000000000000000000).
inline std::string found_float(double f) {
    char sci[32];
    const auto r = std::to_chars(sci, sci + sizeof sci, f, std::chars_format::scientific);
    std::string_view s(sci, static_cast<std::size_t>(r.ptr - sci));
    std::string out;
    if (s.front() == '-') {
        out += '-';
        s.remove_prefix(1);
    }
    const std::size_t e = s.find('e');
    std::string digits;
    for (const char c : s.substr(0, e))
        if (c != '.') digits += c;
    int exp = 0;
    std::string_view es = s.substr(e + 1);
    if (es.front() == '+') es.remove_prefix(1);
    std::from_chars(es.data(), es.data() + es.size(), exp);
    const auto n = static_cast<int>(digits.size());
    if (exp < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exp - 1), '0');
        out += digits;
    } else if (exp + 1 >= n) {
        out += digits;
        out.append(static_cast<std::size_t>(exp + 1 - n), '0');
    } else {
        out += digits.substr(0, static_cast<std::size_t>(exp + 1));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(exp + 1));
    }
    return fmt("floating point `{}`", out);
}

inline std::string found_number(const Number& n) {
    switch (n.kind) {
        case Number::Kind::U64: return fmt("integer `{}`", n.u);
        case Number::Kind::I64: return fmt("integer `{}`", n.i);
        case Number::Kind::F64: break;
    }
    return found_float(n.f);
}

namespace detail {
// Code points shown as \u{..} in a found string besides the ASCII controls:
// C1 controls, invisible format characters, combining marks, noncharacters.
inline bool shown_as_escape(std::uint32_t cp) {
    struct Range {
        std::uint32_t lo, hi;
    };
    static constexpr Range kRanges[] = {
        {0x7F, 0x9F},     {0xAD, 0xAD},     {0x300, 0x36F},   {0x483, 0x489},     {0x591, 0x5BD},
        {0x600, 0x605},   {0x61C, 0x61C},   {0x6DD, 0x6DD},   {0x70F, 0x70F},     {0x180E, 0x180E},
        {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x2028, 0x202E},   {0x2060, 0x206F},
        {0x20D0, 0x20F0}, {0xD800, 0xDFFF}, {0xE000, 0xF8FF}, {0xFE00, 0xFE0F},   {0xFE20, 0xFE2F},
        {0xFEFF, 0xFEFF}, {0xFFF0, 0xFFFB}, {0xFFFE, 0xFFFF}, {0xE0000, 0xE0FFF}, {0xF0000, 0x10FFFF},
    };
    for (const Range& r : kRanges)
        if (cp >= r.lo && cp <= r.hi) return true;
    return (cp & 0xFFFE) == 0xFFFE;
}
}  // namespace detail

// "string " and the text debug-quoted: backslash escapes for NUL, tab, CR,
// LF, backslash and double quote, \u{hex} for other invisible characters.
// The text is valid UTF-8 (the reader checked it).
inline std::string found_string(std::string_view s) {
    std::string out = "string \"";
    out.reserve(s.size() + 10);
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        std::uint32_t cp = b0;
        std::size_t len = 1;
        if (b0 >= 0xF0) {
            cp = b0 & 0x07u;
            len = 4;
        } else if (b0 >= 0xE0) {
            cp = b0 & 0x0Fu;
            len = 3;
        } else if (b0 >= 0xC0) {
            cp = b0 & 0x1Fu;
            len = 2;
        }
        if (i + len > s.size()) len = 1;
        for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
        switch (cp) {
            case 0: out += "\\0"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            default:
                if (cp < 0x20 || detail::shown_as_escape(cp)) {
                    char hex[8];
                    const auto r = std::to_chars(hex, hex + sizeof hex, cp, 16);
                    out += "\\u{";
                    out.append(hex, r.ptr);
                    out += '}';
                } else {
                    out.append(s.substr(i, len));
                }
        }
        i += len;
    }
    out += '"';
    return out;
}

inline std::string invalid_type(std::string_view found, std::string_view expected) {
    return fmt("invalid type: {}, expected {}", found, expected);
}

inline std::string invalid_value(std::string_view found, std::string_view expected) {
    return fmt("invalid value: {}, expected {}", found, expected);
}

}  // namespace kelmora::json
