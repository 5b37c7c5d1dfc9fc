// Template definitions of NameMap; included by netlist.hpp only.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <random>
#include <stdexcept>

namespace kelmora {

namespace detail {

// SipHash-1-3 under a key drawn once per process: names come from the
// netlist file, so the index must not be open to crafted collisions.
inline std::size_t name_hash(std::string_view s) {
    static const std::array<std::uint64_t, 2> key = [] {
        // The fixed key is kept when no random source can be had.
        std::array<std::uint64_t, 2> k{0x0706050403020100u, 0x0f0e0d0c0b0a0908u};
        try {
            std::random_device rd;
            // Each key word is XORed with two 32-bit draws, one shifted into the high half, so the
            // key differs from one process to the next.
            for (auto& w : k) w ^= (std::uint64_t{rd()} << 32) ^ rd();
        } catch (...) {
            // No random source: the fixed key still hashes well.
        }
        return k;
    }();
    std::uint64_t v0 = key[0] ^ 0x736f6d6570736575u, v1 = key[1] ^ 0x646f72616e646f6du;
    std::uint64_t v2 = key[0] ^ 0x6c7967656e657261u, v3 = key[1] ^ 0x7465646279746573u;
    // One SipRound half per line, as the paper writes it.
    // clang-format off
    const auto round = [&] {
        v0 += v1; v1 = std::rotl(v1, 13); v1 ^= v0; v0 = std::rotl(v0, 32);
        v2 += v3; v3 = std::rotl(v3, 16); v3 ^= v2;
        v0 += v3; v3 = std::rotl(v3, 21); v3 ^= v0;
        v2 += v1; v1 = std::rotl(v1, 17); v1 ^= v2; v2 = std::rotl(v2, 32);
    };
    // clang-format on
    const std::size_t n = s.size();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t m;
        // memcpy reads each 8-byte word without an aligned load; the words are read in host byte
        // order.
        std::memcpy(&m, s.data() + i, 8);  // little-endian words on our targets
        v3 ^= m;
        round();
        v0 ^= m;
    }
    // The final word holds the length's low byte at the top and the 0 to 7 leftover bytes below
    // it. A 10-byte name hashes bytes 0 to 7 in the loop, then 10 << 56 with bytes 8 and 9 in the
    // two lowest bytes.
    std::uint64_t last = static_cast<std::uint64_t>(n) << 56;
    for (std::size_t k = 0; i + k < n; ++k) last |= std::uint64_t{static_cast<unsigned char>(s[i + k])} << (8 * k);
    v3 ^= last;
    round();
    v0 ^= last;
    // One compression round per word and three finalisation rounds give the 1-3 variant.
    v2 ^= 0xff;
    round();
    round();
    round();
    return static_cast<std::size_t>(v0 ^ v1 ^ v2 ^ v3);
}

}  // namespace detail

template <class V>
NameMap<V>::NameMap(const NameMap& other) {
    // Storage is sized once to the source's entry count. Keys in a map are distinct, so append can
    // skip the search.
    if (other.empty()) return;
    grow_to(other.size());
    for (const Entry& e : other) append(e.first, e.second);
}

template <class V>
NameMap<V>& NameMap<V>::operator=(const NameMap& other) {
    if (this != &other) {
        // The copy is built first, so a throw during copying leaves *this as it was.
        NameMap copy(other);
        *this = std::move(copy);
    }
    return *this;
}

template <class V>
NameMap<V>& NameMap<V>::operator=(NameMap&& other) noexcept {
    if (this != &other) {
        // Our own entries and index are freed before we take the other's block, which is left
        // empty.
        release();
        block_ = std::exchange(other.block_, nullptr);
    }
    return *this;
}

template <class V>
void NameMap<V>::release() noexcept {
    if (!block_) return;
    Entry* e = entries();
    // Only the first size slots hold constructed entries; the remaining capacity is raw memory.
    for (std::uint32_t i = 0; i < block_->size; ++i) e[i].~Entry();
    delete[] block_->index;
    ::operator delete(block_);
    block_ = nullptr;
}

template <class V>
void NameMap<V>::grow_to(std::size_t capacity) {
    // Capacity is held to half the 32-bit range. The index needs at least twice as many slots as
    // entries, and its mask must still fit in 32 bits.
    if (capacity > std::numeric_limits<std::uint32_t>::max() / 2) throw std::length_error("NameMap too large");
    // The header, padded to the entries' alignment, and the entries share a single allocation.
    void* raw = ::operator new(kEntriesOffset + capacity * sizeof(Entry));
    auto* fresh = ::new (raw) Block{0, static_cast<std::uint32_t>(capacity), 0, nullptr};
    if (block_) {
        Entry* from = entries();
        auto* to = reinterpret_cast<Entry*>(static_cast<char*>(raw) + kEntriesOffset);
        for (std::uint32_t i = 0; i < block_->size; ++i) {
            ::new (to + i) Entry(std::move_if_noexcept(from[i]));
            from[i].~Entry();
        }
        fresh->size = block_->size;
        fresh->index_mask = block_->index_mask;
        fresh->index = block_->index;
        ::operator delete(block_);
    }
    block_ = fresh;
}

template <class V>
void NameMap<V>::reserve(std::size_t n) {
    // reserve only grows, never shrinks.
    if (n > (block_ ? block_->capacity : 0)) grow_to(n);
}

template <class V>
std::size_t NameMap<V>::find_pos(std::string_view key) const {
    const std::size_t n = size();
    // An empty map has no block; 0 equals size(), so the key is reported absent.
    if (n == 0) return 0;
    const Entry* e = entries();
    if (block_->index_mask == 0) {
        for (std::size_t i = 0; i < n; ++i)
            if (e[i].first == key) return i;
        return n;
    }
    const std::size_t h = detail::name_hash(key);
    // The high 32 bits both pick the start slot and act as a tag. A tag mismatch skips the string
    // compare.
    const auto tag = static_cast<std::uint32_t>(h >> 32);
    for (std::size_t slot = tag & block_->index_mask;; slot = (slot + 1) & block_->index_mask) {
        const std::uint64_t s = block_->index[slot];
        if (s == 0) return n;
        if (static_cast<std::uint32_t>(s >> 32) == tag) {
            const std::size_t pos = static_cast<std::uint32_t>(s) - 1;
            if (e[pos].first == key) return pos;
        }
    }
}

template <class V>
void NameMap<V>::index_add(std::size_t pos, std::size_t hash) {
    // Slots come from the same high 32 bits the tag keeps, so growing the
    // index re-places stored tags without hashing any name again.
    std::size_t slot = (hash >> 32) & block_->index_mask;
    while (block_->index[slot] != 0) slot = (slot + 1) & block_->index_mask;
    block_->index[slot] = (static_cast<std::uint64_t>(hash >> 32) << 32) | (pos + 1);
}

template <class V>
void NameMap<V>::rebuild_index() {
    // The slot count is at least 64 and at least twice the size: 33 entries give 64, then 128
    // slots.
    std::size_t slots = 64;
    while (slots < std::size_t{block_->size} * 2) slots *= 2;
    auto* fresh = new std::uint64_t[slots]();
    const auto mask = static_cast<std::uint32_t>(slots - 1);
    // Stored words are re-placed by their tags, with no hashing. This relies on the old index
    // holding every entry but the last, which is true when append is the caller.
    if (block_->index != nullptr) {
        for (std::size_t i = 0; i <= block_->index_mask; ++i) {
            const std::uint64_t s = block_->index[i];
            if (s == 0) continue;
            std::size_t slot = static_cast<std::uint32_t>(s >> 32) & mask;
            while (fresh[slot] != 0) slot = (slot + 1) & mask;
            fresh[slot] = s;
        }
        // append() calls this with its new entry stored but not yet indexed.
        const std::uint32_t last = block_->size - 1;
        const std::size_t h = detail::name_hash(entries()[last].first);
        std::size_t slot = (h >> 32) & mask;
        while (fresh[slot] != 0) slot = (slot + 1) & mask;
        fresh[slot] = (static_cast<std::uint64_t>(h >> 32) << 32) | (last + 1);
    } else {
        // With no index yet, every entry is hashed.
        const Entry* e = entries();
        for (std::uint32_t i = 0; i < block_->size; ++i) {
            const std::size_t h = detail::name_hash(e[i].first);
            std::size_t slot = (h >> 32) & mask;
            while (fresh[slot] != 0) slot = (slot + 1) & mask;
            fresh[slot] = (static_cast<std::uint64_t>(h >> 32) << 32) | (i + 1);
        }
    }
    delete[] block_->index;
    block_->index = fresh;
    block_->index_mask = mask;
}

// Appends a key known to be absent.
template <class V>
std::size_t NameMap<V>::append(std::string key, V value) {
    const std::size_t n = size();
    // Capacity grows by one up to 4, then by half: 4, 6, 9, 13.
    if (!block_ || n == block_->capacity) grow_to(n < 4 ? n + 1 : n + n / 2);
    ::new (entries() + n) Entry(std::move(key), std::move(value));
    block_->size = static_cast<std::uint32_t>(n + 1);
    if (n + 1 > kLinearLimit) {
        // The index is rebuilt when it would pass half full. With 64 slots, the 33rd entry gives
        // 66 > 64 and forces 128 slots.
        if (block_->index_mask == 0 || (n + 1) * 2 > std::size_t{block_->index_mask} + 1)
            rebuild_index();
        else
            index_add(n, detail::name_hash(entries()[n].first));
    }
    return n;
}

template <class V>
std::size_t NameMap<V>::insert(std::string key, V value) {
    const std::size_t pos = find_pos(key);
    if (pos < size()) {
        entries()[pos].second = std::move(value);
        return pos;
    }
    return append(std::move(key), std::move(value));
}

template <class V>
V& NameMap<V>::insert_empty(std::string key) {
    const std::size_t pos = find_pos(key);
    if (pos < size()) {
        entries()[pos].second = V{};
        return entries()[pos].second;
    }
    // The reference is taken after append, because growing can move the entries.
    const std::size_t added = append(std::move(key), V{});  // may move the entries
    return entries()[added].second;
}

template <class V>
const V* NameMap<V>::find(std::string_view key) const {
    const std::size_t pos = find_pos(key);
    // A pointer to a value can be invalidated by a later insert that grows the block.
    return pos < size() ? &entries()[pos].second : nullptr;
}

template <class V>
V* NameMap<V>::find(std::string_view key) {
    const std::size_t pos = find_pos(key);
    return pos < size() ? &entries()[pos].second : nullptr;
}

}  // namespace kelmora
