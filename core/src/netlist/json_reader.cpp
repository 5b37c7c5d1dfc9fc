// read_netlist: one pass over the file's bytes that builds the records
// directly. Records accept the object and the array form; the untagged
// attribute and bit values are read as generic values and then matched.
// The words naming the expected integer types are ours: "u64" for the
// unsigned fields, "i64" for `offset`, and "unit" for the null that the
// one-key object form of a port direction must hold (json_messages.hpp).
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "json_lexer.hpp"
#include "kelmora/fmt.hpp"
#include "kelmora/netlist/json.hpp"

namespace kelmora {
namespace {

using json::Number;
using json::Syntax;
using json::ValueShape;
namespace expect = json::expect;

// One record field: `key` is its JSON name and `required` makes its absence a data error, reported
// as "missing field" in the object form and as "invalid length" in the array form.
struct Field {
    std::string_view key;
    bool required;
};

// Per record: its expected-type texts and its fields in declaration order,
// which is also the order of the array form.
template <class R>
struct Layout;

// Both Netlist fields are optional, so `{}` and `[]` each read as an empty Netlist. `name` is the
// expected-type text when the value is neither an object nor an array, and `seq_name` ends the
// "invalid length" message.
template <>
struct Layout<Netlist> {
    static constexpr std::string_view name = "struct Netlist";
    static constexpr std::string_view seq_name = "struct Netlist with 2 elements";
    static constexpr std::array<Field, 2> fields{{{"creator", false}, {"modules", false}}};
};

// Field indices here are the `k` values that read_field(Module&) switches on, so the order of this
// array and the order of those cases must stay in step.
template <>
struct Layout<Module> {
    static constexpr std::string_view name = "struct Module";
    static constexpr std::string_view seq_name = "struct Module with 6 elements";
    static constexpr std::array<Field, 6> fields{{{"attributes", false},
                                                  {"parameter_default_values", false},
                                                  {"ports", false},
                                                  {"cells", false},
                                                  {"memories", false},
                                                  {"netnames", false}}};
};

// `type` and `connections` are required. In the array form `[0]` stops at index 1 with "invalid
// length 1, expected struct Cell with 6 elements".
template <>
struct Layout<Cell> {
    static constexpr std::string_view name = "struct Cell";
    static constexpr std::string_view seq_name = "struct Cell with 6 elements";
    static constexpr std::array<Field, 6> fields{{{"hide_name", false},
                                                  {"type", true},
                                                  {"parameters", false},
                                                  {"attributes", false},
                                                  {"port_directions", false},
                                                  {"connections", true}}};
};

// `direction` and `bits` are required, so an array form needs at least two elements: `["input"]`
// fails with "invalid length 1, expected struct Port with 5 elements".
template <>
struct Layout<Port> {
    static constexpr std::string_view name = "struct Port";
    static constexpr std::string_view seq_name = "struct Port with 5 elements";
    static constexpr std::array<Field, 5> fields{
        {{"direction", true}, {"bits", true}, {"offset", false}, {"upto", false}, {"signed", false}}};
};

// `width` and `size` sit at indices 2 and 3, so an array form shorter than four elements fails.
// For example, `[0, {}]` gives "invalid length 2".
template <>
struct Layout<Memory> {
    static constexpr std::string_view name = "struct Memory";
    static constexpr std::string_view seq_name = "struct Memory with 5 elements";
    static constexpr std::array<Field, 5> fields{
        {{"hide_name", false}, {"attributes", false}, {"width", true}, {"size", true}, {"start_offset", false}}};
};

// Only `bits`, at index 1, is required, so an array form must hold at least two elements.
template <>
struct Layout<Netname> {
    static constexpr std::string_view name = "struct Netname";
    static constexpr std::string_view seq_name = "struct Netname with 6 elements";
    static constexpr std::array<Field, 6> fields{{{"hide_name", false},
                                                  {"bits", true},
                                                  {"offset", false},
                                                  {"upto", false},
                                                  {"signed", false},
                                                  {"attributes", false}}};
};

// The data-error texts for a value that matches none of the shapes accepted by read_attribute or
// read_bit.
constexpr std::string_view kNoAttributeVariant = "data did not match any variant of untagged enum AttributeVal";
constexpr std::string_view kNoBitVariant = "data did not match any variant of untagged enum BitVal";

// Every reader returns false after recording an error through the lexer's fail helpers, and each
// caller returns at once, so the first error ends the read. Records go read_record, then
// record_seq or record_map, then the read_field overload for the record type with the field index.
class Reader : public json::Lexer {
public:
    // The hook is copied into `cancel_`, so the caller's object need not outlive the reader.
    Reader(std::string_view bytes, const CancelHook& cancel) : Lexer(bytes), cancel_(cancel) {}

    // This tells a stop by the hook apart from a real error. The top-level read_netlist uses it to
    // return nullopt instead of an error.
    bool cancelled() const { return cancelled_; }

    // The input must be exactly one Netlist record followed only by whitespace: `{} x` fails with
    // "trailing characters".
    bool read_netlist(Netlist& out) {
        if (!read_record(out)) return false;
        if (parse_whitespace() != kEof) return peek_fail(Syntax::TrailingCharacters);
        return true;
    }

private:
    // The record's form is chosen by its first non-blank byte. enter() may refuse before the
    // bracket is consumed. leave() runs whether or not the body succeeded, and the body's result
    // then goes to finish_seq or finish_map.
    template <class R>
    bool read_record(R& rec) {
        const int c = parse_whitespace();
        if (c == kEof) return peek_fail(Syntax::EofValue);
        // For example, a number where a Module is expected is reported as the wrong type, with
        // "struct Module" as the expected text.
        if (c != '[' && c != '{') return peek_invalid_type(Layout<R>::name);
        if (!enter()) return false;
        eat();
        if (c == '[') {
            const bool ok = record_seq(rec);
            leave();
            return finish_seq(ok);
        }
        const bool ok = record_map(rec);
        leave();
        return finish_map(ok);
    }

    // Array elements fill the fields by position. Trailing optional fields may be left out, but a
    // missing required field stops the read.
    template <class R>
    bool record_seq(R& rec) {
        using L = Layout<R>;
        bool first = true;
        for (std::size_t k = 0; k < L::fields.size(); ++k) {
            const int r = next_element(first);
            if (r < 0) return false;
            if (r > 0) {
                if (!read_field(rec, k)) return false;
            } else if (L::fields[k].required) {
                // `k` is the count of elements read so far. For a Port given as `["input"]`, `k`
                // is 1.
                return data_fail(fmt("invalid length {}, expected {}", k, L::seq_name));
            }
        }
        return true;
    }

    // Keys may come in any order. Unknown keys have their values skipped, and bit k of `seen`
    // marks field k as read, which requires fewer fields than bits in `unsigned`.
    template <class R>
    bool record_map(R& rec) {
        using L = Layout<R>;
        unsigned seen = 0;
        bool first = true;
        for (;;) {
            const int r = next_key(first);
            if (r < 0) return false;
            if (r == 0) break;
            eat();
            std::string_view key;
            if (!parse_str(key)) return false;
            std::size_t k = 0;
            while (k < L::fields.size() && L::fields[k].key != key) ++k;
            if (k == L::fields.size()) {
                if (!parse_object_colon() || !ignore_value()) return false;
                continue;
            }
            // A known key given twice is an error even if both values are valid, e.g. "duplicate
            // field `type`" for a Cell.
            if (seen & (1u << k)) return data_fail(fmt("duplicate field `{}`", L::fields[k].key));
            seen |= 1u << k;
            if (!parse_object_colon() || !read_field(rec, k)) return false;
        }
        // Required fields are checked only after the closing brace, in declaration order, so a
        // Cell lacking both `type` and `connections` reports `type`.
        for (std::size_t k = 0; k < L::fields.size(); ++k)
            if (L::fields[k].required && !(seen & (1u << k)))
                return data_fail(fmt("missing field `{}`", L::fields[k].key));
        return true;
    }

    // Each read_field overload maps the field index to a reader. The last field falls to the final
    // branch or the `default` arm, so adding a field to a Layout needs a matching case here.
    bool read_field(Netlist& n, std::size_t k) {
        if (k == 0) return read_text(n.creator);
        return read_map(n.modules, [this](Module& m) { return read_record(m); });
    }

    bool read_field(Module& m, std::size_t k) {
        switch (k) {
            case 0: return read_attributes(m.attributes);
            case 1: return read_attributes(m.parameter_default_values);
            case 2: return read_map(m.ports, [this](Port& p) { return read_record(p); });
            case 3: return read_map(m.cells, [this](Cell& c) { return read_record(c); });
            case 4: return read_map(m.memories, [this](Memory& mem) { return read_record(mem); });
            default: return read_map(m.netnames, [this](Netname& n) { return read_record(n); });
        }
    }

    bool read_field(Cell& c, std::size_t k) {
        switch (k) {
            // The flag-like fields (`hide_name`, `upto`, `signed`) are read as unsigned integers,
            // not booleans.
            case 0: return read_u64(c.hide_name);
            case 1: return read_text(c.type);
            case 2: return read_attributes(c.parameters);
            case 3: return read_attributes(c.attributes);
            case 4: return read_map(c.port_directions, [this](PortDirection& d) { return read_direction(d); });
            default: return read_map(c.connections, [this](std::vector<BitVal>& b) { return read_bits(b); });
        }
    }

    bool read_field(Port& p, std::size_t k) {
        switch (k) {
            case 0: return read_direction(p.direction);
            case 1: return read_bits(p.bits);
            case 2: return read_i64(p.offset);
            case 3: return read_u64(p.upto);
            default: return read_u64(p.is_signed);
        }
    }

    bool read_field(Memory& m, std::size_t k) {
        switch (k) {
            case 0: return read_u64(m.hide_name);
            case 1: return read_attributes(m.attributes);
            case 2: return read_u64(m.width);
            case 3: return read_u64(m.size);
            default: return read_u64(m.start_offset);
        }
    }

    bool read_field(Netname& n, std::size_t k) {
        switch (k) {
            case 0: return read_u64(n.hide_name);
            case 1: return read_bits(n.bits);
            case 2: return read_i64(n.offset);
            case 3: return read_u64(n.upto);
            case 4: return read_u64(n.is_signed);
            default: return read_attributes(n.attributes);
        }
    }

    // A name-keyed map; a repeated name keeps its place and takes the later value.
    template <class V, class ReadValue>
    bool read_map(NameMap<V>& map, ReadValue read_value) {
        // Only an object is accepted. Any other value is reported as the wrong type, with "a map"
        // as the expected text.
        const int c = parse_whitespace();
        if (c == kEof) return peek_fail(Syntax::EofValue);
        if (c != '{') return peek_invalid_type(expect::kMap);
        if (!enter()) return false;
        eat();
        bool ok = true;
        bool first = true;
        for (;;) {
            const int r = next_key(first);
            // A negative result is an error already recorded, and zero is the closing brace, which
            // counts as success.
            if (r <= 0) {
                ok = r == 0;
                break;
            }
            eat();
            std::string_view key;
            if (!parse_str(key)) {
                ok = false;
                break;
            }
            // The slot is created before its value is read, so the value is parsed directly into
            // the map entry.
            V& value = map.insert_empty(std::string(key));
            // keep_going counts each entry, so cancellation can stop a large map in the middle.
            if (!parse_object_colon() || !read_value(value) || !keep_going()) {
                ok = false;
                break;
            }
        }
        // leave() runs on every path so enter/leave stay paired, and finish_map receives whether
        // the body succeeded.
        leave();
        return finish_map(ok);
    }

    bool read_attributes(NameMap<AttributeVal>& map) {
        return read_map(map, [this](AttributeVal& v) { return read_attribute(v); });
    }

    bool read_bits(std::vector<BitVal>& bits) {
        const int c = parse_whitespace();
        if (c == kEof) return peek_fail(Syntax::EofValue);
        // Bit lists must be JSON arrays: a single number or string in their place is reported as
        // the wrong type.
        if (c != '[') return peek_invalid_type(expect::kSeq);
        if (!enter()) return false;
        eat();
        // Bit lists never nest: one buffer serves them all, and every list
        // gets a single allocation of its final size.
        bit_buffer_.clear();
        bool ok = true;
        bool first = true;
        for (;;) {
            const int r = next_element(first);
            if (r <= 0) {
                ok = r == 0;
                break;
            }
            BitVal b;
            if (!read_bit(b) || !keep_going()) {
                ok = false;
                break;
            }
            bit_buffer_.push_back(b);
        }
        // On failure or cancellation, `bits` keeps its previous contents.
        if (ok) bits.assign(bit_buffer_.begin(), bit_buffer_.end());
        leave();
        return finish_seq(ok);
    }

    // Untagged: a net id, else a constant as "0"/"1"/"x"/"z" or {"x": null}.
    bool read_bit(BitVal& out) {
        // scan_any consumes a whole value of any kind. The match below reads `text_` for both the
        // string form and the one-entry map form.
        ValueShape shape;
        if (!scan_any(shape, &text_)) return false;
        // Only non-negative integers are net ids: `5` becomes Net(5), while `-1` or `2.0` match no
        // variant.
        if (shape.kind == ValueShape::Kind::Number && shape.number.kind == Number::Kind::U64) {
            out = BitVal::Net(shape.number.u);
            return true;
        }
        const bool named = shape.kind == ValueShape::Kind::String ||
                           (shape.kind == ValueShape::Kind::Map && shape.map_len == 1 && shape.first_value_null);
        // Only single-character names match. For example, `"1"` and `{"1": null}` both give One,
        // while `"2"` or `"xz"` fall through to the error.
        if (named && text_.size() == 1) {
            switch (text_[0]) {
                case '0': out = BitVal::Const(ConstBit::Zero); return true;
                case '1': out = BitVal::Const(ConstBit::One); return true;
                case 'x': out = BitVal::Const(ConstBit::X); return true;
                case 'z': out = BitVal::Const(ConstBit::Z); return true;
                default: break;
            }
        }
        return data_fail(std::string(kNoBitVariant));
    }

    // Untagged: an unsigned number, else any string.
    bool read_attribute(AttributeVal& out) {
        ValueShape shape;
        std::string text;
        if (!scan_any(shape, &text)) return false;
        if (shape.kind == ValueShape::Kind::Number && shape.number.kind == Number::Kind::U64) {
            out = shape.number.u;
            return true;
        }
        if (shape.kind == ValueShape::Kind::String) {
            out = std::move(text);
            return true;
        }
        return data_fail(std::string(kNoAttributeVariant));
    }

    // A leading '-' is consumed here, and parse_integer is told the sign through its first
    // argument. A value starting with anything other than '-' or a digit, such as a string or
    // null, is reported as the wrong type.
    bool read_number(Number& n, std::string_view expected) {
        const int c = parse_whitespace();
        if (c == kEof) return peek_fail(Syntax::EofValue);
        if (c == '-') {
            eat();
            return parse_integer(false, n);
        }
        if (is_digit(c)) return parse_integer(true, n);
        return peek_invalid_type(expected);
    }

    // A negative integer is a wrong value, e.g. "invalid value: integer `-3`, expected u64". A
    // fraction is a wrong type: 1.5 is shown as "floating point `1.5`".
    bool read_u64(std::uint64_t& out) {
        Number n;
        if (!read_number(n, expect::kU64)) return false;
        switch (n.kind) {
            case Number::Kind::U64: out = n.u; return true;
            case Number::Kind::I64: return fail_here(json::invalid_value(json::found_number(n), expect::kU64));
            case Number::Kind::F64: break;
        }
        return fail_here(json::invalid_type(json::found_float(n.f), expect::kU64));
    }

    bool read_i64(std::int64_t& out) {
        Number n;
        if (!read_number(n, expect::kI64)) return false;
        switch (n.kind) {
            case Number::Kind::U64:
                // Values from 2^63 upward parse as U64 but do not fit, so 9223372036854775808
                // gives "invalid value: integer `9223372036854775808`, expected i64".
                if (n.u > static_cast<std::uint64_t>(INT64_MAX))
                    return fail_here(json::invalid_value(json::found_number(n), expect::kI64));
                out = static_cast<std::int64_t>(n.u);
                return true;
            case Number::Kind::I64: out = n.i; return true;
            case Number::Kind::F64: break;
        }
        return fail_here(json::invalid_type(json::found_float(n.f), expect::kI64));
    }

    // parse_str yields a view into the lexer's data, so the text is copied into the record.
    bool read_text(std::string& out) {
        const int c = parse_whitespace();
        if (c == kEof) return peek_fail(Syntax::EofValue);
        if (c != '"') return peek_invalid_type(expect::kString);
        eat();
        std::string_view s;
        if (!parse_str(s)) return false;
        out.assign(s);
        return true;
    }

    // "input", "output", "inout", or the object {"<direction>": null}.
    bool read_direction(PortDirection& out) {
        const int c = parse_whitespace();
        if (c == '"') return read_direction_name(out);
        // Any value that is neither a string nor an object, e.g. `5`, is reported as "expected
        // value" and not as a wrong type.
        if (c != '{') return peek_fail(c == kEof ? Syntax::EofValue : Syntax::ExpectedValue);
        if (!enter()) return false;
        eat();
        if (!read_direction_name(out) || !parse_object_colon()) return false;
        const int u = parse_whitespace();
        if (u == kEof) return peek_fail(Syntax::EofValue);
        // The value must be null: `{"input": 1}` is a wrong type with "unit" expected.
        if (u != 'n') return peek_invalid_type(expect::kUnit);
        eat();
        // The 'n' is already eaten, so parse_ident only has to check the remaining letters.
        if (!parse_ident("ull")) return false;
        leave();
        const int e = parse_whitespace();
        if (e == '}') {
            eat();
            return true;
        }
        // A second entry, as in `{"input": null, "output": null}`, fails at the comma with
        // "expected value". Input that ends here gives "EOF while parsing an object".
        return fail(e == kEof ? Syntax::EofObject : Syntax::ExpectedValue);
    }

    bool read_direction_name(PortDirection& out) {
        const int c = parse_whitespace();
        if (c == kEof) return peek_fail(Syntax::EofValue);
        // A non-string name is a wrong type with "variant identifier" expected.
        if (c != '"') return peek_invalid_type(expect::kVariant);
        eat();
        std::string_view s;
        if (!parse_str(s)) return false;
        if (s == "input")
            out = PortDirection::Input;
        else if (s == "output")
            out = PortDirection::Output;
        else if (s == "inout")
            out = PortDirection::Inout;
        else
            return fail_here(fmt("unknown variant `{}`, expected one of `input`, `output`, `inout`", s));
        return true;
    }

    // This is a member so its buffer is reused from one bit to the next.
    std::string text_;  // the text of the bit being matched
    std::vector<BitVal> bit_buffer_;

    // Polls the hook every so many map entries and bits; false once it
    // said stop.
    bool keep_going() {
        if (--until_poll_ != 0) return true;
        until_poll_ = kPollEvery;
        cancelled_ = cancel_.cancelled();
        return !cancelled_;
    }

    static constexpr std::uint32_t kPollEvery = 16384;
    CancelHook cancel_;
    std::uint32_t until_poll_ = kPollEvery;
    bool cancelled_ = false;
};

}  // namespace

// This uses a default-constructed hook and unwraps the optional, which holds a value whenever the
// hook did not stop the read.
std::expected<Netlist, JsonError> read_netlist(std::string_view bytes) { return *read_netlist(bytes, CancelHook{}); }

// This returns nullopt only when the hook stopped the read. Any other failure comes back as the
// reader's recorded error.
std::optional<std::expected<Netlist, JsonError>> read_netlist(std::string_view bytes, const CancelHook& cancel) {
    Reader reader(bytes, cancel);
    Netlist netlist;
    if (!reader.read_netlist(netlist)) {
        if (reader.cancelled()) return std::nullopt;
        return std::unexpected(reader.error());
    }
    return netlist;
}

}  // namespace kelmora
