// The memory construction plans with: what the system has free now, capped
// by KELMORA_MEMORY_LIMIT.
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "construction.hpp"
#include "kelmora/fmt.hpp"
#include "kelmora/load/host_memory.hpp"

namespace kelmora::py {

namespace {

// Per thread: loads run without the interpreter lock, several at a time.
thread_local std::optional<std::uint64_t> t_cap;

}  // namespace

std::expected<std::optional<std::uint64_t>, std::string> memory_setting() {
    const char* text = std::getenv("KELMORA_MEMORY_LIMIT");
    if (text == nullptr || *text == '\0') return std::nullopt;
    std::uint64_t v = 0;
    const char* end = text + std::strlen(text);
    const auto [last, err] = std::from_chars(text, end, v);
    if (err != std::errc() || last != end || v == 0)
        return std::unexpected(fmt("KELMORA_MEMORY_LIMIT must be a positive number of bytes, not `{}`", text));
    return v;
}

void set_memory_cap(std::optional<std::uint64_t> cap) { t_cap = cap; }

std::uint64_t capped_available_memory() {
    const std::uint64_t available = available_memory_bytes();
    return t_cap && *t_cap < available ? *t_cap : available;
}

}  // namespace kelmora::py
