// A design's worker team where the system gets in the way: threads it
// refuses to start, and a fork from worker 0 in the middle of a run (a
// signal handler that a poll runs may fork), whose child has no workers.
#include "../../src/kernel/worker_team.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../../src/kernel/kernel_state.hpp"
#include "kelmora/threads_setting.hpp"
#include "kernel/kernel_fixture.hpp"

namespace kelmora::test {
namespace {

using kernel::WorkerTeam;

std::uint64_t vm_size() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return 0;
    char line[256];
    std::uint64_t kib = 0;
    while (std::fgets(line, sizeof line, f) != nullptr)
        if (std::strncmp(line, "VmSize:", 7) == 0) kib = std::strtoull(line + 7, nullptr, 10);
    std::fclose(f);
    return kib << 10;
}

TEST(WorkerTeam, ThreadsTheSystemRefusesLeaveASmallerTeam) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator needs address space";
#else
    pthread_attr_t attr;
    std::size_t stack = 0;
    ASSERT_EQ(pthread_getattr_default_np(&attr), 0);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    EXPECT_TRUE(in_child(30, [stack] {
        // Room for about one more thread stack: the second thread fails.
        const rlim_t room = vm_size() + stack + stack / 2;
        const rlimit lim{room, room};
        if (setrlimit(RLIMIT_AS, &lim) != 0) return false;
        WorkerTeam team(8);
        if (team.size() < 1 || team.size() >= 8) return false;
        std::atomic<unsigned> ran{0};
        struct Ctx {
            WorkerTeam* team;
            std::atomic<unsigned>* ran;
        } ctx{&team, &ran};
        for (int round = 0; round < 3; ++round)
            team.run(
                [](void* c, unsigned) {
                    auto& x = *static_cast<Ctx*>(c);
                    x.ran->fetch_add(1);
                    x.team->barrier();
                },
                &ctx);
        return ran.load() == 3 * team.size();
    }));
#endif
}

// The Python module reads KELMORA_THREADS with its own lock held (getenv
// races a Python thread setting os.environ) and hands the value in.
TEST(WorkerTeam, TheCallersSettingStandsInForTheEnvironment) {
    setenv("KELMORA_THREADS", "4", 1);
    const unsigned from_env = kernel::default_workers();
    {
        const ThreadsSetting one = "1";
        const ScopedThreadsSetting scoped(one);
        EXPECT_EQ(kernel::default_workers(), 1u);
        unsetenv("KELMORA_THREADS");
        const ThreadsSetting four = "4";
        const ScopedThreadsSetting inner(four);
        EXPECT_EQ(kernel::default_workers(), from_env);
    }
    EXPECT_EQ(kernel::default_workers(),
              std::min(kernel::usable_cores(), kernel::kDefaultWorkers));  // the environment again: unset
}

// A settle whose poll forks while the threaded sweep runs: the child ends
// that settle by the exact passes, with the reference's values.
TEST(WorkerTeam, ASettleForkedByItsPollFinishesInTheChild) {
    if (kernel::usable_cores() < 2) GTEST_SKIP() << "one processor: no worker threads";
    constexpr std::uint64_t kWidth = 4096, kLayers = 20;
    Cells cells;
    for (std::uint64_t l = 0; l < kLayers; ++l)
        for (std::uint64_t i = 0; i < kWidth; ++i) cells.gate(tag::NOT, {2 + l * kWidth + i, 2 + (l + 1) * kWidth + i});
    const std::uint64_t nets = 2 + (kLayers + 1) * kWidth;
    setenv("KELMORA_THREADS", "4", 1);
    Design four = make_design(cells, nets);
    unsetenv("KELMORA_THREADS");
    ASSERT_TRUE(four.state->waves.parallel);
    Design ref = make_design(cells, nets);
    ref.pass_kind = PassKind::Reference;
    ASSERT_TRUE(settle(four));  // the team is made, and has measured itself
    ASSERT_TRUE(settle(ref));
    Ids inputs;
    std::vector<std::uint8_t> ones(kWidth, 1);
    for (std::uint64_t i = 0; i < kWidth; ++i) inputs.push_back(2 + i);
    write_net_bits(four, inputs, ones);
    write_net_bits(ref, inputs, ones);
    ASSERT_TRUE(settle(ref));

    struct Forker {
        pid_t child = -1;
        static bool poll(void* self) {
            auto* f = static_cast<Forker*>(self);
            if (f->child < 0) {
                f->child = fork();
                if (f->child == 0) alarm(30);
            }
            return false;
        }
    } forker;
    four.state->waves.sweep_ns[1] = 1;  // the team's turn for the first window
    four.state->waves.sweep_ns[0] = 1000;
    const bool settled = static_cast<bool>(settle(four, CancelHook{&Forker::poll, &forker}));
    if (forker.child == 0) _exit(settled && four.signals.values == ref.signals.values ? 0 : 1);
    ASSERT_GT(forker.child, 0) << "the poll was not reached";
    EXPECT_TRUE(settled);
    EXPECT_EQ(four.signals.values, ref.signals.values);
    int status = 0;
    ASSERT_EQ(waitpid(forker.child, &status, 0), forker.child);
    ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace kelmora::test
