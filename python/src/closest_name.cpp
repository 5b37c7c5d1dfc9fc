#include "closest_name.hpp"

#include <algorithm>
#include <cstdint>

namespace kelmora::py {

namespace {

std::uint64_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<std::uint64_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::uint64_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::uint64_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

std::optional<std::string> closest_name(std::string_view name, const std::vector<std::string_view>& names) {
    // The cost is the product of the lengths: a megabyte-long key against
    // thousands of ports would take minutes, and no typo is that long.
    constexpr std::size_t kCompared = 256;
    name = name.substr(0, kCompared);
    const std::string_view* closest = nullptr;
    std::uint64_t best = 0;
    for (const std::string_view& candidate : names) {
        const std::uint64_t d = edit_distance(name, candidate.substr(0, kCompared));
        if (closest == nullptr || d < best || (d == best && candidate < *closest)) {
            closest = &candidate;
            best = d;
        }
    }
    if (closest == nullptr) return std::nullopt;
    return std::string(*closest);
}

}  // namespace kelmora::py
