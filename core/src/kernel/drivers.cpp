// Settling, the clocked drivers, reset and forcing.
#include <algorithm>
#include <cstdint>
#include <string>

#include "kelmora/kernel/design.hpp"
#include "kernel_prepare.hpp"
#include "kernel_state.hpp"
#include "wave_settle.hpp"
#include "work_pacer.hpp"

namespace kelmora {

namespace {

using kernel::kPollInterval;

// One settle or clocked run: carries the poll budget across the settles of
// many cycles, so even passes over tiny designs reach the hook; wide cells
// poll it through the pacer.
class Runner {
public:
    Runner(Design& d, const CancelHook& hook) : d_(d), hook_(hook), pacer_(hook) {}

    // An interrupt inside a wide cell stops its pass there, as a failing
    // cell does: the cells before it and the flip-flop captures queued so
    // far stay, the cell itself and those after it are evaluated again by
    // the next settle.
    Result<void> settle() {
        try {
            return settle_passes();
        } catch (const kernel::Interrupted&) {
            return std::unexpected(DesignError::simple(DesignError::Kind::Interrupted));
        }
    }

    Result<void> clocked(std::optional<std::uint32_t> cycles) {
        if (!d_.clock_net) return std::unexpected(DesignError::simple(DesignError::Kind::MissingClock));
        const std::uint32_t n = cycles.value_or(1);
        const NetRef clk = *d_.clock_net;
        const auto active = static_cast<std::uint8_t>(clk.level != 0 ? 1 : 0);
        for (std::uint32_t i = 0; i < n; ++i) {
            if (auto r = settle(); !r) return r;
            drive_net(d_.signals, clk.id, active);
            if (auto r = settle(); !r) return r;
            drive_net(d_.signals, clk.id, static_cast<std::uint8_t>(active ^ 1u));
            if (auto r = settle(); !r) return r;
        }
        return {};
    }

private:
    Design& d_;
    const CancelHook& hook_;
    kernel::WorkPacer pacer_;
    std::uint64_t since_poll_ = 0;

    Result<void> settle_passes() {
        const std::uint64_t cells = d_.sim_cells.cells.size();
        // A settling design changes nets in far fewer passes; beyond this
        // the design oscillates, and reporting beats hanging.
        const std::uint64_t limit = 4 * cells + 1000;
        const bool reference = d_.pass_kind == PassKind::Reference;
        std::uint64_t pass = 1;
        kernel::ensure_prepared(d_);
        if (kernel::waves_apply(d_)) {
            const kernel::WaveOutcome o = kernel::wave_settle(d_, limit, hook_, since_poll_);
            switch (o.end) {
                case kernel::WaveEnd::Settled: return {};
                case kernel::WaveEnd::NotSettled:
                    return std::unexpected(DesignError{DesignError::Kind::NotSettled, {}, o.passes, {}});
                case kernel::WaveEnd::Interrupted:
                    return std::unexpected(DesignError::simple(DesignError::Kind::Interrupted));
                case kernel::WaveEnd::Exact: pass = o.passes + 1; break;
            }
        }
        for (;; ++pass) {
            d_.signals.changed = 0;
            const std::uint64_t before = d_.evaluations;
            if (reference)
                eval_cells(d_);
            else
                eval_cells_scheduled(d_);
            // A pass that evaluates nothing still counts, so idle runs poll too.
            since_poll_ += d_.evaluations - before + 1;
            if (since_poll_ >= kPollInterval) {
                since_poll_ = 0;
                if (hook_.cancelled()) return std::unexpected(DesignError::simple(DesignError::Kind::Interrupted));
            }
            if (!d_.signals.changed) return {};
            if (pass >= limit) return std::unexpected(DesignError{DesignError::Kind::NotSettled, {}, pass, {}});
        }
    }
};

}  // namespace

Result<void> settle(Design& d, const CancelHook& hook) { return Runner(d, hook).settle(); }

Result<void> eval_clocked(Design& d, std::optional<std::uint32_t> cycles, const CancelHook& hook) {
    return Runner(d, hook).clocked(cycles);
}

Result<void> eval_reset_clocked(Design& d, std::optional<std::uint32_t> cycles, const CancelHook& hook) {
    if (!d.reset_net) return std::unexpected(DesignError::simple(DesignError::Kind::MissingReset));
    const NetRef rst = *d.reset_net;
    const auto active = static_cast<std::uint8_t>(rst.level != 0 ? 1 : 0);
    set_net(d.signals, rst.id, active);
    Runner run(d, hook);
    if (auto r = run.clocked(cycles); !r) return r;  // the reset stays asserted
    drive_net(d.signals, rst.id, static_cast<std::uint8_t>(active ^ 1u));
    return run.settle();
}

// Every control inactive, so the first evaluation after reset sees no edge.
void reset_design(Design& d) {
    for (SimCell& c : d.sim_cells.cells) {
        if (c.tag >= tag::kCount) continue;
        const std::uint8_t controls = cell_kind(c.tag).controls;
        for (std::size_t k = 0; k < controls; ++k) {
            const std::uint8_t p = kControlPolarity[c.tag][k];
            c.state[k] = p == kNoPolarity ? 0 : static_cast<std::uint8_t>(c.pol[p] ^ 1u);
        }
    }
    reset_signals(d.signals);
}

std::expected<void, std::variant<BitError, DesignError>> stick_signal(Design& d, std::uint64_t net, std::uint8_t val) {
    if (val > 1) return std::unexpected(BitError{BitError::Kind::Int, std::to_string(val)});
    if (net >= d.signals.net_count) return std::unexpected(DesignError::net(net));
    stick_net(d.signals, net, val);
    return {};
}

Result<void> unstick_signal(Design& d, std::uint64_t net) {
    if (net >= d.signals.net_count) return std::unexpected(DesignError::net(net));
    unstick_net(d.signals, net);
    return {};
}

void write_net_bits(Design& d, std::span<const std::uint64_t> ids, std::span<const std::uint8_t> bits) {
    const std::size_t n = std::min(ids.size(), bits.size());
    for (std::size_t i = 0; i < n; ++i) set_net(d.signals, ids[i], bits[i]);
}

void read_net_bits(const Design& d, std::span<const std::uint64_t> ids, std::vector<std::uint8_t>& out) {
    out.resize(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) out[i] = get_net(d.signals, ids[i]);
}

void forget_activity(Design& d) {
    d.signals.all_touched = 1;
    if (d.state) {
        d.state->schedule.stale = true;
        d.state->waves.stale = true;
    }
}

}  // namespace kelmora
