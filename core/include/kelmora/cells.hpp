// Cells in simulation form: one fixed-size record per cell, in one array.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "kelmora/errors.hpp"

namespace kelmora {

// Tags 0..79: ASAP7 functions, 80..95: Yosys single-bit cells, 96..125: word-level cells.
namespace tag {
inline constexpr std::uint8_t FA = 6, HA = 7, TIEHI = 22, TIELO = 23, DFFHQN = 79;
inline constexpr std::uint8_t BUF = 80, DFF_P = 94, SDFF_PP0 = 95;
inline constexpr std::uint8_t Add = 96, Div = 97, Eq = 98, Ge = 99, Gt = 100, Le = 101, Lt = 102, Mod = 103,
                              Mul = 104, Neg = 105, Ne = 106, Sub = 107, Aldff = 108, Adffe = 109, Bmux = 110,
                              LogicAnd = 111, LogicNot = 112, LogicOr = 113, Mux = 114, Not = 115, Pmux = 116,
                              Pos = 117, And = 118, Or = 119, Xor = 120, ReduceAnd = 121, ReduceOr = 122,
                              Dff = 123, Shl = 124, Shr = 125;
inline constexpr std::uint8_t kCount = 126;
inline constexpr bool is_single_bit(std::uint8_t t) { return t < Add; }
}  // namespace tag

// A word pin: a run of net ids in the cell array's shared pool.
struct PinList {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};

// Slots of the word-level layouts (see SimCell::w).
namespace slot {
// lists
inline constexpr int A = 0, B = 1, Y = 2, S = 3;          // operands, $mux, $bmux, $pmux (S list)
inline constexpr int D = 0, AD = 1, Q = 2, RESET_VALUE = 3;  // flip-flops; reset_value bits (0/1) live in the pool too
// single nets
inline constexpr int CLK = 0, MUX_S = 0, ALOAD = 1, ARST = 1, EN = 2;
}  // namespace slot

struct SimCell {
    std::uint8_t tag = 0;
    std::uint8_t is_signed = 0;  // word-level operand kinds
    // Word-level flip-flops: [0] clk_polarity, [1] aload_polarity or en_polarity, [2] arst_polarity.
    // $_DFF_P_ / $_SDFF_PP0_: [0] clk_polarity, [1] reset_polarity, [2] reset_value.
    std::uint8_t pol[3] = {0, 0, 0};
    // [0] last_clk (DFFHQN, $dff, $aldff, $adffe) or last_active ($_DFF_P_, $_SDFF_PP0_);
    // [1] last_aload ($aldff) or last_arst ($adffe).
    std::uint8_t state[2] = {0, 0};
    std::uint8_t npins = 0;  // single-bit kinds: pins used in `pins`
    union {
        // Single-bit kinds: one net id per pin, inputs in table order, then outputs.
        std::uint64_t pins[10];
        struct {
            PinList list[4];
            std::uint64_t net[3];
        } w;
    };
    SimCell() : pins{} {}
};

// The design's cells in evaluation order plus the pool their word pins point into.
struct CellArray {
    std::vector<SimCell> cells;
    std::vector<std::uint64_t> pool;

    std::span<const std::uint64_t> list(const SimCell& c, int which) const {
        const PinList& l = c.w.list[which];
        return {pool.data() + l.offset, l.size};
    }
    // Copies ids into the pool. Offsets are 32-bit to keep SimCell small; a
    // pool beyond that (a netlist of billions of connection bits) is refused.
    PinList add_list(std::span<const std::uint64_t> ids) {
        if (pool.size() + ids.size() > UINT32_MAX || ids.size() > UINT32_MAX)
            throw InternalFailure("cell connections exceed 2^32 net ids");
        PinList l{static_cast<std::uint32_t>(pool.size()), static_cast<std::uint32_t>(ids.size())};
        pool.insert(pool.end(), ids.begin(), ids.end());
        return l;
    }
};

}  // namespace kelmora
