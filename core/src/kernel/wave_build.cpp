// Building the time-parallel settle's plan: who drives each net, whether the
// design fits the method (one driver per net, no combinational loop, clocks
// not driven by cells, every id inside the store), a topological order of
// the combinational cells by level, the slots, the operand records and the
// wake lists. Linear in cells and connections.
#include "wave_build.hpp"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "cell_pins.hpp"
#include "gate_forms.hpp"
#include "kernel_state.hpp"
#include "worker_team.hpp"

namespace kelmora::kernel {

namespace {

// Marks both a net with no driver and a net with no slot. Being UINT32_MAX, it cannot equal a cell
// index or slot, because build rejects designs whose counts reach 2^31.
constexpr std::uint32_t kNone = WavePlan::kNone;

// The least combinational cells, and cells per level, for worker threads.
constexpr std::uint64_t kParallelCells = 20000;
// size_work_areas compares the combinational record count divided by the level count against this
// value. For example, 30000 records in 40 levels averages 750 per level and qualifies, while the
// same records in 80 levels average 375 and do not.
constexpr std::uint64_t kParallelWidth = 512;

// The nets of one cell by the part they play in the new path. A word-level
// cell's lists can be long (the select of a 300000-way $pmux): past a few
// entries the first position of each net is kept in a map, so that a cell
// costs time linear in its pins.
struct CellIo {
    std::vector<std::uint64_t> control;  // clock, load, reset of a flip-flop
    std::vector<std::uint64_t> in;       // everything else read, in first-use order, once each
    std::vector<std::uint64_t> out;      // written, in pin order
    // Both maps stay empty while their list is short, and first_at takes that emptiness as the
    // signal to scan linearly instead of hashing.
    std::unordered_map<std::uint64_t, std::uint32_t> in_at, out_at;  // only for long lists
};

// Lists of up to this many entries are searched linearly; the entry that takes a list past it
// builds the map, and later lookups are hashed.
constexpr std::size_t kScanned = 16;

// try_emplace keeps the first position of a repeated id, so for v = {7, 9, 7} the map holds 7 at
// 0, matching what a linear find would return.
void index_list(const std::vector<std::uint64_t>& v, std::unordered_map<std::uint64_t, std::uint32_t>& at) {
    at.reserve(v.size());
    for (std::size_t k = 0; k < v.size(); ++k) at.try_emplace(v[k], static_cast<std::uint32_t>(k));
}

// The first position of id in v, v.size() when absent.
std::uint32_t first_at(const std::vector<std::uint64_t>& v, const std::unordered_map<std::uint64_t, std::uint32_t>& at,
                       std::uint64_t id) {
    // A linear find that misses returns the distance to end, which is v.size(), the same answer
    // the mapped branch gives for an absent id.
    if (at.empty()) return static_cast<std::uint32_t>(std::find(v.begin(), v.end(), id) - v.begin());
    const auto it = at.find(id);
    return it == at.end() ? static_cast<std::uint32_t>(v.size()) : it->second;
}

// Keeps in free of repeats. Once the map exists, a single try_emplace both tests membership and
// records the position.
void add_in(CellIo& io, std::uint64_t id) {
    if (!io.in_at.empty()) {
        if (io.in_at.try_emplace(id, static_cast<std::uint32_t>(io.in.size())).second) io.in.push_back(id);
        return;
    }
    if (first_at(io.in, io.in_at, id) != io.in.size()) return;
    io.in.push_back(id);
    // Runs only when the list goes from 16 to 17 entries; from then on in_at is non-empty, so the
    // branch above handles every later id.
    if (io.in.size() > kScanned) index_list(io.in, io.in_at);
}

// The Builder's single io is reused for every cell in several passes, so each call empties it
// first. For a single-bit flip-flop, pin 0 is the control, the last pin is Q, and the middle pins
// are deduplicated inputs. Gate inputs keep repeats.
void collect_io(const SimCell& c, const std::uint64_t* pool, CellIo& io) {
    io.control.clear();
    io.in.clear();
    io.out.clear();
    // clear() costs the map's bucket count even when it is empty.
    if (!io.in_at.empty()) io.in_at.clear();
    if (!io.out_at.empty()) io.out_at.clear();
    if (tag::is_single_bit(c.tag)) {
        if (is_flip_flop(c.tag)) {
            io.control.push_back(c.pins[0]);
            for (int k = 1; k + 1 < c.npins; ++k) add_in(io, c.pins[k]);
            io.out.push_back(c.pins[c.npins - 1]);
            return;
        }
        const int nin = kGateTables[c.tag].nin;
        for (int k = 0; k < nin; ++k) io.in.push_back(c.pins[k]);  // pin order: the forms index pins
        for (int k = nin; k < c.npins; ++k) io.out.push_back(c.pins[k]);
        return;
    }
    // For word-level cells, the Q list of a flip-flop or the Y list of any other cell holds the
    // outputs, and every other named list is read.
    const bool ff = is_flip_flop(c.tag);
    const WordLayout lay = word_layout(c.tag);
    for (const std::uint8_t s : lay.lists) {
        if (s == kNoList) break;
        const PinList& l = c.w.list[s];
        const bool output = ff ? s == slot::Q : s == slot::Y;
        for (std::uint32_t j = 0; j < l.size; ++j) {
            const std::uint64_t id = pool[l.offset + j];
            if (output)
                io.out.push_back(id);
            else
                add_in(io, id);
        }
    }
    for (int k = 0; k < lay.nets; ++k) {
        // The first two single nets of a word-level flip-flop are its controls; make_wake_lists
        // counts one control when the layout has only one net.
        if (ff && k < 2)
            io.control.push_back(c.w.net[k]);
        else
            add_in(io, c.w.net[k]);
    }
    // Built only after every output is pushed. Repeats keep their first position.
    if (io.out.size() > kScanned) index_list(io.out, io.out_at);
}

// Local ids are laid out as controls in [0, C), then inputs in [C, C+I), then outputs after them.
// With one control and three inputs, the output at position 0 is local 4 and the input at position
// 2 is local 3.
std::uint32_t local_of(const CellIo& io, std::uint64_t id, bool output) {
    const std::uint32_t at = output ? first_at(io.out, io.out_at, id) : first_at(io.in, io.in_at, id);
    return output ? static_cast<std::uint32_t>(io.in.size() + io.control.size()) + at
                  : static_cast<std::uint32_t>(io.control.size()) + at;
}

// Local ids: controls first, then the other inputs, then the outputs, so a
// net that a flip-flop both reads and writes has two: reads see the value
// from before the pass, as they do when flip-flops capture together.
std::uint32_t local_in(const CellIo& io, std::uint64_t id) {
    // A net that a word-level flip-flop uses both as a control and inside a data list resolves to
    // its control position, so the lane sees one value for it.
    const auto c = std::find(io.control.begin(), io.control.end(), id);
    if (c != io.control.end()) return static_cast<std::uint32_t>(c - io.control.begin());
    return local_of(io, id, false);
}

// The cell's copy with local ids in its own part of the lane pool.
SimCell lane_copy(const SimCell& c, const std::uint64_t* pool, const CellIo& io,
                  std::vector<std::uint32_t>& lane_pool) {
    // Starting from a full copy keeps tag, polarities and pin count; only pin references are
    // rewritten.
    SimCell l = c;
    if (tag::is_single_bit(c.tag)) {
        l.pins[0] = local_in(io, c.pins[0]);
        for (int k = 1; k + 1 < c.npins; ++k) l.pins[k] = local_in(io, c.pins[k]);
        l.pins[c.npins - 1] = local_of(io, c.pins[c.npins - 1], true);
        return l;
    }
    const bool ff = is_flip_flop(c.tag);
    const WordLayout lay = word_layout(c.tag);
    // Empties all four lists so a list the layout does not name keeps no offset into the design's
    // pool.
    for (int s = 0; s < 4; ++s) l.w.list[s] = PinList{};
    auto copy_list = [&](int s, bool ids, bool output) {
        const PinList& src = c.w.list[s];
        // The new list starts at lane_pool's current end, so each lane copy's lists are contiguous
        // and independent of the design's pool.
        l.w.list[s] = PinList{static_cast<std::uint32_t>(lane_pool.size()), src.size};
        for (std::uint32_t j = 0; j < src.size; ++j) {
            const std::uint64_t id = pool[src.offset + j];
            // With ids false, each entry is stored as a bit (0 when the pool entry is 0, 1
            // otherwise) rather than as a local id.
            lane_pool.push_back(!ids     ? static_cast<std::uint32_t>(id != 0)
                                : output ? local_of(io, id, true)
                                         : local_in(io, id));
        }
    };
    for (const std::uint8_t s : lay.lists) {
        if (s == kNoList) break;
        copy_list(s, true, ff ? s == slot::Q : s == slot::Y);
    }
    // The Adffe reset value is not among the layout's lists, so it is copied here as bits.
    if (c.tag == tag::Adffe) copy_list(slot::RESET_VALUE, false, false);
    // Single nets go through local_in, so a flip-flop's clock and load land on their control
    // positions.
    for (int k = 0; k < lay.nets; ++k) l.w.net[k] = local_in(io, c.w.net[k]);
    return l;
}

// The steps of build must run in order, because each uses the previous ones' results. find_drivers
// fills driver and is_ff, order_by_level fills topo, slots must exist before records, and records
// must exist before the wake lists. io holds only the last collect_io call's cell.
struct Builder {
    const Design& d;
    const std::uint64_t n;
    const std::uint64_t count;
    const std::uint64_t* pool;
    WavePlan p;
    // Also kNone for nets 0 and 1, since writes to them are never recorded.
    std::vector<std::uint32_t> driver;  // per net: the cell writing it
    std::vector<std::uint8_t> is_ff;
    std::vector<std::uint32_t> topo;  // combinational cells by level
    CellIo io;

    // n is the store's net_count, which bounds every id that driver and net_slot index.
    Builder(const Design& des)
        : d(des), n(des.signals.net_count), count(des.sim_cells.cells.size()), pool(des.sim_cells.pool.data()) {}

    const SimCell& cell(std::uint64_t i) const { return d.sim_cells.cells[i]; }

    // Stores the reason and returns false, so each check can end with return fail(...).
    bool fail(const char* why) {
        p.unusable = why;
        return false;
    }

    // Writes to the constant nets are allowed but flagged. A second writer of any other net,
    // including the same cell listing it twice, rejects the design.
    bool find_drivers() {
        driver.assign(n, kNone);
        is_ff.assign(count, 0);
        for (std::uint64_t i = 0; i < count; ++i) {
            collect_io(cell(i), pool, io);
            is_ff[i] = is_flip_flop(cell(i).tag) ? 1 : 0;
            for (const std::uint64_t id : io.out) {
                if (id < 2) {
                    p.writes_constants = true;
                    continue;
                }
                if (driver[id] != kNone) return fail("a net with several drivers");
                driver[id] = static_cast<std::uint32_t>(i);
            }
        }
        // A separate pass is needed because the driver table must be complete: a control driven by
        // a cell later in the array would go unseen in the first loop.
        for (std::uint64_t i = 0; i < count; ++i) {
            if (!is_ff[i]) continue;
            collect_io(cell(i), pool, io);
            for (const std::uint64_t id : io.control)
                if (id >= 2 && driver[id] != kNone) return fail("a clock, load or reset driven by a cell");
        }
        return true;
    }

    // Kahn's algorithm, one level at a time; cells of a level in array order.
    bool order_by_level() {
        // indeg counts combinational predecessors only, since a flip-flop's output breaks the
        // cycle. Gate inputs keep repeats, so a net read twice adds two edges; the second loop
        // adds the same two, and both are later decremented.
        std::vector<std::uint32_t> indeg(count, 0);
        std::vector<std::uint32_t> succ_start(count + 1, 0);
        auto preds = [&](std::uint64_t i, auto&& f) {
            collect_io(cell(i), pool, io);
            for (const std::uint64_t id : io.in) {
                const std::uint32_t drv = id < 2 ? kNone : driver[id];
                if (drv != kNone && !is_ff[drv]) f(drv);
            }
        };
        for (std::uint64_t i = 0; i < count; ++i) {
            if (is_ff[i]) continue;
            bool loop = false;
            preds(i, [&](std::uint32_t drv) {
                // A self-loop is caught directly. Longer loops show up later as cells whose
                // indegree never reaches zero.
                loop |= drv == i;
                ++indeg[i];
                ++succ_start[drv + 1];
            });
            if (loop) return fail("a combinational loop");
        }
        // Turns per-cell counts into start offsets. Counts [0, 2, 0, 1] become [0, 2, 2, 3].
        for (std::uint64_t i = 0; i < count; ++i) succ_start[i + 1] += succ_start[i];
        std::vector<std::uint32_t> succ(succ_start[count]);
        // One write cursor per cell, starting at its block. preds yields the same edges on both
        // calls, so the blocks fill exactly.
        std::vector<std::uint32_t> fill(succ_start.begin(), succ_start.end() - 1);
        for (std::uint64_t i = 0; i < count; ++i)
            if (!is_ff[i]) preds(i, [&](std::uint32_t drv) { succ[fill[drv]++] = static_cast<std::uint32_t>(i); });

        std::vector<std::uint32_t> level;
        for (std::uint64_t i = 0; i < count; ++i)
            if (!is_ff[i] && indeg[i] == 0) level.push_back(static_cast<std::uint32_t>(i));
        std::vector<std::uint32_t> next;
        while (!level.empty()) {
            // Closed by the push after the loop, so level k spans [level_start[k],
            // level_start[k+1]) in topo and, later, in comb.
            p.level_start.push_back(static_cast<std::uint32_t>(topo.size()));
            topo.insert(topo.end(), level.begin(), level.end());
            next.clear();
            for (const std::uint32_t c : level)
                for (std::uint32_t k = succ_start[c]; k < succ_start[c + 1]; ++k)
                    if (--indeg[succ[k]] == 0) next.push_back(succ[k]);
            // next fills in decrement order; sorting restores array order within the level.
            std::sort(next.begin(), next.end());
            level.swap(next);
        }
        std::uint64_t combinational = 0;
        for (std::uint64_t i = 0; i < count; ++i) combinational += is_ff[i] ? 0 : 1;
        // Cells on or after a loop never reach indegree zero. Two gates feeding each other each
        // keep indegree 1, so topo comes out short.
        if (topo.size() != combinational) return fail("a combinational loop");
        p.level_start.push_back(static_cast<std::uint32_t>(topo.size()));
        return true;
    }

    // Word-level cells evaluate here one change point at a time from
    // waveform bits (bench/kernel: slower than the activity-driven pass);
    // the method pays where single-bit cells make up the design.
    bool mostly_words() const {
        std::uint64_t words = 0;
        for (std::uint64_t i = 0; i < count; ++i) words += tag::is_single_bit(cell(i).tag) ? 0 : 1;
        // True when more than one cell in eight is word-level: with 100 cells, 13 word-level cells
        // give 104 > 100, while 12 give 96.
        return words * 8 > count;
    }

    // Numbers start at kFirstNet, because slot_net already holds an entry for each fixed slot.
    std::uint32_t new_slot(std::uint64_t id) {
        const auto s = static_cast<std::uint32_t>(p.slot_net.size());
        p.slot_net.push_back(static_cast<std::uint32_t>(id));
        p.net_slot[id] = s;
        return s;
    }

    // Inputs first (undriven nets), then flip-flop outputs, then the
    // combinational outputs in the order the sweep writes them.
    void assign_slots() {
        p.net_slot.assign(n, kNone);
        // The fixed slots get placeholder net 0 entries, so slot_net stays indexable by slot.
        p.slot_net.assign(WavePlan::kFirstNet, 0);
        for (std::uint64_t i = 0; i < count; ++i) {
            collect_io(cell(i), pool, io);
            // Each undriven net, including nets 0 and 1 when read, gets one slot from its first
            // reader in array order. Writes to 0 and 1 go to kSink instead.
            for (const auto* v : {&io.control, &io.in})
                for (const std::uint64_t id : *v)
                    if ((id < 2 || driver[id] == kNone) && p.net_slot[id] == kNone) new_slot(id);
        }
        for (std::uint64_t i = 0; i < count; ++i) {
            if (!is_ff[i]) continue;
            collect_io(cell(i), pool, io);
            for (const std::uint64_t id : io.out)
                if (id >= 2) new_slot(id);
        }
        // comb follows topo, so combinational output slots are numbered in the same order the
        // sweep writes them.
        for (const std::uint32_t c : topo) {
            collect_io(cell(c), pool, io);
            for (const std::uint64_t id : io.out)
                if (id >= 2) new_slot(id);
        }
    }

    // Writes to net 0 or 1 land in kSink, never in the fixed slots or the slot those constants are
    // read from.
    std::uint32_t out_slot(std::uint64_t id) const { return id < 2 ? WavePlan::kSink : p.net_slot[id]; }

    // The operand of a reader at array position `at`: a net written earlier
    // in the pass is read as this pass's value, one written later (or by a
    // flip-flop, which writes when the pass ends) as the previous pass's.
    std::uint32_t operand(std::uint64_t id, std::uint64_t at) const {
        // Suppose cell 5 reads a net. If cell 3 drives it combinationally, the operand is the
        // plain slot. If cell 8 or any flip-flop drives it, the operand is the slot with kShift.
        // If nothing drives it, the operand is the plain slot. Slots stay below 2^31, so the flag
        // never collides.
        const std::uint32_t s = p.net_slot[id];
        const std::uint32_t drv = id < 2 ? kNone : driver[id];
        if (drv == kNone) return s;
        return (is_ff[drv] || drv > at) ? (s | WavePlan::kShift) : s;
    }

    // Pushes refs in the same order as local ids (controls, inputs, outputs), so ref k belongs to
    // local k. The returned lane index goes into Comb.op[0] or Flop.lane.
    std::uint32_t add_lane(std::uint64_t i) {
        const SimCell& c = cell(i);
        collect_io(c, pool, io);
        WavePlan::LaneCell l;
        l.cell = lane_copy(c, pool, io, p.lane_pool);
        l.index = static_cast<std::uint32_t>(i);
        l.refs = static_cast<std::uint32_t>(p.refs.size());
        l.nin = static_cast<std::uint32_t>(io.control.size() + io.in.size());
        l.nout = static_cast<std::uint32_t>(io.out.size());
        for (const std::uint64_t id : io.control) p.refs.push_back(operand(id, i));
        for (const std::uint64_t id : io.in) p.refs.push_back(operand(id, i));
        for (const std::uint64_t id : io.out) p.refs.push_back(out_slot(id));
        p.lanes.push_back(l);
        return static_cast<std::uint32_t>(p.lanes.size() - 1);
    }

    // The TwoByTwo path reads at most two product terms of two literals each, ORed together. A
    // missing literal in a present term reads kOnes, and a missing term reads kZeros. For example,
    // AND(a, b) becomes {a, b, kZeros, kZeros} and OR(a, b) becomes {a, kOnes, b, kOnes}.
    WavePlan::Comb gate_record(std::uint64_t i) {
        const SimCell& c = cell(i);
        const GateForm& g = kGateForms[c.tag];
        WavePlan::Comb r{};
        r.out = out_slot(c.pins[g.nin]);
        if (fits_two_by_two(g)) {
            std::uint32_t head = WavePlan::TwoByTwo | (std::uint32_t{c.tag} << 8) | (std::uint32_t{g.out[0].inv} << 20);
            const SopForm& f = g.out[0];
            unsigned at = 0;
            for (unsigned t = 0; t < 2; ++t) {
                for (unsigned k = 0; k < 2; ++k) {
                    std::uint32_t op = t < f.nterms ? WavePlan::kOnes : WavePlan::kZeros;
                    if (t < f.nterms && k < f.term_len[t]) {
                        // The low seven bits of a literal are the pin index; kLitInv sets the
                        // matching inversion bit at 16 + 2t + k.
                        const std::uint8_t lit = f.lit[at++];
                        op = operand(c.pins[lit & 0x7Fu], i);
                        if (lit & kLitInv) head |= 1u << (16 + 2 * t + k);
                    }
                    r.op[2 * t + k] = op;
                }
            }
            r.head = head;
            return r;
        }
        // Sop operands are appended to refs in pin order starting at op[0]. The second output slot
        // is op[1], or kSink for a single-output form.
        r.head = WavePlan::Sop | (std::uint32_t{c.tag} << 8);
        r.op[0] = static_cast<std::uint32_t>(p.refs.size());
        for (unsigned k = 0; k < g.nin; ++k) p.refs.push_back(operand(c.pins[k], i));
        r.op[1] = g.nout == 2 ? out_slot(c.pins[g.nin + 1]) : WavePlan::kSink;
        return r;
    }

    // Records are pushed in topo order, so comb index t is topo position t, and level_start
    // applies to comb directly. Flip-flops follow in array order.
    void make_records() {
        p.comb.reserve(topo.size());
        for (const std::uint32_t c : topo) {
            if (tag::is_single_bit(cell(c).tag)) {
                p.comb.push_back(gate_record(c));
                continue;
            }
            WavePlan::Comb r{};
            r.head = WavePlan::Lane | (std::uint32_t{cell(c).tag} << 8);
            r.op[0] = add_lane(c);
            r.out = WavePlan::kSink;
            p.comb.push_back(r);
        }
        for (std::uint64_t i = 0; i < count; ++i) {
            if (!is_ff[i]) continue;
            const SimCell& c = cell(i);
            // The fields are in declaration order: cell, lane, then clk, d, r and q, then tag and
            // polarities.
            WavePlan::Flop f{static_cast<std::uint32_t>(i), kNone, 0, 0, 0, 0, c.tag, {c.pol[0], c.pol[1], c.pol[2]}};
            if (tag::is_single_bit(c.tag)) {
                // SDFF_PP0 has reset on pin 1 and D on pin 2. Other single-bit kinds have D on pin
                // 1 and read kZeros as reset.
                const bool sync_reset = c.tag == tag::SDFF_PP0;
                f.clk = operand(c.pins[0], i);
                f.r = sync_reset ? operand(c.pins[1], i) : WavePlan::kZeros;
                f.d = operand(c.pins[sync_reset ? 2 : 1], i);
                f.q = out_slot(c.pins[c.npins - 1]);
            } else {
                f.lane = add_lane(i);
            }
            p.flip_flops.push_back(f);
        }
    }

    // Input slots of combinational record t, once each.
    template <class F>
    void record_inputs(std::uint32_t t, F&& f) {
        const WavePlan::Comb& r = p.comb[t];
        std::uint32_t seen[16];
        unsigned nseen = 0;
        auto once = [&](std::uint32_t op) {
            const std::uint32_t s = op & ~WavePlan::kShift;
            if (s < WavePlan::kFirstNet) return;
            for (unsigned k = 0; k < nseen; ++k)
                if (seen[k] == s) return;
            if (nseen < 16) seen[nseen++] = s;
            f(s);
        };
        switch (r.head & 0xFFu) {
            case WavePlan::TwoByTwo:
                for (const std::uint32_t op : r.op) once(op);
                break;
            case WavePlan::Sop:
                for (unsigned k = 0; k < kGateForms[(r.head >> 8) & 0xFFu].nin; ++k) once(p.refs[r.op[0] + k]);
                break;
            default: {
                const WavePlan::LaneCell& l = p.lanes[r.op[0]];
                for (std::uint32_t k = 0; k < l.nin; ++k) f(p.refs[l.refs + k] & ~WavePlan::kShift);
            }
        }
    }

    template <class F>
    void record_outputs(std::uint32_t t, F&& f) {
        const WavePlan::Comb& r = p.comb[t];
        switch (r.head & 0xFFu) {
            case WavePlan::TwoByTwo: f(r.out); break;
            case WavePlan::Sop:
                f(r.out);
                f(r.op[1]);
                break;
            default: {
                const WavePlan::LaneCell& l = p.lanes[r.op[0]];
                for (std::uint32_t k = 0; k < l.nout; ++k) f(p.refs[l.refs + l.nin + k]);
            }
        }
    }

    // Builds a compressed table: each is called twice with identical order, first counting entries
    // per slot and then filling them. Flip-flops wake only on clock or control slots, tagged with
    // kFlipFlop, which is free because indices stay under 2^31.
    void make_wake_lists() {
        const std::uint64_t slots = p.slot_net.size();
        p.wake_start.assign(slots + 1, 0);
        p.slot_driver.assign(slots, kNone);
        auto each = [&](auto&& f) {
            for (std::uint32_t t = 0; t < p.comb.size(); ++t) record_inputs(t, [&](std::uint32_t s) { f(s, t); });
            for (std::uint32_t k = 0; k < p.flip_flops.size(); ++k) {
                const WavePlan::Flop& ff = p.flip_flops[k];
                if (ff.lane == kNone) {
                    if (ff.clk >= WavePlan::kFirstNet) f(ff.clk, k | WavePlan::kFlipFlop);
                    continue;
                }
                const WavePlan::LaneCell& l = p.lanes[ff.lane];
                const std::uint32_t controls = word_layout(l.cell.tag).nets == 1 ? 1 : 2;
                for (std::uint32_t j = 0; j < controls; ++j) {
                    const std::uint32_t s = p.refs[l.refs + j] & ~WavePlan::kShift;
                    if (s >= WavePlan::kFirstNet) f(s, k | WavePlan::kFlipFlop);
                }
            }
        };
        each([&](std::uint32_t s, std::uint32_t) { ++p.wake_start[s + 1]; });
        for (std::uint64_t s = 0; s < slots; ++s) p.wake_start[s + 1] += p.wake_start[s];
        p.wake.assign(p.wake_start[slots], 0);
        std::vector<std::uint32_t> fill(p.wake_start.begin(), p.wake_start.end() - 1);
        each([&](std::uint32_t s, std::uint32_t who) { p.wake[fill[s]++] = who; });
        // fanout is wake entries per combinational output slot. For example, 10 driven slots with
        // 35 entries give 3.5. The zero guard covers designs with no combinational output.
        std::uint64_t driven = 0, readers = 0;
        for (std::uint32_t t = 0; t < p.comb.size(); ++t)
            record_outputs(t, [&](std::uint32_t s) {
                if (s < WavePlan::kFirstNet) return;
                // Each slot has one driver, so this assignment is never overwritten.
                p.slot_driver[s] = t;
                ++driven;
                readers += p.wake_start[s + 1] - p.wake_start[s];
            });
        p.fanout = driven == 0 ? 0 : static_cast<double>(readers) / static_cast<double>(driven);
    }

    void size_work_areas() {
        const std::uint64_t slots = p.slot_net.size();
        p.wave.assign(slots, 0);
        // kOnes reads 1 in every pass bit and kZeros stays 0, which is what the TwoByTwo
        // placeholders rely on.
        p.wave[WavePlan::kOnes] = ~std::uint64_t{0};
        p.keep.assign(slots, 0);
        // One dirty bit per record and one summary bit per dirty word. For example, 10000 records
        // need 157 dirty words and 3 summary words.
        const std::uint64_t words = (p.comb.size() + 63) / 64;
        p.dirty.assign(words, 0);
        p.summary.assign((words + 63) / 64, 0);
        p.ff_dirty.assign((p.flip_flops.size() + 63) / 64, 0);
        p.changed.assign(slots, 0);
        p.listed.assign(slots, 0);
        // Threads pay off for wide levels of many cells (measured: bench/kernel).
        const std::uint64_t levels = p.level_start.size() - 1;
        bool lanes = false;
        for (const WavePlan::Comb& r : p.comb) lanes |= (r.head & 0xFFu) == WavePlan::Lane;
        const unsigned workers = default_workers();
        p.parallel = workers > 1 && !lanes && p.comb.size() >= kParallelCells && levels > 0 &&
                     p.comb.size() / levels >= kParallelWidth;
        // worker_changed[0] stays empty because worker 0 uses changed.
        p.worker_n.assign(p.parallel ? workers : 1, 0);
        p.worker_changed.resize(p.worker_n.size());
        for (std::size_t k = 1; k < p.worker_changed.size(); ++k) p.worker_changed[k].assign(slots, 0);
        p.ff_state.assign(p.flip_flops.size(), {0, 0});
        p.ff_done.reserve(p.flip_flops.size());
        std::uint64_t locals = 0, ins = 0, outs = 0;
        // Sized to the largest lane, so one set of buffers serves every lane cell in turn.
        // lane_queue has at least one entry even without lanes.
        for (const WavePlan::LaneCell& l : p.lanes) {
            locals = std::max<std::uint64_t>(locals, l.nin + l.nout);
            ins = std::max<std::uint64_t>(ins, l.nin);
            outs = std::max<std::uint64_t>(outs, l.nout);
        }
        p.lane_values.assign(locals, 0);
        p.lane_zeros.assign(locals, 0);
        p.lane_counts.assign(locals, 0);
        p.lane_in.assign(ins, 0);
        p.lane_out.assign(outs, 0);
        p.lane_queue.assign(std::max<std::uint64_t>(outs, 1), 0);
    }

    bool build() {
        // The size check keeps every slot, which is at most n + kFirstNet, and every cell index
        // under bit 31, leaving kShift and kFlipFlop free.
        if (d.state->checked_cells != 0) return fail("a cell carrying a net id beyond the store");
        if (n >= (std::uint64_t{1} << 31) - WavePlan::kFirstNet || count >= (std::uint64_t{1} << 31))
            return fail("more nets or cells than 32-bit slots hold");
        if (!find_drivers() || !order_by_level()) return false;
        assign_slots();
        make_records();
        make_wake_lists();
        size_work_areas();
        p.unusable = nullptr;
        // The plan is kept complete even when word-level cells dominate; only this flag tells the
        // caller to prefer the activity-driven pass.
        p.words_run_faster_exact = mostly_words();
        return true;
    }
};

}  // namespace

// On failure the partial vectors are dropped and only the reason kept. On success the plan is
// marked stale, so its mirror and dirty sets are rebuilt from the store before first use.
void build_wave_plan(Design& d) {
    Builder b(d);
    if (!b.build()) {
        const char* why = b.p.unusable;
        d.state->waves = WavePlan{};
        d.state->waves.unusable = why;
        return;
    }
    d.state->waves = std::move(b.p);
    d.state->waves.stale = true;
}

}  // namespace kelmora::kernel
