// Truth tables of the single-bit combinational kinds, computed at compile
// time from the formulas of the kind table. One table lookup replaces a
// gate function per kind: the input bits, packed in pin order (pin k =
// bit k), index the table of the kind's tag.
#pragma once

#include <array>
#include <cstdint>

#include "kelmora/cell/cells.hpp"

namespace kelmora::kernel {

struct GateTable {
    std::uint64_t out0[8];  // first output, bit idx of the 512-entry table
    std::uint8_t out1;      // second output of FA and HA (at most 3 inputs)
    std::uint8_t nin;
    std::uint8_t nout;  // 0 for the flip-flops and the word-level kinds
};

namespace gates_detail {

constexpr std::array<GateTable, tag::Add> build_tables() {
    std::array<GateTable, tag::Add> t{};
    for (unsigned k = 0; k < tag::Add; ++k) {
        const CellKind& kind = kCellKinds[k];
        if (!kind.has_formula()) continue;
        GateTable& e = t[k];
        e.nin = kind.inputs.count;
        e.nout = kind.outputs.count;
        for (unsigned x = 0; x < (1u << e.nin); ++x) {
            const unsigned out = kind.formula(x);
            e.out0[x >> 6] |= std::uint64_t{out & 1u} << (x & 63u);
            if (e.nout == 2) e.out1 = static_cast<std::uint8_t>(e.out1 | ((out >> 1) & 1u) << x);
        }
    }
    return t;
}

constexpr bool second_outputs_fit() {
    for (const CellKind& k : kCellKinds)
        if (k.has_formula() && k.outputs.count == 2 && k.inputs.count > 3) return false;
    return true;
}
static_assert(second_outputs_fit(), "a second output fits out1's 8 entries only for at most 3 inputs");

}  // namespace gates_detail

// Indexed by tag 0..95; nout == 0 marks the three flip-flops.
inline constexpr std::array<GateTable, tag::Add> kGateTables = gates_detail::build_tables();

// Pins a single-bit kind's record must carry: inputs then outputs.
constexpr int single_bit_pin_count(std::uint8_t t) { return kCellKinds[t].pin_count(); }

}  // namespace kelmora::kernel
