// The token layer of the netlist reader: a cursor over the file's bytes with
// the one pending failure, strings, numbers, literals, generic values and
// the skipping of unknown members.
//
// Failure positions follow the convention of serde-style readers: a failure
// is reported either at the reading index ("stopped after the last byte
// consumed") or one byte further ("at the byte looked at"); line and column
// are derived from that index only when reading has failed. A data error
// raised by a record, or by an untagged value, has no position of its own:
// the enclosing container gives it the index where it stopped, after it has
// looked for its closing bracket.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "json_messages.hpp"
#include "kelmora/errors.hpp"
#include "kelmora/utf8.hpp"

namespace kelmora::json {

// What the generic reader saw at the top of a value; enough to match the
// untagged attribute and bit alternatives.
struct ValueShape {
    // Only the outer value's shape is kept; nested values are scanned but not recorded.
    enum class Kind : std::uint8_t { Null, Bool, Number, String, Seq, Map } kind = Kind::Null;
    Number number;
    // Member count of a Map; stays 0 for every other kind.
    std::size_t map_len = 0;
    bool first_value_null = false;  // Map: the first member's value is null
};

class Lexer {
public:
    // The bytes are not copied. The view must outlive the lexer and any string views that
    // parse_str hands out.
    explicit Lexer(std::string_view bytes)
        : p_(reinterpret_cast<const unsigned char*>(bytes.data())), n_(bytes.size()) {}

    bool failed() const { return failed_; }

    // Line and column are worked out from err_at_ only here, so successful reads do no position
    // bookkeeping.
    JsonError error() const {
        // Clamped to the input length so the scans below stay in bounds.
        const std::size_t at = std::min(err_at_, n_);
        const auto* nl = at ? static_cast<const unsigned char*>(memrchr(p_, '\n', at)) : nullptr;
        const std::size_t line_start = nl ? static_cast<std::size_t>(nl - p_) + 1 : 0;
        std::uint64_t line = 1;
        for (const unsigned char* q = p_; line_start > static_cast<std::size_t>(q - p_); ++q) {
            q = static_cast<const unsigned char*>(std::memchr(q, '\n', line_start - static_cast<std::size_t>(q - p_)));
            if (!q) break;
            ++line;
        }
        return JsonError{err_msg_, line, at - line_start};
    }

protected:
    static constexpr int kEof = -1;
    // serde-style readers allow 127 open arrays and objects.
    static constexpr int kDepthLimit = 128;

    // ---- failures --------------------------------------------------------

    bool fail(Syntax s) { return set_failure(std::string(syntax_text(s)), i_, true); }
    // Points one byte past the reading index, at the byte looked at but not consumed, capped at
    // the input length.
    bool peek_fail(Syntax s) { return set_failure(std::string(syntax_text(s)), std::min(n_, i_ + 1), true); }
    // Positioned at the reading index now.
    bool fail_here(std::string msg) { return set_failure(std::move(msg), i_, true); }
    // Unpositioned: the enclosing container fixes it.
    bool data_fail(std::string msg) { return set_failure(std::move(msg), 0, false); }
    bool positioned() const { return positioned_; }
    // Gives a pending unpositioned failure the current index once. The innermost container that
    // calls it sets the index, and outer containers keep it.
    void fix_position() {
        if (failed_ && !positioned_) {
            err_at_ = i_;
            positioned_ = true;
        }
    }

    // ---- cursor ----------------------------------------------------------

    int peek() const { return i_ < n_ ? p_[i_] : kEof; }
    // Yields 0 at the end, so digit and sign tests simply fail there without a separate end check.
    int peek_or_null() const { return i_ < n_ ? p_[i_] : 0; }
    int next_char() { return i_ < n_ ? p_[i_++] : kEof; }
    // Advances without a bounds check, so the byte must already have been looked at.
    void eat() { ++i_; }
    static bool is_digit(int c) { return c >= '0' && c <= '9'; }

    // Skips space, tab, LF and CR, and returns the next byte without consuming it, or kEof.
    int parse_whitespace() {
        while (i_ < n_) {
            const unsigned char c = p_[i_];
            if (c == ' ') {
                // Indented files have long runs of blanks: eight at a time.
                std::uint64_t w;
                while (n_ - i_ >= 8 && (std::memcpy(&w, p_ + i_, 8), w == 0x2020202020202020u)) i_ += 8;
                while (i_ < n_ && p_[i_] == ' ') ++i_;
                continue;
            }
            if (c != '\n' && c != '\t' && c != '\r') return c;
            ++i_;
        }
        return kEof;
    }

    // Opening an array or object at the byte looked at.
    bool enter() {
        // The counter starts at 128, and the opening that brings it to zero fails, so at most 127
        // containers are open at once; the failure points at the bracket looked at.
        if (--remaining_depth_ == 0) return peek_fail(Syntax::RecursionLimitExceeded);
        return true;
    }
    void leave() { ++remaining_depth_; }

    // Checks the rest of a literal after its first byte, e.g. "ull" after 'n'. Running out of
    // input is an EOF failure; any other byte is an identifier failure just after it.
    bool parse_ident(std::string_view rest) {
        for (const char expected : rest) {
            const int c = next_char();
            if (c == kEof) return fail(Syntax::EofValue);
            if (c != static_cast<unsigned char>(expected)) return fail(Syntax::ExpectedIdent);
        }
        return true;
    }

    // ---- separators ------------------------------------------------------

    // Before an element: 1 when one follows (looked at), 0 at "]", else failure.
    int next_element(bool& first) {
        // Between elements a comma is required, so "[1 2" fails at the 2 expecting a comma or end.
        // A comma before the first element is passed on, and the value reader then rejects it.
        int c = parse_whitespace();
        if (c == ']') return 0;
        if (c == ',' && !first) {
            eat();
            c = parse_whitespace();
        } else if (c != kEof) {
            if (!first) return peek_fail_int(Syntax::ExpectedListCommaOrEnd);
            first = false;
        } else {
            return peek_fail_int(Syntax::EofList);
        }
        // A comma followed by "]" is a trailing comma, reported at the bracket.
        if (c == ']') return peek_fail_int(Syntax::TrailingComma);
        if (c == kEof) return peek_fail_int(Syntax::EofValue);
        return 1;
    }

    // Before a key: 1 at its opening quote (looked at), 0 at "}", else failure.
    int next_key(bool& first) {
        int c = parse_whitespace();
        if (c == '}') return 0;
        if (c == ',' && !first) {
            eat();
            c = parse_whitespace();
        } else if (c != kEof) {
            if (!first) return peek_fail_int(Syntax::ExpectedObjectCommaOrEnd);
            first = false;
        } else {
            return peek_fail_int(Syntax::EofObject);
        }
        if (c == '"') return 1;
        if (c == '}') return peek_fail_int(Syntax::TrailingComma);
        if (c == kEof) return peek_fail_int(Syntax::EofValue);
        // Anything else at a key position, such as a bare word or a number, is refused because
        // JSON keys must be strings.
        return peek_fail_int(Syntax::KeyMustBeAString);
    }

    // Adapts the bool failure helpers to the int protocol of next_element and next_key, where -1
    // means failure.
    int peek_fail_int(Syntax s) {
        peek_fail(s);
        return -1;
    }

    bool parse_object_colon() {
        const int c = parse_whitespace();
        if (c == ':') {
            eat();
            return true;
        }
        return peek_fail(c == kEof ? Syntax::EofObject : Syntax::ExpectedColon);
    }

    // After the elements. With report false a failure of the visit is
    // pending: only the cursor moves, as the reader looks for the bracket.
    bool end_seq(bool report) {
        const int c = parse_whitespace();
        if (c == ']') {
            eat();
            return true;
        }
        // A comma here is not followed by another element: a "]" after it makes a trailing comma,
        // and anything else makes trailing characters.
        if (c == ',') {
            eat();
            const int d = parse_whitespace();
            // With report false nothing new is recorded and false is returned, so the pending
            // failure stays as it was.
            return report && peek_fail(d == ']' ? Syntax::TrailingComma : Syntax::TrailingCharacters);
        }
        return report && peek_fail(c == kEof ? Syntax::EofList : Syntax::TrailingCharacters);
    }

    bool end_map(bool report) {
        const int c = parse_whitespace();
        if (c == '}') {
            eat();
            return true;
        }
        if (!report) return false;
        if (c == ',') return peek_fail(Syntax::TrailingComma);
        return peek_fail(c == kEof ? Syntax::EofObject : Syntax::TrailingCharacters);
    }

    // The visit of an array or object body ended with ok; closes it.
    bool finish_seq(bool ok) {
        if (ok) return end_seq(true);
        // end_seq(false) moves past whitespace and, if present, the closing bracket. fix_position
        // then stamps a pending data failure with that index. A positioned syntax failure keeps
        // its own index.
        if (!positioned_) {
            end_seq(false);
            fix_position();
        }
        return false;
    }
    bool finish_map(bool ok) {
        if (ok) return end_map(true);
        if (!positioned_) {
            end_map(false);
            fix_position();
        }
        return false;
    }

    // ---- strings ---------------------------------------------------------

    // After the opening quote. The text is a view of the input when it has no
    // escapes, else of scratch_. Invalid UTF-8 is reported after the closing
    // quote, once the whole string has been scanned.
    template <bool Keep = true>
    bool parse_str(std::string_view& out) {
        // With Keep false, as in skip_str, the string is scanned and validated without building
        // any text.
        if constexpr (Keep) scratch_.clear();
        bool copied = false;
        bool bad_utf8 = false;
        // start marks the first byte of the current unescaped run; it moves past each escape.
        std::size_t start = i_;
        for (;;) {
            unsigned char high = 0;
            std::size_t j = i_;
            // Stops at a quote, a backslash or a control byte. high ORs every byte, so a pure
            // ASCII run skips UTF-8 validation.
            while (j < n_) {
                const unsigned char c = p_[j];
                if (c == '"' || c == '\\' || c < 0x20) break;
                high |= c;
                ++j;
            }
            i_ = j;
            // The run reached the end of input without a closing quote.
            if (i_ == n_) return fail(Syntax::EofString);
            // Each run between escapes is validated on its own; once one is found invalid, later
            // runs are not checked again.
            if ((high & 0x80) && !bad_utf8)
                bad_utf8 = !is_valid_utf8({reinterpret_cast<const char*>(p_ + start), i_ - start});
            const unsigned char c = p_[i_];
            if (c == '"') {
                if constexpr (Keep) {
                    const auto seg = reinterpret_cast<const char*>(p_ + start);
                    // After an escape the text lives in scratch_, so out stays valid only until
                    // the next parse_str; otherwise out points into the input.
                    if (copied) {
                        scratch_.append(seg, i_ - start);
                        out = scratch_;
                    } else {
                        out = std::string_view(seg, i_ - start);
                    }
                }
                eat();
                // The closing quote is consumed first, so invalid UTF-8 is reported just after the
                // string.
                if (bad_utf8) return fail(Syntax::InvalidUnicodeCodePoint);
                return true;
            }
            if (c == '\\') {
                if constexpr (Keep) scratch_.append(reinterpret_cast<const char*>(p_ + start), i_ - start);
                copied = true;
                eat();
                if (!parse_escape<Keep>()) return false;
                start = i_;
                continue;
            }
            // A raw byte below 0x20 may not appear in a string. It is consumed, so the failure
            // index lies just after it.
            eat();
            return fail(Syntax::ControlCharacter);
        }
    }

    bool skip_str() {
        std::string_view ignored;
        return parse_str<false>(ignored);
    }

    // ---- numbers ---------------------------------------------------------

    // After a minus sign when !positive.
    bool parse_integer(bool positive, Number& out) {
        const int c = next_char();
        if (c == kEof) return fail(Syntax::EofValue);
        if (c == '0') {
            // A leading zero followed by another digit, e.g. "012", is refused at the second
            // digit.
            if (is_digit(peek_or_null())) return peek_fail(Syntax::InvalidNumber);
            return parse_number(positive, 0, out);
        }
        // Reached with a non-digit after a minus, e.g. "-x", failing just after that byte.
        if (c < '1' || c > '9') return fail(Syntax::InvalidNumber);
        std::uint64_t sig = static_cast<std::uint64_t>(c - '0');
        for (;;) {
            const int d = peek_or_null();
            if (!is_digit(d)) return parse_number(positive, sig, out);
            const auto digit = static_cast<std::uint64_t>(d - '0');
            // Before a digit would push sig past UINT64_MAX, the value switches to a double. For
            // 18446744073709551616 the significand is 1844674407370955161, and the final 6, not
            // yet eaten, counts as exponent 1.
            if (overflows(sig, digit)) {
                out.kind = Number::Kind::F64;
                return parse_long_integer(positive, sig, out.f);
            }
            eat();
            sig = sig * 10 + digit;
        }
    }

    // Skips a number without computing it: no range check (after a minus).
    bool ignore_integer() {
        // Checks syntax only and builds no value, so arbitrarily long integers and exponents pass.
        const int c = i_ < n_ ? p_[i_] : 0;
        if (c == '0') {
            eat();
            if (is_digit(peek_or_null())) return peek_fail(Syntax::InvalidNumber);
        } else if (c >= '1' && c <= '9') {
            eat();
            while (is_digit(peek_or_null())) eat();
        } else {
            // A non-digit is consumed before failing, so the index lies just after it, as in
            // parse_integer.
            if (i_ < n_) eat();
            return fail(Syntax::InvalidNumber);
        }
        int d = peek_or_null();
        if (d == '.') {
            eat();
            bool digit = false;
            while (is_digit(peek_or_null())) {
                eat();
                digit = true;
            }
            // A dot needs at least one digit after it; "1." fails at the byte after the dot.
            if (!digit) return peek_fail(Syntax::InvalidNumber);
            d = peek_or_null();
        }
        if (d == 'e' || d == 'E') {
            eat();
            const int s = peek_or_null();
            if (s == '+' || s == '-') eat();
            // The first exponent byte reads as 0 at the end of input and is consumed when present,
            // so "1e" and "1e+" fail as invalid numbers.
            const int e = i_ < n_ ? p_[i_] : 0;
            if (i_ < n_) eat();
            if (!is_digit(e)) return fail(Syntax::InvalidNumber);
            while (is_digit(peek_or_null())) eat();
        }
        return true;
    }

    // ---- generic values --------------------------------------------------

    // Reads any JSON value with every syntax rule and the nesting limit and
    // reports its top-level shape; a top-level string goes to text.
    bool scan_any(ValueShape& shape, std::string* text) {
        const int c = parse_whitespace();
        switch (c) {
            case kEof: return peek_fail(Syntax::EofValue);
            case 'n':
                eat();
                shape.kind = ValueShape::Kind::Null;
                return parse_ident("ull");
            case 't':
                eat();
                shape.kind = ValueShape::Kind::Bool;
                return parse_ident("rue");
            case 'f':
                eat();
                shape.kind = ValueShape::Kind::Bool;
                return parse_ident("alse");
            case '-':
                eat();
                shape.kind = ValueShape::Kind::Number;
                // The minus is consumed first, and parse_integer then reads the magnitude as
                // negative.
                return parse_integer(false, shape.number);
            case '"': {
                eat();
                shape.kind = ValueShape::Kind::String;
                std::string_view s;
                if (!parse_str(s)) return false;
                // text receives only a top-level string, or a top-level map's first key; nested
                // values pass nullptr.
                if (text) text->assign(s);
                return true;
            }
            case '[': {
                // enter runs before the bracket is eaten, so a depth failure is reported at the
                // bracket looked at.
                if (!enter()) return false;
                eat();
                shape.kind = ValueShape::Kind::Seq;
                bool first = true;
                bool ok = true;
                for (;;) {
                    const int r = next_element(first);
                    if (r < 0) {
                        ok = false;
                        break;
                    }
                    if (r == 0) break;
                    ValueShape inner;
                    if (!scan_any(inner, nullptr)) {
                        ok = false;
                        break;
                    }
                }
                // leave runs whether or not the body succeeded, restoring the depth count.
                leave();
                return finish_seq(ok);
            }
            case '{': {
                if (!enter()) return false;
                eat();
                shape.kind = ValueShape::Kind::Map;
                bool first = true;
                bool ok = true;
                for (;;) {
                    const int r = next_key(first);
                    if (r < 0) {
                        ok = false;
                        break;
                    }
                    if (r == 0) break;
                    eat();
                    std::string_view key;
                    if (!parse_str(key)) {
                        ok = false;
                        break;
                    }
                    // Copied only while map_len is still 0, that is, for the first key.
                    if (shape.map_len == 0 && text) text->assign(key);
                    if (!parse_object_colon()) {
                        ok = false;
                        break;
                    }
                    ValueShape inner;
                    if (!scan_any(inner, nullptr)) {
                        ok = false;
                        break;
                    }
                    // Set from the first member alone; later members do not change it.
                    if (shape.map_len == 0) shape.first_value_null = inner.kind == ValueShape::Kind::Null;
                    ++shape.map_len;
                }
                leave();
                return finish_map(ok);
            }
            default:
                if (is_digit(c)) {
                    shape.kind = ValueShape::Kind::Number;
                    return parse_integer(true, shape.number);
                }
                // Any other byte cannot start a JSON value; a bare "+" or "." fails here.
                return peek_fail(Syntax::ExpectedValue);
        }
    }

    // Skips the value of an unknown member without keeping anything. Like
    // serde-style skipping it works without recursion and does not compute
    // numbers; strings are checked in full and the nesting limit holds here
    // too.
    bool ignore_value() {
        // frames_ holds one byte, '[' or '{', per open container, replacing recursion; reusing the
        // member keeps its capacity between calls.
        std::string& stack = frames_;
        stack.clear();
        for (;;) {
            int c = parse_whitespace();
            // frame stays 0 after a scalar and becomes the opening bracket when a container
            // starts.
            int frame = 0;
            switch (c) {
                case kEof: return peek_fail(Syntax::EofValue);
                case 'n':
                    eat();
                    if (!parse_ident("ull")) return false;
                    break;
                case 't':
                    eat();
                    if (!parse_ident("rue")) return false;
                    break;
                case 'f':
                    eat();
                    if (!parse_ident("alse")) return false;
                    break;
                case '-':
                    eat();
                    if (!ignore_integer()) return false;
                    break;
                case '"':
                    eat();
                    if (!skip_str()) return false;
                    break;
                case '[':
                case '{':
                    if (!enter()) return false;
                    eat();
                    frame = c;
                    break;
                default:
                    if (!is_digit(c)) return peek_fail(Syntax::ExpectedValue);
                    if (!ignore_integer()) return false;
            }
            bool accept_comma = false;
            // After a scalar, the enclosing frame, if any, resumes and may now see a comma; an
            // empty stack means the whole value was one scalar.
            if (frame == 0) {
                if (stack.empty()) return true;
                frame = stack.back();
                stack.pop_back();
                accept_comma = true;
            }
            // Right after an opening bracket accept_comma is false. There only the matching close
            // or a value may follow: "[]" closes at once, while "[,1]" reads "," as a value and
            // fails.
            for (;;) {
                c = parse_whitespace();
                if (c == ',' && accept_comma) {
                    eat();
                    break;
                }
                // A closing bracket pops back to the enclosing frame, which then expects a comma
                // or its own close.
                if ((c == ']' && frame == '[') || (c == '}' && frame == '{')) {
                    eat();
                    leave();
                    if (stack.empty()) return true;
                    frame = stack.back();
                    stack.pop_back();
                    accept_comma = true;
                    continue;
                }
                if (c == kEof) return peek_fail(frame == '[' ? Syntax::EofList : Syntax::EofObject);
                if (accept_comma)
                    return peek_fail(frame == '[' ? Syntax::ExpectedListCommaOrEnd : Syntax::ExpectedObjectCommaOrEnd);
                // Leaves the loop to read the next element; for an object, its key and colon are
                // read first below.
                break;
            }
            if (frame == '{') {
                c = parse_whitespace();
                if (c != '"') return peek_fail(c == kEof ? Syntax::EofObject : Syntax::KeyMustBeAString);
                eat();
                if (!skip_str()) return false;
                c = parse_whitespace();
                if (c != ':') return peek_fail(c == kEof ? Syntax::EofObject : Syntax::ExpectedColon);
                eat();
            }
            // The frame is pushed back while its next element is read. A "]" there, as in "[1,]",
            // fails as an expected value rather than as a trailing comma.
            stack.push_back(static_cast<char>(frame));
        }
    }

    // A failure "invalid type" for the value looked at, which is read as far
    // as needed to show it; the value's own syntax failure comes first.
    bool peek_invalid_type(std::string_view expected) {
        std::string found;
        switch (peek_or_null()) {
            case 'n':
                eat();
                if (!parse_ident("ull")) return false;
                found = "null";
                break;
            case 't':
                eat();
                if (!parse_ident("rue")) return false;
                found = "boolean `true`";
                break;
            case 'f':
                eat();
                if (!parse_ident("alse")) return false;
                found = "boolean `false`";
                break;
            case '-': {
                eat();
                Number n;
                if (!parse_integer(false, n)) return false;
                found = found_number(n);
                break;
            }
            case '"': {
                eat();
                std::string_view s;
                if (!parse_str(s)) return false;
                found = found_string(s);
                break;
            }
            // Containers are not read at all; the failure is placed at the reading index, still on
            // the bracket.
            case '[': found = "sequence"; break;
            case '{': found = "map"; break;
            default: {
                if (!is_digit(peek_or_null())) return peek_fail(Syntax::ExpectedValue);
                Number n;
                if (!parse_integer(true, n)) return false;
                found = found_number(n);
            }
        }
        // Placed at the index after the value, e.g. after the closing quote of a string.
        return fail_here(invalid_type(found, expected));
    }

    std::string scratch_;  // unescaped string text

private:
    static bool overflows(std::uint64_t sig, std::uint64_t digit) {
        constexpr std::uint64_t kMax = UINT64_MAX;
        // True when sig * 10 + digit would exceed UINT64_MAX: sig above 1844674407370955161, or
        // equal to it with a digit above 5.
        return sig >= kMax / 10 && (sig > kMax / 10 || digit > kMax % 10);
    }

    // Each call replaces the message, index and positioned flag, so the last failure wins. It
    // returns false so callers can return it directly.
    bool set_failure(std::string msg, std::size_t at, bool pos) {
        failed_ = true;
        err_msg_ = std::move(msg);
        err_at_ = at;
        positioned_ = pos;
        return false;
    }

    template <bool Keep>
    bool parse_escape() {
        // Maps the byte after a backslash to its character. Only the JSON escapes are accepted;
        // any other byte fails just after itself.
        const int c = next_char();
        char plain = 0;
        switch (c) {
            case kEof: return fail(Syntax::EofString);
            case '"': plain = '"'; break;
            case '\\': plain = '\\'; break;
            case '/': plain = '/'; break;
            case 'b': plain = '\b'; break;
            case 'f': plain = '\f'; break;
            case 'n': plain = '\n'; break;
            case 'r': plain = '\r'; break;
            case 't': plain = '\t'; break;
            case 'u': return parse_unicode_escape<Keep>();
            default: return fail(Syntax::InvalidEscape);
        }
        if constexpr (Keep) scratch_.push_back(plain);
        return true;
    }

    bool decode_hex_escape(std::uint32_t& out) {
        // With fewer than four bytes left, the cursor jumps to the end and the failure is an
        // unterminated string.
        if (n_ - i_ < 4) {
            i_ = n_;
            return fail(Syntax::EofString);
        }
        std::uint32_t v = 0;
        bool ok = true;
        // All four bytes are consumed even when one is not hex, so an invalid escape is reported
        // after the whole group.
        for (int k = 0; k < 4; ++k) {
            const unsigned char h = p_[i_ + static_cast<std::size_t>(k)];
            std::uint32_t d;
            if (h >= '0' && h <= '9')
                d = h - '0';
            else if (h >= 'a' && h <= 'f')
                d = h - 'a' + 10u;
            else if (h >= 'A' && h <= 'F')
                d = h - 'A' + 10u;
            else {
                ok = false;
                d = 0;
            }
            v = (v << 4) | d;
        }
        i_ += 4;
        out = v;
        return ok || fail(Syntax::InvalidEscape);
    }

    template <bool Keep>
    bool parse_unicode_escape() {
        std::uint32_t n1 = 0;
        if (!decode_hex_escape(n1)) return false;
        // A low surrogate (DC00 to DFFF) on its own is refused.
        if (n1 >= 0xDC00 && n1 <= 0xDFFF) return fail(Syntax::LoneLeadingSurrogate);
        std::uint32_t cp = n1;
        if (n1 >= 0xD800 && n1 <= 0xDBFF) {
            for (const int want : {'\\', 'u'}) {
                const int c = peek();
                if (c == kEof) return fail(Syntax::EofString);
                eat();
                if (c != want) return fail(Syntax::UnexpectedEndOfHexEscape);
            }
            std::uint32_t n2 = 0;
            if (!decode_hex_escape(n2)) return false;
            if (n2 < 0xDC00 || n2 > 0xDFFF) return fail(Syntax::LoneLeadingSurrogate);
            // D83D followed by DE00 gives ((0x3D << 10) | 0x200) + 0x10000 = 0x1F600.
            cp = (((n1 - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000;
        }
        if constexpr (Keep) append_utf8(scratch_, cp);
        return true;
    }

    // Encodes one to four bytes by range; 0xE9 becomes C3 A9.
    static void append_utf8(std::string& out, std::uint32_t cp) {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }

    // After the integer digits.
    bool parse_number(bool positive, std::uint64_t sig, Number& out) {
        // Reached right after the integer digits; a dot or an exponent turns the number into a
        // double with the digits so far as significand.
        const int c = peek_or_null();
        if (c == '.') {
            out.kind = Number::Kind::F64;
            return parse_decimal(positive, sig, 0, out.f);
        }
        if (c == 'e' || c == 'E') {
            out.kind = Number::Kind::F64;
            return parse_exponent(positive, sig, 0, out.f);
        }
        if (positive) {
            out.kind = Number::Kind::U64;
            out.u = sig;
            return true;
        }
        // -0 and magnitudes beyond the signed range become doubles.
        const std::int64_t neg = static_cast<std::int64_t>(0 - sig);
        if (neg >= 0) {
            out.kind = Number::Kind::F64;
            out.f = -static_cast<double>(sig);
        } else {
            out.kind = Number::Kind::I64;
            out.i = neg;
        }
        return true;
    }

    // An integer too long for 64 bits: the further digits only scale it.
    bool parse_long_integer(bool positive, std::uint64_t sig, double& out) {
        // exponent counts the digits left out of the significand, each a factor of ten.
        std::int64_t exponent = 0;
        for (;;) {
            const std::size_t start = i_;
            while (i_ < n_ && is_digit(p_[i_])) ++i_;
            exponent += static_cast<std::int64_t>(i_ - start);
            const int c = peek_or_null();
            if (c == '.') return parse_decimal(positive, sig, exponent, out);
            if (c == 'e' || c == 'E') return parse_exponent(positive, sig, exponent, out);
            return f64_from_parts(positive, sig, exponent, out);
        }
    }

    bool parse_decimal(bool positive, std::uint64_t sig, std::int64_t exp_before, double& out) {
        eat();
        // Each kept fraction digit joins the significand and lowers the exponent by one; 12.34
        // gives sig 1234 and exponent -2.
        std::int64_t exp_after = 0;
        for (;;) {
            const int c = peek_or_null();
            if (!is_digit(c)) break;
            const auto digit = static_cast<std::uint64_t>(c - '0');
            // Once the significand is full, the remaining fraction digits are dropped without
            // changing the exponent, since they lie below the kept digits.
            if (overflows(sig, digit)) {
                // Further digits are dropped.
                while (is_digit(peek_or_null())) eat();
                const int e = peek_or_null();
                if (e == 'e' || e == 'E') return parse_exponent(positive, sig, exp_before + exp_after, out);
                return f64_from_parts(positive, sig, exp_before + exp_after, out);
            }
            eat();
            sig = sig * 10 + digit;
            --exp_after;
        }
        // exp_after still 0 means no digit followed the dot. At the end of input this is an EOF
        // failure, otherwise an invalid number.
        if (exp_after == 0) return peek_fail(peek() == kEof ? Syntax::EofValue : Syntax::InvalidNumber);
        const int e = peek_or_null();
        if (e == 'e' || e == 'E') return parse_exponent(positive, sig, exp_before + exp_after, out);
        return f64_from_parts(positive, sig, exp_before + exp_after, out);
    }

    // Entered with the cursor on 'e' or 'E'; the sign is optional and at least one digit is
    // required.
    bool parse_exponent(bool positive, std::uint64_t sig, std::int64_t start_exp, double& out) {
        eat();
        bool positive_exp = true;
        const int s = peek_or_null();
        if (s == '+') {
            eat();
        } else if (s == '-') {
            eat();
            positive_exp = false;
        }
        const int first = next_char();
        if (first == kEof) return fail(Syntax::EofValue);
        if (!is_digit(first)) return fail(Syntax::InvalidNumber);
        std::int32_t exp = first - '0';
        for (;;) {
            const int c = peek_or_null();
            if (!is_digit(c)) break;
            eat();
            const int digit = c - '0';
            constexpr std::int32_t kMax = INT32_MAX;
            // The same overflow test as overflows, for a 32-bit exponent.
            if (exp >= kMax / 10 && (exp > kMax / 10 || digit > kMax % 10)) {
                // An exponent beyond 32 bits: infinity is refused, zero kept.
                if (sig != 0 && positive_exp) return fail(Syntax::NumberOutOfRange);
                while (is_digit(peek_or_null())) eat();
                // A huge negative exponent, or a zero significand with a huge positive one, gives
                // a zero with the number's sign.
                out = positive ? 0.0 : -0.0;
                return true;
            }
            exp = exp * 10 + digit;
        }
        // The written exponent combines with the count of shifted digits; 1.5e3 gives sig 15 and
        // total 3 - 1 = 2.
        const std::int64_t total = positive_exp ? start_exp + exp : start_exp - exp;
        return f64_from_parts(positive, sig, total, out);
    }

    // The significand scaled by a power of ten, one rounding per step; a
    // result beyond the double range is refused.
    bool f64_from_parts(bool positive, std::uint64_t sig, std::int64_t exponent, double& out) {
        // Powers 1e0 through 1e308 are built once, by parsing the text "1e<k>" with from_chars.
        static const double* const pow10 = [] {
            static double table[309];
            for (int k = 0; k < 309; ++k) {
                char buf[8];
                buf[0] = '1';
                buf[1] = 'e';
                const auto r = std::to_chars(buf + 2, buf + sizeof buf, k);
                std::from_chars(buf, r.ptr, table[k]);
            }
            return table;
        }();
        // Clamping bounds the magnitude, so its negation cannot overflow and the loop below runs a
        // bounded number of times.
        exponent = std::clamp<std::int64_t>(exponent, INT32_MIN + 1, INT32_MAX);
        double f = static_cast<double>(sig);
        for (;;) {
            const std::int64_t mag = exponent < 0 ? -exponent : exponent;
            if (mag < 309) {
                if (exponent >= 0) {
                    f *= pow10[mag];
                    // Compared with the largest finite double, so an infinite result is refused.
                    if (f > 1.7976931348623157e308) return fail(Syntax::NumberOutOfRange);
                } else {
                    f /= pow10[mag];
                }
                break;
            }
            // A zero significand stays zero for any exponent, so no further scaling is needed.
            if (f == 0.0) break;
            // For a nonzero significand, a positive exponent of 309 or more is beyond the double
            // range.
            if (exponent >= 0) return fail(Syntax::NumberOutOfRange);
            // Large negative exponents are applied in steps of 1e308 until the rest fits the
            // table; 1e-400 divides by 1e308, then by 1e92.
            f /= 1e308;
            exponent += 308;
        }
        out = positive ? f : -f;
        return true;
    }

    // The input bytes; not owned.
    const unsigned char* p_;
    std::size_t n_;
    std::size_t i_ = 0;
    // How many more containers may open before the limit; enter decrements it and leave increments
    // it.
    int remaining_depth_ = kDepthLimit;

    bool failed_ = false;
    // False while a data failure waits for its enclosing container to give it a position.
    bool positioned_ = false;
    std::size_t err_at_ = 0;
    std::string err_msg_;

    std::string frames_;  // open brackets while skipping
};

}  // namespace kelmora::json
