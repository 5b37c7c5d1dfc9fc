#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kelmora/cell/build_cells.hpp"
#include "kelmora/utf8.hpp"

namespace kelmora {

namespace {

[[noreturn]] void fail_print(int err) {
    std::clearerr(stdout);
    throw InternalFailure(std::string("failed printing to stdout: ") + std::strerror(err));
}

}  // namespace

DebugLines read_debug_env() {
    const char* value = std::getenv("KELMORA_DEBUG");
    return value != nullptr && is_valid_utf8(value) ? DebugLines::On : DebugLines::Off;
}

// Flushed per call so the lines interleave with the caller's own output.
void print_stdout(std::string_view text) {
    errno = 0;
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) fail_print(errno);
    if (std::fflush(stdout) != 0) fail_print(errno);
}

}  // namespace kelmora
