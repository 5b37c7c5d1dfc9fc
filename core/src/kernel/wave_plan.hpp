// The time-parallel settle's bookkeeping, made at assembly from the cells
// (the method is described in core/src/kernel/wave_settle.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "kelmora/cell/cells.hpp"

namespace kelmora::kernel {

class WorkerTeam;

// A design's worker threads; copying a design gives the copy none (it makes
// its own when it needs them).
struct TeamSlot {
    TeamSlot();
    ~TeamSlot();
    TeamSlot(const TeamSlot&);
    TeamSlot& operator=(const TeamSlot&);
    TeamSlot(TeamSlot&&) noexcept;
    TeamSlot& operator=(TeamSlot&&) noexcept;
    WorkerTeam* get() const { return team.get(); }
    WorkerTeam* get_or_make(unsigned workers);
    void reset(WorkerTeam* t);
    std::unique_ptr<WorkerTeam> team;
};

struct WavePlan {
    static constexpr std::uint32_t kNone = UINT32_MAX;
    static constexpr std::uint32_t kShift = 1u << 31;     // operand flag: read the previous pass
    static constexpr std::uint32_t kFlipFlop = 1u << 31;  // wake entry flag: a flip-flop index
    // Fixed slots: a word of zeros, a word of ones, and where writes to the
    // stuck constant nets 0 and 1 go.
    static constexpr std::uint32_t kZeros = 0, kOnes = 1, kSink = 2, kFirstNet = 3;

    enum Form : std::uint32_t { TwoByTwo = 0, Sop = 1, Lane = 2 };

    // A combinational cell, in topological order. head: form, tag << 8; for
    // TwoByTwo the literal inversions (bits 16..19) and the output's (20).
    struct Comb {
        std::uint32_t head;
        std::uint32_t out;    // first output slot
        std::uint32_t op[4];  // TwoByTwo: literal operands; Sop: op[0] operands
                              // in refs, op[1] second output; Lane: op[0] lane
    };
    // A cell evaluated by its own evaluator, one pass at a time, on a copy
    // whose pins are local ids: inputs 0..nin-1, outputs nin.. after them.
    struct LaneCell {
        SimCell cell;
        std::uint32_t index;  // in the cell array
        std::uint32_t refs;   // nin input operands, then nout output slots, in refs
        std::uint32_t nin;
        std::uint32_t nout;
    };

    // Why the design takes the exact path instead; empty when it can take
    // this one.
    const char* unusable = "not prepared";
    // Mostly word-level cells, which the activity-driven pass runs faster:
    // the plan is made (and tested) but not used.
    bool words_run_faster_exact = false;
    // Some cell writes net 0 or 1: valid only while both are stuck.
    bool writes_constants = false;
    // The mirror and the dirty sets must be remade from the store.
    bool stale = true;
    // Readers per changed slot, and the share of the combinational cells a
    // sweep wakes (a running average): which way to sweep.
    double fanout = 0;
    double activity = 0;

    // Per slot: the net's waveform over the window's passes (bit 0: before
    // it, bit j: after pass j), which between windows is the net's value in
    // every bit; the write mask (~1, or 0 for a stuck net); the net id.
    std::vector<std::uint64_t> wave;
    std::vector<std::uint64_t> keep;
    std::vector<std::uint32_t> slot_net;
    std::vector<std::uint32_t> net_slot;     // per net, or kNone
    std::vector<std::uint32_t> slot_driver;  // the combinational cell writing the slot, or kNone
    // Per slot, the cells to evaluate when it changes: combinational
    // readers, and flip-flops (| kFlipFlop) whose clock, load or reset it is.
    std::vector<std::uint32_t> wake_start;
    std::vector<std::uint32_t> wake;

    std::vector<Comb> comb;
    // Where each level of the combinational cells starts in comb, and its end.
    std::vector<std::uint32_t> level_start;
    // Large enough to split the first window's sweeps over worker_n.size()
    // workers (no lane cells among the combinational ones).
    bool parallel = false;
    std::vector<std::uint32_t> refs;
    std::vector<LaneCell> lanes;
    std::vector<std::uint32_t> lane_pool;  // the lane copies' pin lists
    // A flip-flop: single-bit kinds evaluated from their operands here, the
    // word-level ones through their lane.
    struct Flop {
        std::uint32_t cell;          // in the cell array
        std::uint32_t lane;          // kNone for a single-bit kind
        std::uint32_t clk, d, r, q;  // single-bit: operands (r: the synchronous reset) and the output slot
        std::uint8_t tag;
        std::uint8_t pol[3];
    };
    std::vector<Flop> flip_flops;

    // Work areas, sized once. Dirty combinational cells (bitmap with a
    // summary word per 64 words), dirty flip-flops, slots changed in the
    // window (listed once each), flip-flop states to store at its end.
    std::vector<std::uint64_t> dirty;
    std::vector<std::uint64_t> summary;
    std::vector<std::uint64_t> ff_dirty;
    std::vector<std::uint32_t> changed;  // sized to every slot
    std::uint64_t nchanged = 0;
    std::vector<std::uint8_t> listed;  // per slot
    // The other workers' lists of changed slots (index 0 unused: changed).
    std::vector<std::vector<std::uint32_t>> worker_changed;
    std::vector<std::uint64_t> worker_n;
    TeamSlot team;
    // Time of a first window's sweeps, one thread and the team (running
    // averages, 0 until measured), windows since the last trial of the
    // slower way, and the windows between trials.
    static constexpr std::uint32_t kTrialGap = 15, kMaxTrialGap = 960;
    double sweep_ns[2] = {0, 0};
    std::uint32_t trials = 0;
    std::uint32_t trial_gap = kTrialGap;
    std::vector<std::array<std::uint8_t, 2>> ff_state;  // per flip-flop
    std::vector<std::uint32_t> ff_done;                 // flip-flops evaluated in the window
    std::vector<std::uint8_t> lane_values;              // one pass's bits of a lane cell's locals
    std::vector<std::uint8_t> lane_zeros;
    std::vector<std::uint64_t> lane_counts;
    std::vector<std::uint64_t> lane_in;  // a lane cell's input and output waveforms
    std::vector<std::uint64_t> lane_out;
    std::vector<std::uint64_t> lane_queue;  // a lane flip-flop's writes
};

}  // namespace kelmora::kernel
