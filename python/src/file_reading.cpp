// Whole-file reads with the system's error texts.
#include "file_reading.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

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

constexpr std::size_t kFirstCapacity = std::size_t{1} << 16;
// One read() asks for at most this much, so the hook is polled often.
constexpr std::size_t kSlice = std::size_t{16} << 20;
// How long a read from a FIFO or device waits for data between polls.
constexpr int kWaitMillis = 50;

}  // namespace

// Grows a FileBytes; the one place that maps and remaps.
class FileReader {
public:
    explicit FileReader(FileBytes& b) : b_(b) {}

    // Room for at least `more` further bytes, capacity capped at `cap`.
    bool reserve(std::size_t more, std::size_t cap) {
        const std::size_t want = b_.size_ + more;
        if (want <= b_.capacity_) return true;
        std::size_t next = std::max(want, std::min(std::max(b_.capacity_ * 2, kFirstCapacity), cap));
        void* p = b_.data_ == nullptr
                      ? ::mmap(nullptr, next, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                      : ::mremap(b_.data_, b_.capacity_, next, MREMAP_MAYMOVE);
        if (p == MAP_FAILED) return false;
        b_.data_ = static_cast<char*>(p);
        b_.capacity_ = next;
        return true;
    }
    char* end() const { return b_.data_ + b_.size_; }
    std::size_t room() const { return b_.capacity_ - b_.size_; }
    void grow(std::size_t n) { b_.size_ += n; }
    std::size_t size() const { return b_.size_; }

private:
    FileBytes& b_;
};

FileBytes::~FileBytes() { clear(); }

FileBytes::FileBytes(FileBytes&& o) noexcept
    : data_(std::exchange(o.data_, nullptr)),
      size_(std::exchange(o.size_, 0)),
      capacity_(std::exchange(o.capacity_, 0)) {}

FileBytes& FileBytes::operator=(FileBytes&& o) noexcept {
    if (this != &o) {
        clear();
        data_ = std::exchange(o.data_, nullptr);
        size_ = std::exchange(o.size_, 0);
        capacity_ = std::exchange(o.capacity_, 0);
    }
    return *this;
}

void FileBytes::clear() {
    if (data_ != nullptr) ::munmap(data_, capacity_);
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
}

std::expected<FileBytes, ReadFailure> read_whole_file(const std::string& path, std::uint64_t limit,
                                                      const CancelHook& hook) {
    const auto failure = [](int err) { return std::unexpected(ReadFailure{os_error(err), false, err}); };
    const auto interrupted = [] { return std::unexpected(ReadFailure{{}, true}); };
    if (path.find('\0') != std::string::npos)
        return std::unexpected(ReadFailure{"file name contained an unexpected NUL byte", false});

    // Non-blocking, so opening a FIFO does not wait for its writer here,
    // where Ctrl-C could not reach it; the reads below wait in poll().
    int fd_value = -1;
    for (;;) {
        fd_value = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd_value >= 0 || errno != EINTR) break;
        if (hook.cancelled()) return interrupted();
    }
    Fd fd(fd_value);
    if (fd.get() < 0) return failure(errno);
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0) return failure(errno);
    const bool regular = S_ISREG(st.st_mode);
    const std::size_t cap = limit < SIZE_MAX ? static_cast<std::size_t>(limit) : SIZE_MAX;

    FileBytes out;
    FileReader r(out);
    if (regular && st.st_size > 0) {
        const auto size = static_cast<std::uint64_t>(st.st_size);
        if (size > limit) return failure(ENOMEM);
        // One byte more, so the read that finds the end needs no growing.
        if (!r.reserve(static_cast<std::size_t>(size) + 1, cap + 1)) return failure(ENOMEM);
    }
    for (;;) {
        if (hook.cancelled()) return interrupted();
        if (!regular) {
            pollfd p{fd.get(), POLLIN, 0};
            const int ready = ::poll(&p, 1, kWaitMillis);
            if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
            if (ready < 0) return failure(errno);
        }
        if (r.size() >= cap) {
            // At the limit: one byte more means too much.
            char probe = 0;
            const ssize_t n = ::read(fd.get(), &probe, 1);
            if (n == 0) break;
            if (n > 0) return failure(ENOMEM);
            if (errno == EINTR || errno == EAGAIN) continue;
            return failure(errno);
        }
        if (r.room() == 0 && !r.reserve(1, cap)) return failure(ENOMEM);
        const std::size_t ask = std::min({r.room(), kSlice, cap - r.size()});
        const ssize_t n = ::read(fd.get(), r.end(), ask);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return failure(errno);
        }
        if (n == 0) break;
        r.grow(static_cast<std::size_t>(n));
    }
    return out;
}

}  // namespace kelmora::py
