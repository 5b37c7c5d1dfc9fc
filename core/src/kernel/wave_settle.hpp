// The time-parallel settle: the passes of a settle, 63 at a time.
#pragma once

#include <cstdint>

#include "kernel_state.hpp"

namespace kelmora::kernel {

enum class WaveEnd : std::uint8_t {
    Settled,      // a pass changed nothing
    NotSettled,   // the limit of passes was reached
    Interrupted,  // the hook asked to stop; the state is that after `passes`
    Exact,        // the exact passes must go on from pass `passes` + 1
};

struct WaveOutcome {
    WaveEnd end;
    std::uint64_t passes;  // passes of this settle done
};

// Whether the next settle can take the time-parallel path.
bool waves_apply(const Design& d);

// A settle of at most `limit` passes, the hook polled about every
// kPollInterval evaluations (since_poll carries the count across calls).
WaveOutcome wave_settle(Design& d, std::uint64_t limit, const CancelHook& hook, std::uint64_t& since_poll);

// Cell evaluations between two polls of the cancel hook.
inline constexpr std::uint64_t kPollInterval = 65536;

}  // namespace kelmora::kernel
