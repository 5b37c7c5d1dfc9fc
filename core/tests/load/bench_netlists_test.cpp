// The shared benchmark netlists (Yosys output in the word, gate and ASAP7
// styles, with their torder files) replayed on the Icarus traces made from
// them, in all three pass kinds at once: the outputs must match the trace
// from line 2 on, and the three designs must agree in every net value,
// counter, stuck flag, state byte and pass count after every operation.
// Forcing and releasing internal nets in the middle of the replay puts
// stuck nets inside real cones. Skipped where ../shared is not beside the
// checkout. KELMORA_BENCH_LINES sets how many trace lines (all: 0).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kelmora/load/load_design.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

const fs::path kDesigns = fs::path(KELMORA_SOURCE_DIR) / ".." / "shared" / "bench" / "designs";

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Port {
    std::string name;
    std::uint64_t width;
};

struct Trace {
    std::vector<Port> inputs, outputs;
    std::vector<std::vector<std::string>> rows;  // per line: the hex fields after the cycle number, '|' dropped
};

Trace read_trace(const fs::path& p) {
    Trace t;
    std::ifstream in(p);
    std::string line;
    int header = 0;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string w;
        if (line.rfind('#', 0) == 0) {
            if (++header != 2) continue;
            s >> w >> w;  // "#", "cycle"
            bool out = false;
            while (s >> w) {
                if (w == "|") {
                    out = true;
                    continue;
                }
                const auto br = w.find('[');
                (out ? t.outputs : t.inputs).push_back({w.substr(0, br), std::stoull(w.substr(br + 1))});
            }
            continue;
        }
        if (line.find('|') == std::string::npos) continue;  // the closing checksum line
        std::vector<std::string> row;
        s >> w;  // the cycle
        while (s >> w)
            if (w != "|") row.push_back(w);
        if (!row.empty()) t.rows.push_back(row);
    }
    return t;
}

// Bit j of a hex text (least significant first); 'x' gives -1.
int hex_bit(const std::string& hex, std::uint64_t j) {
    if (j / 4 >= hex.size()) return 0;
    const char c = hex[hex.size() - 1 - j / 4];
    if (c == 'x' || c == 'X') return -1;
    const int v = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    return (v >> (j % 4)) & 1;
}

std::string difference(const Design& a, const Design& b) {
    if (a.signals.values != b.signals.values) return "values";
    if (a.signals.stuck != b.signals.stuck) return "stuck flags";
    if (a.signals.rising != b.signals.rising) return "rising counters";
    if (a.signals.falling != b.signals.falling) return "falling counters";
    if (a.passes != b.passes) return "passes " + std::to_string(a.passes) + " vs " + std::to_string(b.passes);
    for (std::size_t i = 0; i < a.sim_cells.cells.size(); ++i)
        for (int k = 0; k < 2; ++k)
            if (a.sim_cells.cells[i].state[k] != b.sim_cells.cells[i].state[k])
                return "state of cell " + std::to_string(i);
    return "";
}

std::vector<fs::path> netlists() {
    std::vector<fs::path> out;
    if (!fs::is_directory(kDesigns)) return out;
    for (const auto& dir : fs::directory_iterator(kDesigns))
        for (const auto& f : fs::directory_iterator(dir.path()))
            if (f.path().extension() == ".json") out.push_back(f.path());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(BenchNetlists, ThreePassKindsReplayTheIcarusTraces) {
    const std::vector<fs::path> files = netlists();
    if (files.empty()) GTEST_SKIP() << "no " << kDesigns;
    const char* env = std::getenv("KELMORA_BENCH_LINES");
    const std::uint64_t max_lines = env && *env ? std::strtoull(env, nullptr, 10) : 24;
    int replayed = 0;
    for (const fs::path& json : files) {
        // mac32.gate.json: variant "gate", order mac32.gate.torder, trace trace.gate.txt
        const std::string stem = json.stem().string();
        const std::string variant = stem.substr(stem.find('.') + 1);
        const fs::path trace_file = json.parent_path() / ("trace." + variant + ".txt");
        const fs::path order_file = json.parent_path() / (stem + ".torder");
        if (!fs::exists(trace_file) || !fs::exists(order_file)) continue;
        SCOPED_TRACE(stem);
        const Trace tr = read_trace(trace_file);
        ASSERT_FALSE(tr.rows.empty());

        std::array<Design, 3> d;
        const PassKind kinds[3] = {PassKind::Reference, PassKind::Scheduled, PassKind::Waves};
        for (int k = 0; k < 3; ++k) {
            auto r = load_design(slurp(json), slurp(order_file));
            ASSERT_TRUE(r) << r.error().message();
            d[k] = std::move(*r);
            d[k].pass_kind = kinds[k];
            const NetIds* clk = net_ids_of(d[k], "clk");
            ASSERT_NE(clk, nullptr);
            d[k].clock_net = NetRef{(*clk)[0], 1};
        }
        auto check_same = [&](const std::string& where) {
            for (int k = 1; k < 3; ++k) {
                const std::string diff = difference(d[0], d[k]);
                ASSERT_EQ(diff, "") << where << ": pass kind " << k << " differs from the reference";
            }
        };
        std::mt19937_64 rng(std::hash<std::string>{}(stem));
        const std::uint64_t nets = d[0].signals.net_count;
        const std::uint64_t lines =
            max_lines == 0 ? tr.rows.size() : std::min<std::uint64_t>(max_lines, tr.rows.size());
        // The second half of the lines runs with a net forced and released
        // now and then; the trace is compared only before the first force.
        bool forced = false;
        for (std::uint64_t line = 0; line < lines; ++line) {
            const std::vector<std::string>& row = tr.rows[line];
            ASSERT_EQ(row.size(), tr.inputs.size() + tr.outputs.size());
            const std::string where = "line " + std::to_string(line);
            for (Design& des : d)
                for (std::size_t p = 0; p < tr.inputs.size(); ++p) {
                    const NetIds* ids = net_ids_of(des, tr.inputs[p].name);
                    ASSERT_NE(ids, nullptr) << tr.inputs[p].name;
                    std::vector<std::uint8_t> bits;
                    for (std::uint64_t j = 0; j < ids->size(); ++j) bits.push_back(hex_bit(row[p], j) == 1 ? 1 : 0);
                    write_net_bits(des, *ids, bits);
                }
            if (line >= lines / 2 && rng() % 3 == 0) {
                const std::uint64_t net = 2 + rng() % (nets - 2);
                const auto v = static_cast<std::uint8_t>(rng() & 1);
                for (Design& des : d) ASSERT_TRUE(stick_signal(des, net, v).has_value());
                forced = true;
            }
            if (forced && rng() % 4 == 0) {
                const std::uint64_t net = 2 + rng() % (nets - 2);
                for (Design& des : d) ASSERT_TRUE(unstick_signal(des, net));
            }
            for (Design& des : d) ASSERT_TRUE(settle(des)) << where;
            check_same(where + " eval");
            if (!forced && line >= 2) {
                for (std::size_t p = 0; p < tr.outputs.size(); ++p) {
                    const NetIds* ids = net_ids_of(d[2], tr.outputs[p].name);
                    ASSERT_NE(ids, nullptr) << tr.outputs[p].name;
                    for (std::uint64_t j = 0; j < ids->size(); ++j) {
                        const int want = hex_bit(row[tr.inputs.size() + p], j);
                        if (want >= 0) {
                            ASSERT_EQ(d[2].signals.values[(*ids)[j]], want)
                                << where << " " << tr.outputs[p].name << "[" << j << "]";
                        }
                    }
                }
            }
            for (Design& des : d) ASSERT_TRUE(eval_clocked(des, 1u)) << where;
            check_same(where + " clocked");
        }
        ++replayed;
    }
    EXPECT_GE(replayed, 8);
}

}  // namespace
}  // namespace kelmora
