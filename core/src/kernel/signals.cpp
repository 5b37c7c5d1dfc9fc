#include "kelmora/kernel/signals.hpp"

#include <algorithm>

namespace kelmora {

namespace {

inline void check(const Signals& s, std::uint64_t id) {
    if (id >= s.net_count) fail_index(s.net_count, id);
}

// Values are bits; anything else a caller hands in counts as 1, so a stored
// value can never index past a gate's truth table.
inline std::uint8_t bit(std::uint8_t v) { return v != 0 ? 1 : 0; }

// Remembers a net changed or forced outside a pass, for the activity-driven
// pass to wake the cells it touches. A list that grows past a sixteenth of
// the store gives way to "every net", which costs one full pass.
inline void touch(Signals& s, std::uint64_t id) {
    if (s.all_touched) return;
    if ((id >> 6) >= s.touched_bits.size()) {  // a store resized by hand
        s.all_touched = 1;
        return;
    }
    std::uint64_t& w = s.touched_bits[id >> 6];
    const std::uint64_t b = std::uint64_t{1} << (id & 63u);
    if (w & b) return;
    if (s.touched.size() >= s.net_count / 16 + 64) {
        clear_touched(s);
        s.all_touched = 1;
        return;
    }
    w |= b;
    s.touched.push_back(id);
}

// Returns true when the write stored (and counted) a change.
inline bool write(Signals& s, std::uint64_t id, std::uint8_t v) {
    check(s, id);
    if (s.stuck[id] || s.values[id] == v) return false;
    if (v)
        ++s.rising[id];
    else
        ++s.falling[id];
    s.values[id] = v;
    touch(s, id);
    return true;
}

}  // namespace

Signals new_signals(std::uint64_t n) {
    // A design whose nets are all constants (an empty module, `assign y =
    // 1'b0;`) names no id above 1, but nets 0 and 1 always exist.
    n = std::max<std::uint64_t>(n, 2);
    Signals s;
    s.values.assign(n, 0);
    s.stuck.assign(n, 0);
    s.rising.assign(n, 0);
    s.falling.assign(n, 0);
    s.net_count = n;
    s.changed = 0;
    s.touched_bits.assign((n + 63) / 64, 0);
    s.all_touched = 1;
    stick_net(s, 0, 0);
    stick_net(s, 1, 1);
    return s;
}

void reset_signals(Signals& s) {
    s.changed = 0;
    std::fill(s.values.begin(), s.values.end(), 0);
    std::fill(s.stuck.begin(), s.stuck.end(), 0);
    std::fill(s.rising.begin(), s.rising.end(), 0);
    std::fill(s.falling.begin(), s.falling.end(), 0);
    clear_touched(s);
    s.all_touched = 1;
    stick_net(s, 0, 0);
    stick_net(s, 1, 1);
}

void clear_touched(Signals& s) {
    for (const std::uint64_t id : s.touched) s.touched_bits[id >> 6] &= ~(std::uint64_t{1} << (id & 63u));
    s.touched.clear();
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
    touch(s, id);
}

void unstick_net(Signals& s, std::uint64_t id) {
    check(s, id);
    s.stuck[id] = 0;
    touch(s, id);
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
