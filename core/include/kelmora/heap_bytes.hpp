// Heap bytes of standard containers, from their capacities (allocator
// overhead left out), for the memory footprints of the layers' records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelmora::heap {

inline std::uint64_t text(const std::string& s) {
    return s.capacity() > std::string().capacity() ? s.capacity() + 1 : 0;  // beyond the inline buffer
}

template <class T>
std::uint64_t vec(const std::vector<T>& v) {
    return v.capacity() * sizeof(T);
}

// A node per entry (the value, a link and the cached hash) and a bucket array.
template <class Table>
std::uint64_t table(const Table& t) {
    return t.size() * (sizeof(typename Table::value_type) + 2 * sizeof(void*)) + t.bucket_count() * sizeof(void*);
}

}  // namespace kelmora::heap
