// Template definitions of NameMap; included by netlist.hpp only.
#pragma once

#include <functional>

namespace kelmora {

// With no index the entries are scanned in order; otherwise probing starts at the key's hash
// masked to the power-of-two index size and steps one slot at a time. Either way an absent key
// gives entries_.size(), which callers test with pos < size.
template <class V>
std::size_t NameMap<V>::find_pos(std::string_view key) const {
    if (index_.empty()) {
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i].first == key) return i;
        return entries_.size();
    }
    const std::size_t mask = index_.size() - 1;
    std::size_t slot = std::hash<std::string_view>{}(key) & mask;
    // Probing stops at the first free slot (0). index_appended keeps the index at most half full,
    // so a free slot is always reached.
    while (index_[slot] != 0) {
        const std::size_t pos = index_[slot] - 1;
        if (entries_[pos].first == key) return pos;
        slot = (slot + 1) & mask;
    }
    return entries_.size();
}

template <class V>
void NameMap<V>::index_add(std::size_t pos) {
    const std::size_t mask = index_.size() - 1;
    std::size_t slot = std::hash<std::string_view>{}(entries_[pos].first) & mask;
    while (index_[slot] != 0) slot = (slot + 1) & mask;
    // Positions are stored plus one so that 0 can mean a free slot.
    index_[slot] = static_cast<std::uint32_t>(pos + 1);
}

template <class V>
void NameMap<V>::rebuild_index() {
    // The index has at least 64 slots and at least twice as many slots as entries, as a power of
    // two: 100 entries give 64, then 128, then 256 slots.
    std::size_t cap = 64;
    while (cap < entries_.size() * 2) cap *= 2;
    index_.assign(cap, 0);
    for (std::size_t i = 0; i < entries_.size(); ++i) index_add(i);
}

template <class V>
std::size_t NameMap<V>::insert(std::string key, V value) {
    const std::size_t pos = find_pos(key);
    // A repeated key keeps its first position and only takes the new value.
    if (pos < entries_.size()) {
        entries_[pos].second = std::move(value);
        return pos;
    }
    entries_.emplace_back(std::move(key), std::move(value));
    index_appended();
    return entries_.size() - 1;
}

template <class V>
V& NameMap<V>::insert_empty(std::string key) {
    const std::size_t pos = find_pos(key);
    if (pos < entries_.size()) {
        // An existing entry stays where it is with a default value, so iteration order does not
        // change.
        entries_[pos].second = V{};
        return entries_[pos].second;
    }
    entries_.emplace_back(std::move(key), V{});
    index_appended();
    return entries_.back().second;
}

template <class V>
void NameMap<V>::index_appended() {
    const std::size_t n = entries_.size();
    // Maps up to kLinearLimit entries keep no index. Past it, the index is rebuilt when it is
    // missing or would become more than half full; otherwise only the new entry is added.
    if (n > kLinearLimit) {
        if (index_.empty() || n * 2 > index_.size())
            rebuild_index();
        else
            index_add(n - 1);
    }
}

template <class V>
const V* NameMap<V>::find(std::string_view key) const {
    const std::size_t pos = find_pos(key);
    return pos < entries_.size() ? &entries_[pos].second : nullptr;
}

template <class V>
V* NameMap<V>::find(std::string_view key) {
    const std::size_t pos = find_pos(key);
    return pos < entries_.size() ? &entries_[pos].second : nullptr;
}

}  // namespace kelmora
