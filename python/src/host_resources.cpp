// What construction asks of the operating system: whole-file reads with the
// system's error texts, and how much memory a net store may take.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "construction.hpp"
#include "kelmora/fmt.hpp"

namespace kelmora::py {

namespace {

std::string os_error(int err) { return fmt("{} (os error {})", std::strerror(err), err); }

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The first number in the file, or none ("max", missing file).
std::optional<std::uint64_t> read_limit_file(const char* path) {
    std::ifstream in(path);
    std::uint64_t v = 0;
    if (in >> v) return v;
    return std::nullopt;
}

}  // namespace

std::expected<std::string, std::string> read_whole_file(const std::string& path) {
    if (path.find('\0') != std::string::npos) return std::unexpected("file name contained an unexpected NUL byte");
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::unexpected(os_error(errno));
    std::string out;
    struct stat st {};
    if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        out.reserve(static_cast<std::size_t>(st.st_size));
    }
    // An endless source (/dev/zero, a FIFO) must not eat all memory.
    const std::uint64_t limit = memory_limit_bytes() / 2;
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(os_error(errno));
        }
        if (n == 0) break;
        if (out.size() + static_cast<std::uint64_t>(n) > limit) return std::unexpected(os_error(ENOMEM));
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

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

}  // namespace kelmora::py
