// KELMORA_THREADS, read when the time-parallel plan is made. getenv is not
// safe while another thread changes the environment, and the Python module
// builds designs with the interpreter lock released, where a Python thread
// may set os.environ meanwhile; so a caller can read the variable while it
// holds its own lock and hand the value to the core for the current thread.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace kelmora {

using ThreadsSetting = std::optional<std::string>;

inline ThreadsSetting read_threads_setting() {
    const char* v = std::getenv("KELMORA_THREADS");
    return v != nullptr ? ThreadsSetting(v) : std::nullopt;
}

namespace detail {
inline thread_local const ThreadsSetting* t_threads = nullptr;
}

// While it lives, the core on this thread takes `setting` instead of the
// environment's.
class ScopedThreadsSetting {
public:
    explicit ScopedThreadsSetting(const ThreadsSetting& setting) : prev_(detail::t_threads) {
        detail::t_threads = &setting;
    }
    ~ScopedThreadsSetting() { detail::t_threads = prev_; }
    ScopedThreadsSetting(const ScopedThreadsSetting&) = delete;
    ScopedThreadsSetting& operator=(const ScopedThreadsSetting&) = delete;

private:
    const ThreadsSetting* prev_;
};

// The value in force on this thread; nullptr when unset.
inline const char* threads_setting() {
    if (const ThreadsSetting* s = detail::t_threads) return *s ? (*s)->c_str() : nullptr;
    return std::getenv("KELMORA_THREADS");
}

}  // namespace kelmora
