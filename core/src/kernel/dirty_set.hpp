// A set of cells to evaluate, by position: one bit per cell and a summary
// bit per 64-cell word, so finding the next member skips clean stretches.
#pragma once

#include <cstdint>
#include <vector>

namespace kelmora::kernel {

// Dirty cells: bit i of dirty[i / 64]; bit w of summary[w / 64] is set
// exactly while dirty[w] is not 0.
inline void mark_cell(std::uint64_t* dirty, std::uint64_t* summary, std::uint32_t c) {
    dirty[c >> 6] |= std::uint64_t{1} << (c & 63u);
    summary[c >> 12] |= std::uint64_t{1} << ((c >> 6) & 63u);
}

inline void unmark_cell(std::uint64_t* dirty, std::uint64_t* summary, std::uint64_t c) {
    std::uint64_t& w = dirty[c >> 6];
    w &= ~(std::uint64_t{1} << (c & 63u));
    if (w == 0) summary[c >> 12] &= ~(std::uint64_t{1} << ((c >> 6) & 63u));
}

constexpr std::uint64_t kNoCell = ~std::uint64_t{0};

// The first dirty cell at or after pos, or kNoCell.
inline std::uint64_t next_dirty(const std::uint64_t* dirty, const std::uint64_t* summary, std::uint64_t nwords,
                                std::uint64_t nsum, std::uint64_t pos) {
    std::uint64_t w = pos >> 6;
    if ((pos & 63u) != 0) {
        if (w < nwords) {
            const std::uint64_t bits = dirty[w] & (~std::uint64_t{0} << (pos & 63u));
            if (bits) return (w << 6) | static_cast<std::uint64_t>(__builtin_ctzll(bits));
        }
        ++w;
    }
    std::uint64_t sw = w >> 6;
    if (sw >= nsum) return kNoCell;
    std::uint64_t sbits = summary[sw] & (~std::uint64_t{0} << (w & 63u));
    while (sbits == 0) {
        if (++sw >= nsum) return kNoCell;
        sbits = summary[sw];
    }
    const std::uint64_t word = (sw << 6) | static_cast<std::uint64_t>(__builtin_ctzll(sbits));
    return (word << 6) | static_cast<std::uint64_t>(__builtin_ctzll(dirty[word]));
}

// Every one of count cells dirty.
inline void mark_all(std::vector<std::uint64_t>& dirty, std::vector<std::uint64_t>& summary, std::uint64_t count) {
    const std::uint64_t words = dirty.size();
    for (std::uint64_t w = 0; w < words; ++w) dirty[w] = ~std::uint64_t{0};
    if (count & 63u) dirty[words - 1] = (std::uint64_t{1} << (count & 63u)) - 1;
    for (std::uint64_t s = 0; s < summary.size(); ++s) summary[s] = ~std::uint64_t{0};
    if (words & 63u) summary[summary.size() - 1] = (std::uint64_t{1} << (words & 63u)) - 1;
}

}  // namespace kelmora::kernel
