// Reading a netlist or order file whole: regular files, FIFOs and devices
// alike, bounded in memory and interruptible.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "kelmora/cancel_hook.hpp"

namespace kelmora::py {

// Bytes in an anonymous mapping that grows in place (mremap), so a growing
// read never holds an old and a new copy at once: peak memory is the size.
class FileBytes {
public:
    FileBytes() = default;
    ~FileBytes();
    FileBytes(FileBytes&& o) noexcept;
    FileBytes& operator=(FileBytes&& o) noexcept;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    std::string_view view() const { return {data_, size_}; }
    std::size_t size() const { return size_; }
    void clear();  // gives the memory back

private:
    friend class FileReader;
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

struct ReadFailure {
    std::string text;          // "<strerror> (os error N)", or the NUL-byte text
    bool interrupted = false;  // the hook stopped it; its exception is pending
    int error_number = 0;      // the system's, when there is one
};

// The file's whole contents. More than `limit` bytes fail with ENOMEM's
// text ("Cannot allocate memory (os error 12)") before memory beyond the
// limit is touched. The hook is polled between reads and while a FIFO or
// device has nothing to give, so Ctrl-C stops a read that waits for a
// writer, or one from an endless source.
std::expected<FileBytes, ReadFailure> read_whole_file(const std::string& path, std::uint64_t limit,
                                                      const CancelHook& hook);

}  // namespace kelmora::py
