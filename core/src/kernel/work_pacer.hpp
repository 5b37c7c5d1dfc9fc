// The cancel hook for evaluations whose cost grows with their width: one
// multiply of million-bit words, or a $pmux of a million arms, outlasts
// many polls' worth of ordinary cells, and the passes poll only between
// cells. Such evaluations charge their work here as they go, and the hook
// of the run on this thread is polled once enough has gathered.
#pragma once

#include <cstdint>

#include "kelmora/cancel_hook.hpp"

namespace kelmora::kernel {

// Thrown by charge_work when the hook asks to stop, before the evaluation
// writes any output; the drivers report it as DesignError::Interrupted.
struct Interrupted {};

// About a nanosecond each: a bit read or written, a limb multiplied.
inline constexpr std::uint64_t kWorkPerPoll = std::uint64_t{1} << 20;

// Evaluations narrower than this cost about what a few dozen gates do, and
// the passes' own polling (every 65536 cells) covers them.
inline constexpr std::uint64_t kHeavyBits = 512;

// The run's pacer for the calling thread while it lives; a run started
// inside a poll (a signal handler evaluating another design) stacks its own.
class WorkPacer {
public:
    explicit WorkPacer(const CancelHook& hook);
    ~WorkPacer();
    WorkPacer(const WorkPacer&) = delete;
    WorkPacer& operator=(const WorkPacer&) = delete;

    void charge(std::uint64_t units);

private:
    const CancelHook& hook_;
    std::uint64_t work_ = 0;
    WorkPacer* outer_;
};

// Charges the pacer of this thread, if any (worker threads and callers
// outside a run have none).
void charge_work(std::uint64_t units);

inline void charge_bits(std::uint64_t bits) {
    if (bits >= kHeavyBits) [[unlikely]]
        charge_work(bits);
}

}  // namespace kelmora::kernel
