// One loaded design and the kernel operations on it.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "kelmora/cancel_hook.hpp"
#include "kelmora/cell/cells.hpp"
#include "kelmora/errors.hpp"
#include "kelmora/kernel/signals.hpp"
#include "kelmora/netlist/flatten.hpp"

namespace kelmora {

struct NetRef {
    std::uint64_t id;
    std::uint8_t level;  // the active level
};

struct PortInfo {
    std::uint64_t rows = 1;
    std::uint64_t cols = 0;
    bool is_output = false;
};
using PortMap = std::unordered_map<std::string, PortInfo>;
using Shape = std::array<std::uint64_t, 2>;

// Which pass settle and the cycle drivers repeat. All give the same values,
// counters, state bytes, pass counts and failures; the activity-driven one
// evaluates only the cells whose pin nets changed since their last
// evaluation, the reference one every cell; Waves computes up to 63 passes
// at once (core/src/kernel/wave_settle.cpp) where the design allows it, and
// runs activity-driven passes where not.
enum class PassKind : std::uint8_t { Scheduled, Reference, Waves };

namespace kernel {
struct State;  // the kernel's bookkeeping (core/src/kernel/kernel_state.hpp)
}

struct Design {
    FlatNetlist flat;
    Signals signals;
    std::optional<NetRef> clock_net;
    std::optional<NetRef> reset_net;
    CellArray sim_cells;
    PortMap port_map;

    PassKind pass_kind = PassKind::Waves;
    // Passes run so far, of either kind, and the cell evaluations they made.
    std::uint64_t passes = 0;
    std::uint64_t evaluations = 0;

    // Made by assemble_design and remade by a pass when the store or the
    // cells changed since; nothing outside the kernel looks inside.
    std::unique_ptr<kernel::State> state;

    Design();
    ~Design();
    Design(Design&&) noexcept;
    Design& operator=(Design&&) noexcept;
    Design(const Design& other);
    Design& operator=(const Design& other);
};

// Moves the parts into a Design and prepares the kernel's bookkeeping.
Design assemble_design(FlatNetlist flat, Signals signals, CellArray cells, PortMap ports);

// Bytes the design holds: its records, the net store, the cells and the
// kernel's bookkeeping (the activity schedule's records and fan-out lists
// included), from the containers' capacities.
// Why the design runs activity-driven passes instead of the time-parallel
// settle (a combinational loop, several drivers on a net, ...), or nullptr.
const char* time_parallel_refusal(const Design& d);

std::uint64_t design_footprint(const Design& d);

// --- Evaluation drivers ---
// One pass over every cell, in array order: the reference evaluation. The
// flip-flops that capture queue their outputs, written when the pass ends
// (also when it fails), so each reads the values from before any flip-flop
// of the pass wrote. A cell whose net id lies beyond the store throws the
// InternalFailure "index out of bounds: ..." when the pass reaches it.
void eval_cells(Design& d);
// One activity-driven pass: the same effect as eval_cells, visiting only the
// dirty cells (in array order; a cell woken behind the pass's position waits
// for the next pass).
void eval_cells_scheduled(Design& d);
// settle: passes of d.pass_kind until one changes no net. A design still
// changing after 4 * cells + 1000 passes fails with DesignError::NotSettled
// (and stays usable); the hook is polled every ~65536 cell evaluations and
// from inside wide cells (about every million bits or limb operations). In
// the exact passes an interrupt inside a cell stops the pass there, as a
// failing cell does; the time-parallel settle drops its window.
Result<void> settle(Design& d, const CancelHook& hook = {});
Result<void> eval_clocked(Design& d, std::optional<std::uint32_t> cycles, const CancelHook& hook = {});
Result<void> eval_reset_clocked(Design& d, std::optional<std::uint32_t> cycles, const CancelHook& hook = {});
void reset_design(Design& d);
std::expected<void, std::variant<BitError, DesignError>> stick_signal(Design& d, std::uint64_t net, std::uint8_t val);
Result<void> unstick_signal(Design& d, std::uint64_t net);

// Writes bits[i] onto ids[i] through set_net for i < min(sizes).
void write_net_bits(Design& d, std::span<const std::uint64_t> ids, std::span<const std::uint8_t> bits);
// out := the values of the nets ids, in order (its capacity is reused).
void read_net_bits(const Design& d, std::span<const std::uint64_t> ids, std::vector<std::uint8_t>& out);
// The next pass evaluates every cell, as after a reset: for a design whose
// run stopped at an unknown point (its thread vanished in a fork).
void forget_activity(Design& d);

// --- Look-ups and toggle grouping ---
const NetIds* net_ids_of(const Design& d, std::string_view name);
Result<Shape> port_shape(const Design& d, std::string_view name);
Result<void> set_port_shape(Design& d, std::string_view name, Shape shape);
Result<bool> port_is_output(const Design& d, std::string_view name);
Result<std::pair<std::vector<std::uint8_t>, Shape>> read_port(const Design& d, std::string_view name);

enum class ToggleCategory : std::uint8_t { Rising = 0, Falling = 1, Total = 2 };
using GroupedToggles = std::unordered_map<ScopePath, std::unordered_map<std::string, std::uint64_t>, ScopePathHash>;
GroupedToggles group_toggles(const Design& d, ToggleCategory category);

}  // namespace kelmora
