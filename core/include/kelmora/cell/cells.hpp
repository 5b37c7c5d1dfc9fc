// Cells in simulation form: one fixed-size record per cell, in one array.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "kelmora/cell/cell_kinds.hpp"
#include "kelmora/errors.hpp"

namespace kelmora {

// A word pin: a run of net ids in the cell array's shared pool.
struct PinList {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};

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
