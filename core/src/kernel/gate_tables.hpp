// Truth tables of the single-bit combinational kinds, computed at compile
// time from their formulas. One table lookup replaces 93 hand-written gate
// functions: the input bits, packed in pin order (pin k = bit k), index the
// table of the kind's tag.
#pragma once

#include <array>
#include <cstdint>

#include "kelmora/cells.hpp"

namespace kelmora::kernel {

struct GateTable {
    std::uint64_t out0[8];  // first output, bit idx of the 512-entry table
    std::uint8_t out1;      // second output of FA and HA (at most 3 inputs)
    std::uint8_t nin;
    std::uint8_t nout;      // 0 for the flip-flops and the word-level kinds
};

namespace gates_detail {

// Group sizes of the AND-OR / OR-AND kinds, by tag ("" for others).
constexpr const char* group_digits(std::uint8_t t) {
    constexpr const char* oa[] = {"211", "21", "221", "222", "22", "31", "331", "332", "333", "33"};
    constexpr const char* oai[] = {"211", "21",  "221", "222", "22",  "311", "31",
                                   "321", "322", "32",  "331", "332", "333", "33"};
    constexpr const char* ao[] = {"211", "21", "221", "222", "22", "31", "322", "32", "331", "332", "333", "33"};
    if (t >= 27 && t <= 36) return oa[t - 27];
    if (t >= 37 && t <= 50) return oai[t - 37];
    if (t >= 53 && t <= 64) return ao[t - 53];
    if (t >= 65 && t <= 78) return oai[t - 65];  // AOI has the same members as OAI
    return "";
}

constexpr int digits_sum(const char* d) {
    int n = 0;
    for (; *d; ++d) n += *d - '0';
    return n;
}

constexpr int input_count(std::uint8_t t) {
    if (group_digits(t)[0] != '\0') return digits_sum(group_digits(t));
    switch (t) {
        case 0: case 1: case 80: case 81: return 1;
        case 2: case 10: case 14: case 18: return 2;
        case 3: case 11: case 15: case 19: return 3;
        case 4: case 12: case 16: case 20: return 4;
        case 5: case 13: case 17: case 21: return 5;
        case tag::FA: return 3;
        case tag::HA: return 2;
        case 8: case 9: return 3;
        case tag::TIEHI: case tag::TIELO: return 0;
        case 24: case 25: return 2;
        case 26: case 51: return 4;
        case 52: return 5;
        case 82: case 83: case 84: case 85: case 86: case 87: case 88: case 89: return 2;
        case 90: case 91: case 92: case 93: return 3;
        default: return -1;  // flip-flops, word-level kinds
    }
}

// f over the groups: inner op within a group (AND for AO, OR for OA), outer
// op across groups.
constexpr unsigned groups(const char* d, unsigned x, bool inner_and) {
    int pos = 0;
    unsigned acc = inner_and ? 0u : 1u;  // outer: OR for AO, AND for OA
    for (; *d; ++d) {
        const int size = *d - '0';
        const unsigned mask = ((1u << size) - 1u) << pos;
        const unsigned g = inner_and ? ((x & mask) == mask) : ((x & mask) != 0);
        acc = inner_and ? (acc | g) : (acc & g);
        pos += size;
    }
    return acc;
}

// Outputs of a combinational kind for packed inputs x: bit 0 the first
// output, bit 1 the second.
constexpr unsigned gate_function(std::uint8_t t, unsigned x) {
    auto in = [x](int k) { return (x >> k) & 1u; };
    const int n = input_count(t);
    const unsigned all = (1u << n) - 1u;
    const unsigned maj = (in(0) & in(1)) | (in(0) & in(2)) | (in(1) & in(2));
    if (t >= 27 && t <= 36) return groups(group_digits(t), x, false);
    if (t >= 37 && t <= 50) return groups(group_digits(t), x, false) ^ 1u;
    if (t >= 53 && t <= 64) return groups(group_digits(t), x, true);
    if (t >= 65 && t <= 78) return groups(group_digits(t), x, true) ^ 1u;
    switch (t) {
        case 0: case 80: return in(0);
        case 1: case 81: return in(0) ^ 1u;
        case 2: case 3: case 4: case 5: case 82: return x == all;
        case 10: case 11: case 12: case 13: case 84: return x != all;
        case 14: case 15: case 16: case 17: case 85: return x == 0;
        case 18: case 19: case 20: case 21: case 86: return x != 0;
        case tag::FA: return ((in(0) ^ in(1) ^ in(2)) ^ 1u) | ((maj ^ 1u) << 1);
        case tag::HA: return ((in(0) ^ in(1)) ^ 1u) | (((in(0) & in(1)) ^ 1u) << 1);
        case 8: return maj ^ 1u;
        case 9: return maj;
        case tag::TIEHI: return 1;
        case tag::TIELO: return 0;
        case 24: case 88: return (in(0) ^ in(1)) ^ 1u;
        case 25: case 89: return in(0) ^ in(1);
        case 26: return ((((in(0) | in(1)) & in(2)) | in(3)) ^ 1u);
        case 51: return ((((in(0) & in(1)) | in(2)) & in(3)) ^ 1u);
        case 52: return (((((in(0) & in(1)) | in(2)) & in(3)) | in(4)) ^ 1u);
        case 83: return in(0) & (in(1) ^ 1u);
        case 87: return in(0) | (in(1) ^ 1u);
        case 90: return (((in(0) & in(1)) | in(2)) ^ 1u);
        case 91: return in(2) ? in(1) : in(0);
        case 92: return (in(2) ? in(1) : in(0)) ^ 1u;
        case 93: return (((in(0) | in(1)) & in(2)) ^ 1u);
        default: return 0;
    }
}

constexpr std::array<GateTable, tag::Add> build_tables() {
    std::array<GateTable, tag::Add> t{};
    for (unsigned k = 0; k < tag::Add; ++k) {
        const auto g = static_cast<std::uint8_t>(k);
        const int n = input_count(g);
        if (n < 0) continue;
        GateTable& e = t[k];
        e.nin = static_cast<std::uint8_t>(n);
        e.nout = (g == tag::FA || g == tag::HA) ? 2 : 1;
        for (unsigned x = 0; x < (1u << n); ++x) {
            const unsigned out = gate_function(g, x);
            e.out0[x >> 6] |= std::uint64_t{out & 1u} << (x & 63u);
            if (e.nout == 2) e.out1 = static_cast<std::uint8_t>(e.out1 | ((out >> 1) & 1u) << x);
        }
    }
    return t;
}

}  // namespace gates_detail

// Indexed by tag 0..95; nout == 0 marks the three flip-flops.
inline constexpr std::array<GateTable, tag::Add> kGateTables = gates_detail::build_tables();

// Pins a single-bit kind's record must carry: inputs then outputs.
constexpr int single_bit_pin_count(std::uint8_t t) {
    if (t == tag::DFFHQN || t == tag::DFF_P) return 3;
    if (t == tag::SDFF_PP0) return 4;
    return kGateTables[t].nin + kGateTables[t].nout;
}

}  // namespace kelmora::kernel
