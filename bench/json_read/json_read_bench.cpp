// Times read_netlist on one file: the best of several reads, alone and
// together with freeing the records (Python's timed json.load frees its
// result too), the records' counts, and the process's peak resident memory
// (file buffer included).
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "kelmora/netlist/json.hpp"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s NETLIST.json [RUNS]\n", argv[0]);
        return 2;
    }
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    std::string bytes;
    {
        std::ifstream in(argv[1], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot open %s\n", argv[1]);
            return 2;
        }
        // The whole file is read into memory once before any timing, so disk access is outside
        // every timed read and the same bytes are parsed on each run.
        in.seekg(0, std::ios::end);
        bytes.resize(static_cast<std::size_t>(in.tellg()));
        in.seekg(0);
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // Starting at 1e30 lets the first run's time replace it through std::min.
    double best = 1e30, best_with_free = 1e30;
    std::size_t cells = 0, nets = 0;
    for (int r = 0; r < runs; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        std::chrono::steady_clock::time_point t1;
        {
            auto netlist = kelmora::read_netlist(bytes);
            // t1 is taken before the error check and the counting loop, so neither is in the read
            // time; the counting does fall inside the time with freeing.
            t1 = std::chrono::steady_clock::now();
            if (!netlist) {
                std::fprintf(stderr, "%s\n", netlist.error().text().c_str());
                return 1;
            }
            // Counts are reset each run, so the printed counts come from the last run.
            cells = nets = 0;
            for (const auto& [name, module] : netlist->modules) {
                cells += module.cells.size();
                nets += module.netnames.size();
            }
        }
        const auto t2 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
        best_with_free = std::min(best_with_free, std::chrono::duration<double>(t2 - t0).count());
    }
    rusage ru{};
    // On Linux ru_maxrss is in kilobytes, which is why it is divided by 1024 below to print
    // megabytes.
    getrusage(RUSAGE_SELF, &ru);
    const double mb = 1024.0 * 1024.0;
    // read_mb_per_s is the file size over the best read time: a 200 MB file read in 0.5 s prints
    // 400.
    std::printf(
        "file_mb=%.1f cells=%zu netnames=%zu best_read_s=%.3f best_read_free_s=%.3f read_mb_per_s=%.0f "
        "peak_rss_mb=%.1f\n",
        static_cast<double>(bytes.size()) / mb, cells, nets, best, best_with_free,
        static_cast<double>(bytes.size()) / mb / best, static_cast<double>(ru.ru_maxrss) / 1024.0);
    return 0;
}
