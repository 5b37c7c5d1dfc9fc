// A design's own worker threads for splitting one settle's sweeps: the
// calling thread is worker 0, the others wait for work. Each design has its
// own team (nothing is shared between designs, so designs running in
// several threads at once do not contend), made on the first settle that
// uses it and joined when the design goes. Workers never touch Python.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace kelmora::kernel {

class WorkerTeam {
public:
    explicit WorkerTeam(unsigned workers);
    ~WorkerTeam();
    WorkerTeam(const WorkerTeam&) = delete;
    WorkerTeam& operator=(const WorkerTeam&) = delete;

    unsigned size() const { return workers_; }
    // The process that started the threads: a forked child has none of them.
    int owner() const { return owner_; }
    // This process is a fork's child of the owner.
    bool forked() const;

    // Runs job(ctx, k) on workers k = 0..size()-1 and returns when all have
    // finished; the caller runs worker 0. The job must not throw. In a
    // fork's child (a signal handler run by a poll of worker 0 forked) it
    // returns without the others: forked() tells that the job is unfinished.
    void run(void (*job)(void* ctx, unsigned worker), void* ctx);

    // Waits until every worker of the running job has arrived (a barrier
    // between the levels of a sweep); in a fork's child it does not wait.
    void barrier();

private:
    void loop(unsigned worker);
    void wait_all(std::atomic<std::uint32_t>& count, std::uint32_t target);

    unsigned workers_;
    int owner_;
    std::vector<std::thread> threads_;
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<bool> stop_{false};
    void (*job_)(void*, unsigned) = nullptr;
    void* ctx_ = nullptr;
    std::atomic<std::uint32_t> done_{0};
    // Barrier: arrivals and the round they complete.
    std::atomic<std::uint32_t> arrived_{0};
    std::atomic<std::uint32_t> round_{0};
};

// Cores this process may run on: its affinity mask, capped by a cgroup CPU
// quota.
unsigned usable_cores();

// Workers for large designs: KELMORA_THREADS, else kDefaultWorkers; never
// more than usable_cores(). On a quiet machine four workers ran the 200k-cell
// grid fastest (eight lost to the barriers); on a loaded one the team loses
// to one thread, which the settle measures as it runs and then keeps
// (bench/kernel, bench/peers/compare_builds.py).
inline constexpr unsigned kDefaultWorkers = 4;
unsigned default_workers();

}  // namespace kelmora::kernel
