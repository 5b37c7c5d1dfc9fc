// Message templates with "{}" placeholders, filled in order. libstdc++ 12
// has no <format>; this covers what the core's messages need: texts and
// integers in decimal.
#pragma once

#include <charconv>
#include <concepts>
#include <string>
#include <string_view>

namespace kelmora {

namespace detail {
__extension__ typedef unsigned __int128 fmt_u128;
inline void append_arg(std::string& out, std::string_view s) { out.append(s); }
inline void append_arg(std::string& out, const std::string& s) { out.append(s); }
inline void append_arg(std::string& out, const char* s) { out.append(s); }
inline void append_arg(std::string& out, char c) { out.push_back(c); }
template <std::integral T>
    requires(!std::same_as<T, char> && !std::same_as<T, bool>)
void append_arg(std::string& out, T v) {
    char buf[48];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}
inline void append_arg(std::string& out, fmt_u128 v) {
    char buf[48];
    char* p = buf + sizeof buf;
    do {
        *--p = static_cast<char>('0' + static_cast<int>(v % 10));
        v /= 10;
    } while (v != 0);
    out.append(p, buf + sizeof buf);
}
}  // namespace detail

// fmt("Net `{}` doesn't exist", 7) == "Net `7` doesn't exist"
template <class... Args>
std::string fmt(std::string_view tmpl, const Args&... args) {
    std::string out;
    out.reserve(tmpl.size() + 16 * sizeof...(Args));
    auto emit = [&](const auto& arg) {
        const auto pos = tmpl.find("{}");
        if (pos == std::string_view::npos) return;
        out.append(tmpl.substr(0, pos));
        detail::append_arg(out, arg);
        tmpl.remove_prefix(pos + 2);
    };
    (emit(args), ...);
    out.append(tmpl);
    return out;
}

}  // namespace kelmora
