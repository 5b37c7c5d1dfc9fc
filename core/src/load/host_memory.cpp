#include "kelmora/load/host_memory.hpp"

#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>

namespace kelmora {

namespace {

// The first number in the file, or none ("max", missing file).
std::optional<std::uint64_t> read_limit_file(const char* path) {
    std::ifstream in(path);
    std::uint64_t v = 0;
    if (in >> v) return v;
    return std::nullopt;
}

}  // namespace

std::uint64_t memory_limit_bytes() {
    std::uint64_t limit = UINT64_MAX;
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && page_size > 0) {
        const auto p = static_cast<std::uint64_t>(pages);
        const auto size = static_cast<std::uint64_t>(page_size);
        if (p <= limit / size) limit = p * size;
    }
    // A container may give the process far less than the machine has.
    for (const char* file : {"/sys/fs/cgroup/memory.max", "/sys/fs/cgroup/memory/memory.limit_in_bytes"}) {
        if (const auto v = read_limit_file(file); v && *v > 0 && *v < limit) limit = *v;
    }
    return limit;
}

std::uint64_t available_memory_bytes() {
    std::uint64_t limit = memory_limit_bytes();
    // MemAvailable counts reclaimable cache too, unlike _SC_AVPHYS_PAGES.
    std::ifstream in("/proc/meminfo");
    std::string key;
    std::uint64_t kib = 0;
    std::string unit;
    while (in >> key >> kib >> unit) {
        if (key == "MemAvailable:") {
            if (kib < limit / 1024) limit = kib * 1024;
            break;
        }
    }
    return limit;
}

}  // namespace kelmora
