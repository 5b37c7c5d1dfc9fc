#include "worker_team.hpp"

#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "kelmora/threads_setting.hpp"
#include "wave_plan.hpp"

namespace kelmora::kernel {

namespace {

// Spins this many times before sleeping on the atomic: the gaps between
// the levels of a sweep are microseconds, those between settles may be
// long, and on a loaded machine a spinning worker only delays the others.
constexpr int kSpins = 4000;

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

WorkerTeam::WorkerTeam(unsigned workers) : workers_(workers < 1 ? 1 : workers), owner_(static_cast<int>(getpid())) {
    threads_.reserve(workers_ - 1);
    // Workers start from generation 0, whenever their thread gets going. A
    // thread the system refuses (no memory for its stack, a thread limit)
    // leaves a smaller team; they read the size only once given work.
    try {
        for (unsigned k = 1; k < workers_; ++k) threads_.emplace_back([this, k] { loop(k); });
    } catch (const std::system_error&) {
    }
    workers_ = static_cast<unsigned>(threads_.size()) + 1;
}

bool WorkerTeam::forked() const { return owner_ != static_cast<int>(getpid()); }

WorkerTeam::~WorkerTeam() {
    stop_.store(true, std::memory_order_release);
    generation_.fetch_add(1, std::memory_order_acq_rel);
    generation_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void WorkerTeam::wait_all(std::atomic<std::uint32_t>& count, std::uint32_t target) {
    for (int spin = 0; count.load(std::memory_order_acquire) != target; ++spin) {
        if (spin < kSpins) {
            relax();
        } else {
            if (forked()) return;
            const std::uint32_t seen = count.load(std::memory_order_acquire);
            if (seen != target) count.wait(seen, std::memory_order_acquire);
        }
    }
}

void WorkerTeam::run(void (*job)(void*, unsigned), void* ctx) {
    job_ = job;
    ctx_ = ctx;
    done_.store(0, std::memory_order_relaxed);
    generation_.fetch_add(1, std::memory_order_acq_rel);
    generation_.notify_all();
    job(ctx, 0);
    wait_all(done_, workers_ - 1);
}

void WorkerTeam::barrier() {
    const std::uint32_t round = round_.load(std::memory_order_acquire);
    if (arrived_.fetch_add(1, std::memory_order_acq_rel) + 1 == workers_) {
        arrived_.store(0, std::memory_order_relaxed);
        round_.fetch_add(1, std::memory_order_acq_rel);
        round_.notify_all();
        return;
    }
    for (int spin = 0; round_.load(std::memory_order_acquire) == round; ++spin) {
        if (spin < kSpins) {
            relax();
        } else {
            if (forked()) return;
            round_.wait(round, std::memory_order_acquire);
        }
    }
}

void WorkerTeam::loop(unsigned worker) {
    std::uint64_t seen = 0;
    for (;;) {
        for (int spin = 0; generation_.load(std::memory_order_acquire) == seen; ++spin) {
            if (spin < kSpins)
                relax();
            else
                generation_.wait(seen, std::memory_order_acquire);
        }
        seen = generation_.load(std::memory_order_acquire);
        if (stop_.load(std::memory_order_acquire)) return;
        job_(ctx_, worker);
        if (done_.fetch_add(1, std::memory_order_acq_rel) + 1 == workers_ - 1) done_.notify_all();
    }
}

TeamSlot::TeamSlot() = default;
TeamSlot::~TeamSlot() { reset(nullptr); }
TeamSlot::TeamSlot(const TeamSlot&) {}
TeamSlot& TeamSlot::operator=(const TeamSlot&) {
    reset(nullptr);
    return *this;
}
TeamSlot::TeamSlot(TeamSlot&&) noexcept = default;
TeamSlot& TeamSlot::operator=(TeamSlot&& other) noexcept {
    if (this != &other) {
        reset(nullptr);
        team = std::move(other.team);
    }
    return *this;
}
// A team made before a fork has no threads in the child: it is left
// behind there (its threads cannot be joined), and a new one is made.
void TeamSlot::reset(WorkerTeam* t) {
    if (team && team->owner() != static_cast<int>(getpid())) (void)team.release();
    team.reset(t);
}

WorkerTeam* TeamSlot::get_or_make(unsigned workers) {
    if (!team || team->owner() != static_cast<int>(getpid())) reset(new WorkerTeam(workers));
    return team.get();
}

namespace {

// A cgroup's CPU quota in whole cores (rounded up), or 0 for none: v2's
// "cpu.max" holds "quota period" or "max period", v1 has two files.
unsigned quota_cores() {
    auto read = [](const char* path, long long& a, long long& b, bool two) {
        std::FILE* f = std::fopen(path, "r");
        if (f == nullptr) return false;
        char text[64] = {};
        const bool ok = std::fgets(text, sizeof text, f) != nullptr;
        std::fclose(f);
        if (!ok) return false;
        if (std::strncmp(text, "max", 3) == 0) {
            a = -1;
            return true;
        }
        return std::sscanf(text, two ? "%lld %lld" : "%lld", &a, &b) == (two ? 2 : 1);
    };
    long long quota = 0, period = 0;
    if (!read("/sys/fs/cgroup/cpu.max", quota, period, true)) {
        long long unused = 0;
        if (!read("/sys/fs/cgroup/cpu/cpu.cfs_quota_us", quota, unused, false) ||
            !read("/sys/fs/cgroup/cpu/cpu.cfs_period_us", period, unused, false))
            return 0;
    }
    if (quota <= 0 || period <= 0) return 0;
    return static_cast<unsigned>((quota + period - 1) / period);
}

}  // namespace

unsigned usable_cores() {
    unsigned n = 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) n = static_cast<unsigned>(CPU_COUNT(&set));
    if (n == 0) n = std::thread::hardware_concurrency();
    if (const unsigned q = quota_cores(); q != 0 && q < n) n = q;
    return n == 0 ? 1 : n;
}

unsigned default_workers() {
    const unsigned cores = usable_cores();
    if (const char* v = threads_setting(); v != nullptr && *v != '\0') {
        // strtoul would take "-3" as a huge count: digits only.
        if (*v < '0' || *v > '9') return 1;
        char* end = nullptr;
        const unsigned long n = std::strtoul(v, &end, 10);
        if (*end != '\0' || n < 1) return 1;
        return static_cast<unsigned>(n > cores ? cores : n);
    }
    return cores < kDefaultWorkers ? cores : kDefaultWorkers;
}

}  // namespace kelmora::kernel
