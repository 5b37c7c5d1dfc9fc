// The debug forms of names, parameter values and connection maps.
#include <algorithm>
#include <charconv>
#include <variant>

#include "kelmora/cell/registry.hpp"
#include "kelmora/fmt.hpp"
#include "kelmora/utf8.hpp"

namespace kelmora {

namespace {

// Inclusive bounds; each table below is sorted ascending without overlaps, as in_ranges requires.
struct Range {
    char32_t lo, hi;
};

// Combining marks: they extend the character before them, so a quoted name
// shows them escaped rather than fused onto the previous character.
constexpr Range kExtending[] = {
    {0x0300, 0x036F},   {0x0483, 0x0489},   {0x0591, 0x05BD},   {0x05BF, 0x05BF},   {0x05C1, 0x05C2},
    {0x05C4, 0x05C5},   {0x05C7, 0x05C7},   {0x0610, 0x061A},   {0x064B, 0x065F},   {0x0670, 0x0670},
    {0x06D6, 0x06DC},   {0x06DF, 0x06E4},   {0x06E7, 0x06E8},   {0x06EA, 0x06ED},   {0x0711, 0x0711},
    {0x0730, 0x074A},   {0x07A6, 0x07B0},   {0x07EB, 0x07F3},   {0x07FD, 0x07FD},   {0x0816, 0x0819},
    {0x081B, 0x0823},   {0x0825, 0x0827},   {0x0829, 0x082D},   {0x0859, 0x085B},   {0x0898, 0x089F},
    {0x08CA, 0x08E1},   {0x08E3, 0x0902},   {0x093A, 0x093A},   {0x093C, 0x093C},   {0x0941, 0x0948},
    {0x094D, 0x094D},   {0x0951, 0x0957},   {0x0962, 0x0963},   {0x0981, 0x0981},   {0x09BC, 0x09BC},
    {0x09BE, 0x09BE},   {0x09C1, 0x09C4},   {0x09CD, 0x09CD},   {0x09D7, 0x09D7},   {0x09E2, 0x09E3},
    {0x0E31, 0x0E31},   {0x0E34, 0x0E3A},   {0x0E47, 0x0E4E},   {0x0EB1, 0x0EB1},   {0x0EB4, 0x0EBC},
    {0x0EC8, 0x0ECE},   {0x0F18, 0x0F19},   {0x0F35, 0x0F35},   {0x0F37, 0x0F37},   {0x0F39, 0x0F39},
    {0x0F71, 0x0F7E},   {0x0F80, 0x0F84},   {0x0F86, 0x0F87},   {0x0F8D, 0x0FBC},   {0x102D, 0x1030},
    {0x1032, 0x1037},   {0x1039, 0x103A},   {0x135D, 0x135F},   {0x1712, 0x1714},   {0x17B4, 0x17B5},
    {0x17B7, 0x17BD},   {0x17C6, 0x17C6},   {0x17C9, 0x17D3},   {0x17DD, 0x17DD},   {0x180B, 0x180D},
    {0x180F, 0x180F},   {0x1AB0, 0x1ACE},   {0x1DC0, 0x1DFF},   {0x200C, 0x200C},   {0x20D0, 0x20F0},
    {0x2CEF, 0x2CF1},   {0x2D7F, 0x2D7F},   {0x2DE0, 0x2DFF},   {0x302A, 0x302F},   {0x3099, 0x309A},
    {0xA66F, 0xA672},   {0xA674, 0xA67D},   {0xA69E, 0xA69F},   {0xA6F0, 0xA6F1},   {0xA8E0, 0xA8F1},
    {0xFB1E, 0xFB1E},   {0xFE00, 0xFE0F},   {0xFE20, 0xFE2F},   {0xFF9E, 0xFF9F},   {0x101FD, 0x101FD},
    {0x1D165, 0x1D165}, {0x1D167, 0x1D169}, {0x1D16E, 0x1D172}, {0x1D17B, 0x1D182}, {0x1D185, 0x1D18B},
    {0x1D1AA, 0x1D1AD}, {0x1E8D0, 0x1E8D6}, {0x1E944, 0x1E94A}, {0xE0020, 0xE007F}, {0xE0100, 0xE01EF},
};

// Characters that print nothing visible: controls, format characters,
// separators other than the blank, surrogates, private use, noncharacters
// and the large unassigned stretches of the higher planes.
constexpr Range kUnprintable[] = {
    {0x0000, 0x001F},    {0x007F, 0x00A0},   {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},
    {0x06DD, 0x06DD},    {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x1680, 0x1680},
    {0x180E, 0x180E},    {0x2000, 0x200F},   {0x2028, 0x202F},   {0x205F, 0x2064},   {0x2066, 0x206F},
    {0x3000, 0x3000},    {0xD800, 0xF8FF},   {0xFDD0, 0xFDEF},   {0xFEFF, 0xFEFF},   {0xFFF0, 0xFFFB},
    {0xFFFE, 0xFFFF},    {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A},  {0x1FFFE, 0x1FFFF}, {0x2A6E0, 0x2A6FF}, {0x2B73A, 0x2B73F}, {0x2B81E, 0x2B81F},
    {0x2CEA2, 0x2CEAF},  {0x2EBE1, 0x2F7FF}, {0x2FA1E, 0x2FFFF}, {0x3134B, 0x3134F}, {0x323B0, 0xE00FF},
    {0xE01F0, 0x10FFFF},
};

// upper_bound finds the first range whose lo exceeds cp, so only the range before it can hold cp.
// For 0x0301 in kExtending that is {0x0300, 0x036F}, a hit; for 0x0400 it is the same range, a
// miss; below the first lo nothing precedes and it is a miss.
template <std::size_t N>
bool in_ranges(const Range (&ranges)[N], char32_t cp) {
    auto it =
        std::upper_bound(std::begin(ranges), std::end(ranges), cp, [](char32_t c, const Range& r) { return c < r.lo; });
    return it != std::begin(ranges) && cp <= std::prev(it)->hi;
}

void append_escaped_code_point(std::string& out, char32_t cp) {
    char buf[8];
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<std::uint32_t>(cp), 16);
    out.append("\\u{").append(buf, r.ptr).push_back('}');
}

}  // namespace

std::string debug_quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp;
        const std::size_t len = decode_utf8(text, i, cp);
        // Each invalid byte gives its own replacement escape and the scan resumes at the next
        // byte.
        if (len == 0) {
            // Names come from JSON text and so are valid UTF-8; a stray byte
            // still shows as the replacement character, never raw.
            append_escaped_code_point(out, 0xFFFD);
            ++i;
            continue;
        }
        switch (cp) {
            case '"': out.append("\\\""); break;
            case '\\': out.append("\\\\"); break;
            case '\t': out.append("\\t"); break;
            case '\r': out.append("\\r"); break;
            case '\n': out.append("\\n"); break;
            case '\0': out.append("\\0"); break;
            default:
                if (in_ranges(kUnprintable, cp) || in_ranges(kExtending, cp))
                    append_escaped_code_point(out, cp);
                else
                    out.append(text.substr(i, len));
        }
        i += len;
    }
    out.push_back('"');
    return out;
}

// A number shows as N(5), text as S("...") with debug_quoted's escapes.
std::string attribute_debug_form(const AttributeVal& value) {
    if (const auto* n = std::get_if<std::uint64_t>(&value)) return fmt("N({})", *n);
    return "S(" + debug_quoted(std::get<std::string>(value)) + ")";
}

// Lists entries in the map's own order, names indented four spaces and ids eight, each followed by
// a comma: one pin A on net 3 gives {, then     "A": [, then         3,, then     ],, then }. An
// empty map is "{}" and a pin with no ids shows "[]".
std::string connections_debug_form(const ConnectionMap& conns) {
    if (conns.entries.empty()) return "{}";
    std::string out = "{\n";
    for (const Connection& c : conns.entries) {
        out.append("    ").append(debug_quoted(c.name)).append(": ");
        if (c.ids.empty()) {
            out.append("[]");
        } else {
            out.append("[\n");
            for (std::uint64_t id : c.ids) out.append(fmt("        {},\n", id));
            out.append("    ]");
        }
        out.append(",\n");
    }
    out.push_back('}');
    return out;
}

}  // namespace kelmora
