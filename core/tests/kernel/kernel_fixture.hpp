// Builds cell records and small designs directly, without the constructors.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "kelmora/kernel/design.hpp"

namespace kelmora::test {

using Ids = std::vector<std::uint64_t>;
__extension__ typedef unsigned __int128 u128;

// A kind's name in test names: its first type name without "$", ASAP7's
// suffix and the underscores around Yosys' gate names ("NAND2x1", "AND", "add").
inline std::string kind_label(std::uint8_t t) {
    const std::string_view names = cell_kind(t).names;
    std::string first(names.substr(0, names.find(';')));
    if (const auto colon = first.find(':'); colon != std::string::npos)
        first = first.substr(0, colon) + first.substr(colon + 1, first.find(' ') - colon - 1);
    std::string label;
    for (const char ch : first)
        if (ch != '$') label += ch;
    while (!label.empty() && label.front() == '_') label.erase(label.begin());
    while (!label.empty() && label.back() == '_') label.pop_back();
    return label;
}

// Pins (inputs and outputs) of a single-bit kind.
inline int pin_count(std::uint8_t t) { return cell_kind(t).pin_count(); }

inline SimCell single_bit(std::uint8_t t, std::initializer_list<std::uint64_t> pins) {
    SimCell c;
    c.tag = t;
    int k = 0;
    for (std::uint64_t p : pins) c.pins[k++] = p;
    c.npins = static_cast<std::uint8_t>(k);
    for (int p = 0; p < 3; ++p) c.pol[p] = cell_kind(t).fixed_pol[p];  // the single-bit flip-flops' polarities
    return c;
}

// Collects cells and their word pins in one CellArray.
struct Cells {
    CellArray arr;

    SimCell& add(const SimCell& c) {
        arr.cells.push_back(c);
        return arr.cells.back();
    }
    SimCell& gate(std::uint8_t t, std::initializer_list<std::uint64_t> pins) { return add(single_bit(t, pins)); }

    // Two-operand, one-operand, reduction and logic layouts.
    SimCell& word(std::uint8_t t, const Ids& a, const Ids& b, const Ids& y, bool is_signed = false) {
        SimCell c;
        c.tag = t;
        c.is_signed = is_signed ? 1 : 0;
        c.w.list[slot::A] = arr.add_list(a);
        c.w.list[slot::B] = arr.add_list(b);
        c.w.list[slot::Y] = arr.add_list(y);
        return add(c);
    }
    SimCell& mux(std::uint64_t s, const Ids& a, const Ids& b, const Ids& y) {
        SimCell& c = word(tag::Mux, a, b, y);
        c.w.net[slot::MUX_S] = s;
        return c;
    }
    SimCell& bmux(const Ids& s, const Ids& a, const Ids& y) {
        SimCell& c = word(tag::Bmux, a, {}, y);
        c.w.list[slot::S] = arr.add_list(s);
        return c;
    }
    SimCell& pmux(const Ids& s, const Ids& a, const Ids& b, const Ids& y) {
        SimCell& c = word(tag::Pmux, a, b, y);
        c.w.list[slot::S] = arr.add_list(s);
        return c;
    }
    SimCell& dff(std::uint64_t clk, std::uint8_t clk_pol, const Ids& d, const Ids& q) {
        SimCell c;
        c.tag = tag::Dff;
        c.w.list[slot::D] = arr.add_list(d);
        c.w.list[slot::Q] = arr.add_list(q);
        c.w.net[slot::CLK] = clk;
        c.pol[0] = clk_pol;
        return add(c);
    }
    SimCell& aldff(std::uint64_t clk, std::uint64_t aload, std::uint8_t clk_pol, std::uint8_t aload_pol, const Ids& ad,
                   const Ids& d, const Ids& q) {
        SimCell& c = dff(clk, clk_pol, d, q);
        c.tag = tag::Aldff;
        c.w.list[slot::AD] = arr.add_list(ad);
        c.w.net[slot::ALOAD] = aload;
        c.pol[1] = aload_pol;
        return c;
    }
    SimCell& adffe(std::uint64_t clk, std::uint64_t arst, std::uint64_t en, std::uint8_t clk_pol, std::uint8_t en_pol,
                   std::uint8_t arst_pol, const Ids& reset_value, const Ids& d, const Ids& q) {
        SimCell& c = dff(clk, clk_pol, d, q);
        c.tag = tag::Adffe;
        c.w.list[slot::RESET_VALUE] = arr.add_list(reset_value);
        c.w.net[slot::ARST] = arst;
        c.w.net[slot::EN] = en;
        c.pol[1] = en_pol;
        c.pol[2] = arst_pol;
        return c;
    }
};

inline Design make_design(Cells cells, std::uint64_t nets) {
    return assemble_design(FlatNetlist{}, new_signals(nets), std::move(cells.arr), PortMap{});
}

// Consecutive net ids [first, first + n).
inline Ids range(std::uint64_t first, std::uint64_t n) {
    Ids r;
    for (std::uint64_t i = 0; i < n; ++i) r.push_back(first + i);
    return r;
}

// Bits of value (LSB first) onto ids, through the write rule.
inline void put(Design& d, const Ids& ids, u128 value) {
    for (std::size_t i = 0; i < ids.size(); ++i)
        set_net(d.signals, ids[i], static_cast<std::uint8_t>(i < 128 ? (value >> i) & 1u : 0u));
}

// The values of ids written most significant first, e.g. "1101".
inline std::string bits_msb_first(const Design& d, const Ids& ids) {
    std::string s;
    for (std::size_t i = ids.size(); i-- > 0;) s.push_back(static_cast<char>('0' + d.signals.values[ids[i]]));
    return s;
}

// Writes "1101" (most significant first) onto ids.
inline void put_bits(Design& d, const Ids& ids, const std::string& msb_first) {
    for (std::size_t i = 0; i < ids.size() && i < msb_first.size(); ++i)
        set_net(d.signals, ids[i], static_cast<std::uint8_t>(msb_first[msb_first.size() - 1 - i] - '0'));
}

// body() in a forked child that must return true within `seconds`: a hang
// or a crash there fails the test and leaves the test process as it was.
template <class F>
::testing::AssertionResult in_child(unsigned seconds, F body) {
    const pid_t pid = fork();
    if (pid < 0) return ::testing::AssertionFailure() << "fork failed";
    if (pid == 0) {
        alarm(seconds);
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return ::testing::AssertionFailure() << "waitpid failed";
    if (WIFSIGNALED(status)) return ::testing::AssertionFailure() << "child ended by signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) != 0) return ::testing::AssertionFailure() << "child failed";
    return ::testing::AssertionSuccess();
}

inline std::string failure_text(Design& d) {
    try {
        eval_cells(d);
    } catch (const InternalFailure& e) {
        return e.text();
    }
    return "(no failure)";
}

}  // namespace kelmora::test
