// Clocked throughput of the kernel on real netlists: the reference pass
// against the activity-driven one, on the same design, inputs and cycles.
//
//   kernel_bench [--cycles N] [--seconds S] [--hold] [--sched-only] [--waves] [--cpu] design.json [design.torder] ...
//
// The torder file defaults to the JSON path with ".json" replaced. The clock
// is the named net "clk" (active 1); "rst" or "arst", when present, is held
// active for the first cycle. Unless --hold is given, every other input port
// gets fresh random bits before each cycle. Both runs must end in the same
// net values, counters, flip-flop states and pass counts, or the benchmark
// fails. --waves measures the time-parallel settle in place of the
// activity-driven pass (the same columns). The cycle count fits the reference run into --seconds (at most
// --cycles). Columns: cycles per second, and passes and cell evaluations
// per settle (three settles per cycle). --cpu times with the process's CPU
// clock instead of the wall clock: on a loaded machine the time spent
// waiting for a core drops out (worker threads' time adds up).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "kelmora/kernel/design.hpp"
#include "kelmora/load/load_design.hpp"

using namespace kelmora;

namespace {

struct Options {
    std::uint64_t max_cycles = 100000;
    double seconds = 2.0;  // budget of the reference run, which sets the cycle count
    bool hold = false;
    bool sched_only = false;  // for profiling: no reference run, no comparison
    PassKind kind = PassKind::Scheduled;
    std::vector<std::pair<std::string, std::string>> designs;
};

std::optional<std::string> slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(f), {});
}

struct Loaded {
    Design design;
    std::vector<NetIds> inputs;  // input ports other than clock and reset
};

std::optional<Loaded> load(const std::string& json_path, const std::string& torder_path) {
    auto bytes = slurp(json_path);
    auto order_text = slurp(torder_path);
    if (!bytes || !order_text) {
        std::fprintf(stderr, "cannot read %s or %s\n", json_path.c_str(), torder_path.c_str());
        return std::nullopt;
    }
    auto design = load_design(std::move(*bytes), std::move(*order_text));
    if (!design) {
        std::fprintf(stderr, "%s: %s\n", json_path.c_str(), design.error().message().c_str());
        return std::nullopt;
    }
    Loaded out{std::move(*design), {}};
    Design& d = out.design;
    std::vector<std::string> input_names;
    for (const auto& [name, port] : d.flat.top().ports)
        if (port.direction == PortDirection::Input) input_names.push_back(name);
    for (const std::string& name : input_names) {
        const NetIds* ids = net_ids_of(d, name);
        if (ids == nullptr) continue;
        if (name == "clk" && ids->size() == 1) {
            d.clock_net = NetRef{(*ids)[0], 1};
        } else if ((name == "rst" || name == "arst") && ids->size() == 1) {
            d.reset_net = NetRef{(*ids)[0], 1};
        } else {
            out.inputs.push_back(*ids);
        }
    }
    if (!d.clock_net) {
        std::fprintf(stderr, "%s: no net \"clk\"\n", json_path.c_str());
        return std::nullopt;
    }
    return out;
}

struct Run {
    std::string failure;
    double seconds = 0;
    std::uint64_t passes = 0;
    std::uint64_t evaluations = 0;
};

bool cpu_clock = false;

double now_s() {
    if (cpu_clock) {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::uint64_t xorshift(std::uint64_t& s) {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
}

// One cycle under reset, then `cycles` cycles; only the latter are timed.
// An internal failure (a divisor of zero, say) ends the run with its text.
bool run_cycles(Design& d, const std::vector<NetIds>& inputs, std::uint64_t cycles, bool hold, Run& out);

bool run(Design& d, const std::vector<NetIds>& inputs, std::uint64_t cycles, bool hold, Run& out) {
    try {
        return run_cycles(d, inputs, cycles, hold, out);
    } catch (const InternalFailure& e) {
        out.failure = e.text();
        return false;
    }
}

bool run_cycles(Design& d, const std::vector<NetIds>& inputs, std::uint64_t cycles, bool hold, Run& out) {
    std::uint64_t seed = 0x9E3779B97F4A7C15ull;
    std::vector<std::uint8_t> bits;
    auto drive_inputs = [&] {
        for (const NetIds& ids : inputs) {
            bits.resize(ids.size());
            for (auto& b : bits) b = static_cast<std::uint8_t>(xorshift(seed) >> 63);
            write_net_bits(d, ids, bits);
        }
    };
    drive_inputs();
    if (d.reset_net) {
        if (!eval_reset_clocked(d, 1u)) return false;
    } else if (!eval_clocked(d, 1u)) {
        return false;
    }
    const std::uint64_t passes0 = d.passes, evals0 = d.evaluations;
    const double t0 = now_s();
    for (std::uint64_t c = 0; c < cycles; ++c) {
        if (!hold) drive_inputs();
        if (auto r = eval_clocked(d, 1u); !r) {
            std::fprintf(stderr, "cycle %llu: %s\n", static_cast<unsigned long long>(c), r.error().message().c_str());
            return false;
        }
    }
    out.seconds = now_s() - t0;
    out.passes = d.passes - passes0;
    out.evaluations = d.evaluations - evals0;
    return true;
}

bool same_state(const Design& a, const Design& b) {
    if (a.signals.values != b.signals.values || a.signals.rising != b.signals.rising ||
        a.signals.falling != b.signals.falling || a.passes != b.passes)
        return false;
    for (std::size_t i = 0; i < a.sim_cells.cells.size(); ++i)
        if (a.sim_cells.cells[i].state[0] != b.sim_cells.cells[i].state[0] ||
            a.sim_cells.cells[i].state[1] != b.sim_cells.cells[i].state[1])
            return false;
    return true;
}

std::string base_name(const std::string& path) {
    const auto slash = path.find_last_of('/');
    std::string s = slash == std::string::npos ? path : path.substr(slash + 1);
    if (s.size() > 5 && s.compare(s.size() - 5, 5, ".json") == 0) s.resize(s.size() - 5);
    return s;
}

bool parse(int argc, char** argv, Options& o) {
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--cycles" && i + 1 < argc) {
            o.max_cycles = std::strtoull(argv[++i], nullptr, 10);
        } else if (a == "--seconds" && i + 1 < argc) {
            o.seconds = std::strtod(argv[++i], nullptr);
        } else if (a == "--hold") {
            o.hold = true;
        } else if (a == "--sched-only") {
            o.sched_only = true;
        } else if (a == "--cpu") {
            cpu_clock = true;
        } else if (a == "--waves") {
            o.kind = PassKind::Waves;
        } else if (a.rfind("--", 0) == 0) {
            return false;
        } else {
            paths.push_back(a);
        }
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string& p = paths[i];
        if (p.size() < 5 || p.compare(p.size() - 5, 5, ".json") != 0) return false;
        std::string torder = p.substr(0, p.size() - 5) + ".torder";
        if (i + 1 < paths.size() && paths[i + 1].size() > 7 &&
            paths[i + 1].compare(paths[i + 1].size() - 7, 7, ".torder") == 0)
            torder = paths[++i];
        o.designs.emplace_back(p, torder);
    }
    return !o.designs.empty();
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: %s [--cycles N] [--seconds S] [--hold] [--sched-only] [--waves] [--cpu] design.json "
                     "[design.torder] ...\n",
                     argv[0]);
        return 2;
    }
    if (!o.sched_only)
        std::printf("%-22s %7s %8s | %12s %9s %11s | %12s %9s %11s | %8s\n", "design", "cells", "cycles", "ref cyc/s",
                    "pass/stl", "eval/stl", o.kind == PassKind::Waves ? "waves cyc/s" : "sched cyc/s", "pass/stl",
                    "eval/stl", "speedup");
    int status = 0;
    for (const auto& [json, torder] : o.designs) {
        auto ref = load(json, torder);
        auto sched = load(json, torder);
        if (!ref || !sched) {
            status = 1;
            continue;
        }
        ref->design.pass_kind = PassKind::Reference;
        sched->design.pass_kind = o.kind;
        // Calibrate the cycle count on a throwaway copy of the reference run.
        std::uint64_t cycles = o.max_cycles;
        {
            auto probe = load(json, torder);
            probe->design.pass_kind = PassKind::Reference;
            Run r;
            const std::uint64_t n = 5;
            if (!run(probe->design, probe->inputs, n, o.hold, r)) {
                // Both kinds of pass must fail alike.
                Run s;
                const bool ok = !run(sched->design, sched->inputs, n, o.hold, s) && s.failure == r.failure &&
                                same_state(probe->design, sched->design);
                std::printf("%-22s %7zu   fails: %s%s\n", base_name(json).c_str(), sched->design.sim_cells.cells.size(),
                            r.failure.empty() ? "(no internal failure)" : r.failure.c_str(), ok ? "" : "  MISMATCH");
                if (!ok) status = 1;
                continue;
            }
            const double per_cycle = r.seconds / static_cast<double>(n);
            if (per_cycle > 0) {
                const double fit = o.seconds / per_cycle;
                if (fit < static_cast<double>(cycles)) cycles = fit < 10 ? 10 : static_cast<std::uint64_t>(fit);
            }
        }
        Run rr, rs;
        if (o.sched_only) {
            if (!run(sched->design, sched->inputs, cycles, o.hold, rs)) return 1;
            std::printf("%-22s %8llu cycles, %.1f cycles/s\n", base_name(json).c_str(),
                        static_cast<unsigned long long>(cycles), static_cast<double>(cycles) / rs.seconds);
            continue;
        }
        if (!run(ref->design, ref->inputs, cycles, o.hold, rr) ||
            !run(sched->design, sched->inputs, cycles, o.hold, rs)) {
            status = 1;
            continue;
        }
        const bool same = same_state(ref->design, sched->design);
        const double settles = 3.0 * static_cast<double>(cycles);
        const double cyc = static_cast<double>(cycles);
        std::printf("%-22s %7zu %8llu | %12.1f %9.2f %11.1f | %12.1f %9.2f %11.1f | %7.1fx%s\n",
                    base_name(json).c_str(), ref->design.sim_cells.cells.size(),
                    static_cast<unsigned long long>(cycles), cyc / rr.seconds, static_cast<double>(rr.passes) / settles,
                    static_cast<double>(rr.evaluations) / settles, cyc / rs.seconds,
                    static_cast<double>(rs.passes) / settles, static_cast<double>(rs.evaluations) / settles,
                    rr.seconds / rs.seconds, same ? "" : "  MISMATCH");
        if (const char* why = time_parallel_refusal(sched->design); o.kind == PassKind::Waves && why != nullptr)
            std::printf("%-22s   exact passes: %s\n", "", why);
        std::fflush(stdout);
        if (!same) status = 1;
    }
    return status;
}
