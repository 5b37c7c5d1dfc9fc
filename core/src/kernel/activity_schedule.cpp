// Building the activity schedule: per-net fan-out lists (CSR), the compact
// records and the dirty set, once per assembly.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "activity_code.hpp"
#include "cell_pins.hpp"
#include "gate_tables.hpp"
#include "kelmora/fmt.hpp"

namespace kelmora::kernel {

namespace {

struct CellNets {
    std::vector<std::uint64_t> wake;  // nets whose change may alter the cell's evaluation
    std::vector<std::uint64_t> in;
    std::vector<std::uint64_t> out;
};

void sort_unique(std::vector<std::uint64_t>& v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

// Nets beyond the store never change, so they wake nobody.
void collect(const SimCell& c, const std::uint64_t* pool, std::uint64_t n, CellNets& out, bool with_io) {
    out.wake.clear();
    out.in.clear();
    out.out.clear();
    for_each_pin(c, pool, [&](std::uint64_t id, PinRole role) {
        if (role == PinRole::Data) return;
        if (id < n) out.wake.push_back(id);
        if (!with_io) return;
        if (role == PinRole::Input) out.in.push_back(id);
        if (role == PinRole::Output) out.out.push_back(id);
    });
    sort_unique(out.wake);
}

// A combinational cell that writes no net it reads and no net twice
// computes, right after an evaluation, exactly what its nets now hold.
bool quiet(CellNets& nets) {
    std::sort(nets.out.begin(), nets.out.end());
    if (std::adjacent_find(nets.out.begin(), nets.out.end()) != nets.out.end()) return false;
    sort_unique(nets.in);
    auto o = nets.out.begin();
    auto i = nets.in.begin();
    while (o != nets.out.end() && i != nets.in.end()) {
        if (*o == *i) return false;
        if (*o < *i)
            ++o;
        else
            ++i;
    }
    return true;
}

std::uint32_t header(std::uint8_t t, rec::Mode mode, bool is_quiet) {
    std::uint32_t h = std::uint32_t{t} | (std::uint32_t{mode} << rec::kModeShift);
    if (is_quiet) h |= rec::kQuiet;
    if (tag::is_single_bit(t) && !is_flip_flop(t))
        h |= (std::uint32_t{kGateTables[t].nin} << rec::kNinShift) |
             (std::uint32_t{kGateTables[t].nout} << rec::kNoutShift);
    return h;
}

}  // namespace

void build_schedule(Design& d) {
    const CellArray& arr = d.sim_cells;
    const std::uint64_t n = d.signals.net_count;
    const std::uint64_t count = arr.cells.size();
    const std::uint64_t* pool = arr.pool.data();
    if (count >= UINT32_MAX) throw InternalFailure(fmt("a design of {} cells exceeds the scheduler's 2^32 - 1", count));

    ActivitySchedule a;
    // Every id an unchecked cell carries lies below n, so n <= 2^32 makes
    // them all fit 32 bits.
    a.compact = n <= (std::uint64_t{1} << 32);

    // Fan-out: count per net, prefix sums, then fill in cell order.
    a.fanout_start.assign(n + 1, 0);
    CellNets nets;
    std::uint64_t total = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        collect(arr.cells[i], pool, n, nets, false);
        total += nets.wake.size();
        if (total >= UINT32_MAX)
            throw InternalFailure("cell connections exceed the scheduler's 2^32 - 1 fan-out entries");
        for (const std::uint64_t id : nets.wake) ++a.fanout_start[id + 1];
    }
    for (std::uint64_t k = 0; k < n; ++k) a.fanout_start[k + 1] += a.fanout_start[k];
    a.fanout_cells.assign(total, 0);
    a.records.assign(count * rec::kWords, 0);
    for (std::uint64_t i = 0; i < count; ++i) {
        const SimCell& c = arr.cells[i];
        const bool checked = d.state->needs_check[i] != 0;
        const bool ff = is_flip_flop(c.tag);
        collect(c, pool, n, nets, !checked && !ff);
        for (const std::uint64_t id : nets.wake) a.fanout_cells[a.fanout_start[id]++] = static_cast<std::uint32_t>(i);

        std::uint32_t* r = a.records.data() + i * rec::kWords;
        const bool is_quiet = !checked && !ff && quiet(nets);
        if (checked) {
            r[0] = header(c.tag, rec::Checked, false);
        } else if (a.compact && tag::is_single_bit(c.tag) && !ff) {
            const unsigned nin = kGateTables[c.tag].nin;
            if (nin <= rec::kGate4Slots) {
                // Fixed slots make the gather branch-free; a padding slot
                // reads a net of the cell and is masked off.
                r[0] = header(c.tag, rec::Gate4, is_quiet);
                for (unsigned k = 0; k < rec::kGate4Slots; ++k)
                    r[1 + k] = static_cast<std::uint32_t>(c.pins[k < nin ? k : 0]);
                for (unsigned k = nin; k < c.npins; ++k)
                    r[1 + rec::kGate4Slots + k - nin] = static_cast<std::uint32_t>(c.pins[k]);
            } else {
                if (a.wide_pins.size() > UINT32_MAX - 16)
                    throw InternalFailure("gate pins exceed the scheduler's 32-bit offsets");
                r[0] = header(c.tag, rec::Gate32, is_quiet);
                r[1] = static_cast<std::uint32_t>(a.wide_pins.size());
                for (int k = 0; k < c.npins; ++k) a.wide_pins.push_back(static_cast<std::uint32_t>(c.pins[k]));
            }
        } else {
            r[0] = header(c.tag, a.compact ? rec::Record32 : rec::Record64, is_quiet);
        }
    }
    // The fill left each start at the next net's start; shift back.
    for (std::uint64_t k = n; k > 0; --k) a.fanout_start[k] = a.fanout_start[k - 1];
    a.fanout_start[0] = 0;

    // Ids of checked cells may not fit; those cells read the 64-bit pool.
    if (a.compact) {
        a.pool32.resize(arr.pool.size());
        for (std::uint64_t k = 0; k < arr.pool.size(); ++k) a.pool32[k] = static_cast<std::uint32_t>(arr.pool[k]);
    }
    const std::uint64_t words = (count + 63) / 64;
    a.dirty.assign(words, 0);
    a.summary.assign((words + 63) / 64, 0);
    a.stale = true;
    d.state->schedule = std::move(a);
}

}  // namespace kelmora::kernel
