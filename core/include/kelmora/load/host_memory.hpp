// How much memory this process may take, as the operating system tells it.
#pragma once

#include <cstdint>

namespace kelmora {

// Physical memory, capped by the cgroup limit when one is set.
std::uint64_t memory_limit_bytes();
// What the process can still take now: memory_limit_bytes() capped by the
// system's MemAvailable.
std::uint64_t available_memory_bytes();

}  // namespace kelmora
