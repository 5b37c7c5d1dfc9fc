// What construction asks of the operating system: whole-file reads with the
// system's error texts.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "construction.hpp"
#include "kelmora/fmt.hpp"
#include "kelmora/load/host_memory.hpp"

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

}  // namespace kelmora::py
