// write_netlist_json: the compact text, every record in object form with all
// of its fields in declaration order.
#include <charconv>
#include <string>
#include <string_view>

#include "kelmora/netlist/json.hpp"

namespace kelmora {
namespace {

// Builds the text by appending to one string. Each record writer opens with "{" and its first key
// itself, and key() adds the comma for every later field, so no stray commas are written.
class Writer {
public:
    // Holds the whole document; write_netlist_json moves it out once netlist() returns.
    std::string out;

    // Top-level object: the escaped creator string, then every module written through module().
    void netlist(const Netlist& n) {
        out += "{\"creator\":";
        write_json_string(out, n.creator);
        out += ",\"modules\":";
        map(n.modules, [this](const Module& m) { module(m); });
        out += '}';
    }

private:
    // Writes a NameMap as a JSON object in the order the map iterates. Each key is escaped, and
    // the value is written by the callback, so one helper serves ports, cells, attributes and the
    // rest. An empty map gives "{}".
    template <class V, class WriteValue>
    void map(const NameMap<V>& m, WriteValue write_value) {
        out += '{';
        // Keeps the comma off the first entry; two entries give {"a":…,"b":…}.
        bool first = true;
        for (const auto& [key, value] : m) {
            if (!first) out += ',';
            first = false;
            write_json_string(out, key);
            out += ':';
            write_value(value);
        }
        out += '}';
    }

    // Both integer widths share the to_chars path in integer().
    void number(std::uint64_t v) { integer(v); }
    void number(std::int64_t v) { integer(v); }
    template <class T>
    void integer(T v) {
        // 24 bytes is enough: the largest uint64 has 20 digits, and the smallest int64 has 19
        // digits plus the sign. to_chars writes no terminator, so only the range up to r.ptr is
        // appended.
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        out.append(buf, r.ptr);
    }

    // "," key ":" (the first member writes its own opening brace and key).
    void key(std::string_view k) {
        // The key is written without escaping, so callers pass fixed field names only.
        out += ",\"";
        out += k;
        out += "\":";
    }

    void attribute(const AttributeVal& v) {
        // A uint64 attribute becomes a bare number; the string alternative becomes an escaped JSON
        // string.
        if (const auto* n = std::get_if<std::uint64_t>(&v))
            number(*n);
        else
            write_json_string(out, std::get<std::string>(v));
    }

    void attributes(const NameMap<AttributeVal>& m) {
        map(m, [this](const AttributeVal& v) { attribute(v); });
    }

    void bits(const std::vector<BitVal>& bs) {
        out += '[';
        bool first = true;
        for (const BitVal& b : bs) {
            if (!first) out += ',';
            first = false;
            // Net bits are written as bare numbers and constant bits as quoted strings, e.g.
            // [5,"0","x"].
            if (!b.is_const) {
                number(b.net);
                continue;
            }
            static constexpr std::string_view kConst[] = {"\"0\"", "\"1\"", "\"x\"", "\"z\""};
            // The const_bit value, masked with 3, picks one of the four quoted literals, so the
            // index stays inside the table.
            out += kConst[static_cast<std::size_t>(b.const_bit()) & 3];
        }
        out += ']';
    }

    void direction(PortDirection d) {
        out += '"';
        // direction_name returns plain lowercase words, so the quotes are added without escaping.
        out += direction_name(d);
        out += '"';
    }

    // Field order is fixed: attributes, parameter_default_values, ports, cells, memories,
    // netnames.
    void module(const Module& m) {
        out += "{\"attributes\":";
        attributes(m.attributes);
        key("parameter_default_values");
        attributes(m.parameter_default_values);
        key("ports");
        map(m.ports, [this](const Port& p) { port(p); });
        key("cells");
        map(m.cells, [this](const Cell& c) { cell(c); });
        key("memories");
        map(m.memories, [this](const Memory& mem) { memory(mem); });
        key("netnames");
        map(m.netnames, [this](const Netname& n) { netname(n); });
        out += '}';
    }

    void port(const Port& p) {
        out += "{\"direction\":";
        direction(p.direction);
        key("bits");
        bits(p.bits);
        key("offset");
        number(p.offset);
        key("upto");
        number(p.upto);
        key("signed");
        number(p.is_signed);
        out += '}';
    }

    void cell(const Cell& c) {
        out += "{\"hide_name\":";
        number(c.hide_name);
        key("type");
        write_json_string(out, c.type);
        key("parameters");
        attributes(c.parameters);
        key("attributes");
        attributes(c.attributes);
        key("port_directions");
        map(c.port_directions, [this](PortDirection d) { direction(d); });
        key("connections");
        map(c.connections, [this](const std::vector<BitVal>& b) { bits(b); });
        out += '}';
    }

    void memory(const Memory& m) {
        out += "{\"hide_name\":";
        number(m.hide_name);
        key("attributes");
        attributes(m.attributes);
        key("width");
        number(m.width);
        key("size");
        number(m.size);
        key("start_offset");
        number(m.start_offset);
        out += '}';
    }

    void netname(const Netname& n) {
        out += "{\"hide_name\":";
        number(n.hide_name);
        key("bits");
        bits(n.bits);
        key("offset");
        number(n.offset);
        key("upto");
        number(n.upto);
        key("signed");
        number(n.is_signed);
        key("attributes");
        attributes(n.attributes);
        out += '}';
    }
};

}  // namespace

// Escapes the quote, the backslash and bytes below 0x20. Every other byte, including those at 0x80
// and above, is copied unchanged. Runs of plain bytes are appended in one go: for a"b the writer
// emits a, then \", then b.
void write_json_string(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        // Plain byte: leave it in the pending run.
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        // Flush the run before the escaped byte, then restart it just after.
        out.append(s, start, i - start);
        start = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default: {
                const char esc[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
                out.append(esc, sizeof esc);
            }
        }
    }
    // Flush the trailing run; an empty input gives "".
    out.append(s, start, s.size() - start);
    out += '"';
}

std::string write_netlist_json(const Netlist& netlist) {
    Writer w;
    // Only an initial capacity; the string grows as needed.
    w.out.reserve(128);
    w.netlist(netlist);
    return std::move(w.out);
}

}  // namespace kelmora
