// The records of a Yosys JSON netlist file, held in memory exactly as read.
#pragma once

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kelmora {

// Insertion-ordered map keyed by text. A repeated key keeps its first
// position and takes the later value.
//
// The map is one pointer: a netlist holds millions of mostly tiny or empty
// maps (every cell has four), so an empty map allocates nothing and a
// non-empty one is a single block of a small header and the entries. Small
// maps are searched linearly; a hash index of positions (with a part of the
// hash beside each position, so a probe rarely touches an entry) is built
// only once a map grows past kLinearLimit entries.
template <class V>
class NameMap {
public:
    using Entry = std::pair<std::string, V>;

    NameMap() = default;
    NameMap(const NameMap& other);
    NameMap(NameMap&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    NameMap& operator=(const NameMap& other);
    NameMap& operator=(NameMap&& other) noexcept;
    ~NameMap() { release(); }

    // Inserts or replaces; returns the entry's position.
    std::size_t insert(std::string key, V value);
    // Appends key with a default value, or resets the value of the existing
    // entry in its place; returns the value for filling in.
    V& insert_empty(std::string key);
    const V* find(std::string_view key) const;
    V* find(std::string_view key);
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // The entry's position, or size() when the key is absent.
    std::size_t index_of(std::string_view key) const { return find_pos(key); }

    std::size_t size() const { return block_ ? block_->size : 0; }
    bool empty() const { return size() == 0; }
    void reserve(std::size_t n);
    void clear() { release(); }
    // Bytes of the map's own allocations (entries block and index), not of
    // what the keys and values hold.
    std::size_t block_bytes() const {
        if (!block_) return 0;
        return kEntriesOffset + std::size_t{block_->capacity} * sizeof(Entry) +
               (block_->index != nullptr ? (std::size_t{block_->index_mask} + 1) * sizeof(std::uint64_t) : 0);
    }

    Entry* begin() { return entries(); }
    Entry* end() { return entries() + size(); }
    const Entry* begin() const { return entries(); }
    const Entry* end() const { return entries() + size(); }
    const Entry& operator[](std::size_t i) const { return entries()[i]; }
    Entry& operator[](std::size_t i) { return entries()[i]; }

    friend bool operator==(const NameMap& a, const NameMap& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    static constexpr std::size_t kLinearLimit = 16;

    struct Block {
        std::uint32_t size;
        std::uint32_t capacity;
        std::uint32_t index_mask;  // index slots - 1; no index while 0
        std::uint64_t* index;      // (hash high half << 32) | (position + 1); 0 = free
    };
    static constexpr std::size_t kEntriesOffset =
        (sizeof(Block) + alignof(Entry) - 1) / alignof(Entry) * alignof(Entry);

    Entry* entries() const {
        return block_ ? std::launder(reinterpret_cast<Entry*>(reinterpret_cast<char*>(block_) + kEntriesOffset))
                      : nullptr;
    }
    std::size_t find_pos(std::string_view key) const;
    void grow_to(std::size_t capacity);
    void rebuild_index();
    void index_add(std::size_t pos, std::size_t hash);
    std::size_t append(std::string key, V value);
    void release() noexcept;

    Block* block_ = nullptr;
};

enum class ConstBit : std::uint8_t { Zero = 0, One = 1, X = 2, Z = 3 };

// One bit of a port, named net or connection: a net id or a constant.
struct BitVal {
    std::uint64_t net = 0;  // the net id when !is_const, else the ConstBit value
    bool is_const = false;

    static BitVal Net(std::uint64_t id) { return {id, false}; }
    static BitVal Const(ConstBit c) { return {static_cast<std::uint64_t>(c), true}; }
    ConstBit const_bit() const { return static_cast<ConstBit>(net); }
    friend bool operator==(const BitVal&, const BitVal&) = default;
};

// AttributeVal::N is the uint64_t alternative, AttributeVal::S the text.
using AttributeVal = std::variant<std::uint64_t, std::string>;

enum class PortDirection : std::uint8_t { Input = 0, Output = 1, Inout = 2 };

std::string_view direction_name(PortDirection d);  // "input", "output", "inout"

struct Port {
    PortDirection direction = PortDirection::Input;
    std::vector<BitVal> bits;
    std::int64_t offset = 0;
    std::uint64_t upto = 0;
    std::uint64_t is_signed = 0;  // the "signed" key
    friend bool operator==(const Port&, const Port&) = default;
};

struct Cell {
    std::uint64_t hide_name = 0;
    std::string type;
    NameMap<AttributeVal> parameters;
    NameMap<AttributeVal> attributes;
    NameMap<PortDirection> port_directions;
    NameMap<std::vector<BitVal>> connections;
    friend bool operator==(const Cell&, const Cell&) = default;
};

struct Memory {
    std::uint64_t hide_name = 0;
    NameMap<AttributeVal> attributes;
    std::uint64_t width = 0;
    std::uint64_t size = 0;
    std::uint64_t start_offset = 0;
    friend bool operator==(const Memory&, const Memory&) = default;
};

struct Netname {
    std::uint64_t hide_name = 0;
    std::vector<BitVal> bits;
    std::int64_t offset = 0;
    std::uint64_t upto = 0;
    std::uint64_t is_signed = 0;  // the "signed" key
    NameMap<AttributeVal> attributes;
    friend bool operator==(const Netname&, const Netname&) = default;
};

struct Module {
    NameMap<AttributeVal> attributes;
    NameMap<AttributeVal> parameter_default_values;
    NameMap<Port> ports;
    NameMap<Cell> cells;
    NameMap<Memory> memories;
    NameMap<Netname> netnames;
    friend bool operator==(const Module&, const Module&) = default;
};

struct Netlist {
    std::string creator;
    NameMap<Module> modules;
    friend bool operator==(const Netlist&, const Netlist&) = default;
};

// Heap bytes the records own (what sizeof does not count), from the
// containers' capacities; allocator overhead left out.
std::uint64_t heap_bytes(const Netlist& netlist);

}  // namespace kelmora

#include "kelmora/netlist/name_map_impl.hpp"
