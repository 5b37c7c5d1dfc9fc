// The per-net state of a design and its one write rule.
#pragma once

#include <cstdint>
#include <vector>

#include "kelmora/errors.hpp"

namespace kelmora {

struct Signals {
    std::vector<std::uint8_t> values;
    std::vector<std::uint8_t> stuck;
    std::vector<std::uint64_t> rising;
    std::vector<std::uint64_t> falling;
    std::uint64_t net_count = 0;
    std::uint8_t changed = 0;
    // Nets written, forced or released outside a pass since the activity-
    // driven pass last looked, each listed once (touched_bits: bit per net).
    // all_touched stands for every net: a fresh or reset store, or too many
    // to list.
    std::vector<std::uint64_t> touched;
    std::vector<std::uint64_t> touched_bits;
    std::uint8_t all_touched = 1;
};

// max(n, 2) nets, nets 0 and 1 stuck at 0 and 1.
Signals new_signals(std::uint64_t n);
void reset_signals(Signals& s);

// Bytes per net of a design's store and the kernel's per-net bookkeeping
// at the peak of construction (value, stuck flag, two counters, touched bit
// and list, fan-out start, the time-parallel plan's slot and, while the plan
// is made, each net's driver); the caller refuses stores that cannot fit.
inline constexpr std::uint64_t kBytesPerNet = 1 + 1 + 8 + 8 + 1 + 4 + 4 + 4;

// Forgets the touched nets (their bits and list), leaving all_touched alone.
void clear_touched(Signals& s);

// Checked accessors (throw InternalFailure for an id at or beyond net_count,
// before writing anything). Values are bits: a nonzero v is stored as 1.
std::uint8_t get_net(const Signals& s, std::uint64_t id);
void set_net(Signals& s, std::uint64_t id, std::uint8_t v);
void drive_net(Signals& s, std::uint64_t id, std::uint8_t v);  // set_net without touching `changed`
void stick_net(Signals& s, std::uint64_t id, std::uint8_t v);
void unstick_net(Signals& s, std::uint64_t id);
std::uint64_t rising_toggles(const Signals& s, std::uint64_t id);
std::uint64_t falling_toggles(const Signals& s, std::uint64_t id);
std::uint64_t total_toggles(const Signals& s, std::uint64_t id);

}  // namespace kelmora
