#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "construct.hpp"
#include "kelmora/cell/build_cells.hpp"
#include "kelmora/utf8.hpp"

namespace kelmora {

namespace {

const char* debug_value() noexcept {
    const char* value = std::getenv("KELMORA_DEBUG");
    return value != nullptr && is_valid_utf8(value) ? value : nullptr;
}

[[noreturn]] void fail_print(int err) {
    std::clearerr(stdout);
    throw InternalFailure(std::string("failed printing to stdout: ") + std::strerror(err));
}

}  // namespace

// Read on every call: a change of the variable takes effect at the next cell.
std::optional<std::string> read_debug_env() {
    const char* value = debug_value();
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

bool debug_enabled() noexcept { return debug_value() != nullptr; }

// Flushed per call so the lines interleave with the caller's own output.
void print_stdout(std::string_view text) {
    errno = 0;
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) fail_print(errno);
    if (std::fflush(stdout) != 0) fail_print(errno);
}

}  // namespace kelmora
