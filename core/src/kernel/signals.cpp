#include "kelmora/signals.hpp"

#include <algorithm>

namespace kelmora {

namespace {

inline void check(const Signals& s, std::uint64_t id) {
    if (id >= s.net_count) fail_index(s.net_count, id);
}

// Values are bits; anything else a caller hands in counts as 1, so a stored
// value can never index past a gate's truth table.
inline std::uint8_t bit(std::uint8_t v) { return v != 0 ? 1 : 0; }

// Returns true when the write stored (and counted) a change.
inline bool write(Signals& s, std::uint64_t id, std::uint8_t v) {
    check(s, id);
    if (s.stuck[id] || s.values[id] == v) return false;
    if (v)
        ++s.rising[id];
    else
        ++s.falling[id];
    s.values[id] = v;
    return true;
}

}  // namespace

Signals new_signals(std::uint64_t n) {
    Signals s;
    s.values.assign(n, 0);
    s.stuck.assign(n, 0);
    s.rising.assign(n, 0);
    s.falling.assign(n, 0);
    s.net_count = n;
    s.changed = 0;
    stick_net(s, 0, 0);
    stick_net(s, 1, 1);  // n == 1 stops here, after net 0 is stuck
    return s;
}

void reset_signals(Signals& s) {
    s.changed = 0;
    std::fill(s.values.begin(), s.values.end(), 0);
    std::fill(s.stuck.begin(), s.stuck.end(), 0);
    std::fill(s.rising.begin(), s.rising.end(), 0);
    std::fill(s.falling.begin(), s.falling.end(), 0);
    stick_net(s, 0, 0);
    stick_net(s, 1, 1);
}

std::uint8_t get_net(const Signals& s, std::uint64_t id) {
    check(s, id);
    return s.values[id];
}

void set_net(Signals& s, std::uint64_t id, std::uint8_t v) {
    if (write(s, id, bit(v))) s.changed = 1;
}

void drive_net(Signals& s, std::uint64_t id, std::uint8_t v) { write(s, id, bit(v)); }

void stick_net(Signals& s, std::uint64_t id, std::uint8_t v) {
    check(s, id);
    s.stuck[id] = 1;
    s.values[id] = bit(v);
}

void unstick_net(Signals& s, std::uint64_t id) {
    check(s, id);
    s.stuck[id] = 0;
}

std::uint64_t rising_toggles(const Signals& s, std::uint64_t id) {
    check(s, id);
    return s.rising[id];
}

std::uint64_t falling_toggles(const Signals& s, std::uint64_t id) {
    check(s, id);
    return s.falling[id];
}

std::uint64_t total_toggles(const Signals& s, std::uint64_t id) {
    check(s, id);
    return s.falling[id] + s.rising[id];  // wraps modulo 2^64
}

}  // namespace kelmora
