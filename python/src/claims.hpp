// What each thread holds (borrows, design locks) or waits for, listed so
// that the child of a fork() can drop what the threads it did not inherit
// held: only the forking thread lives on in the child, and without this its
// designs and PortConfig objects would stay borrowed or locked for ever.
//
// The list and every claim are guarded by the interpreter lock. A fork
// taken from Python holds that lock, so the list is whole in the child.
#pragma once

#include <cstdint>

namespace kelmora::py {

struct DesignLock;

// Per-thread record; its address names the thread (constant-initialised,
// so touching it never allocates).
struct ThreadRecord {
    DesignLock* waiting_for = nullptr;  // the design lock this thread waits for, if any
};
ThreadRecord* this_thread();

// One claim of one thread: linked in by link() and out by unlink() or
// destruction (interpreter lock held for each); in a fork's child, a claim
// of another thread is handed to `abandon` once and then unlinked. Moving
// one moves its place in the list.
class ClaimLink {
public:
    using Abandon = void (*)(void* ctx);
    ClaimLink() = default;
    ~ClaimLink() { unlink(); }
    ClaimLink(ClaimLink&& o) noexcept;
    ClaimLink(const ClaimLink&) = delete;
    ClaimLink& operator=(const ClaimLink&) = delete;
    ClaimLink& operator=(ClaimLink&&) = delete;

    void link(Abandon abandon, void* ctx);
    void unlink();

private:
    friend void recover_after_fork();
    Abandon abandon_ = nullptr;
    void* ctx_ = nullptr;
    const ThreadRecord* owner_ = nullptr;
    ClaimLink* prev_ = nullptr;
    ClaimLink* next_ = nullptr;
    bool linked_ = false;
};

// In a fork's child, on the first call: abandons the claims of the threads
// that did not come along and re-creates the waiting primitives. Every entry
// that takes or drops a claim calls it first; afterwards it costs a compare.
void recover_after_fork();

// Installs the fork handler; called once at module initialisation.
void install_fork_handler();

// Whether this is the thread that runs Python's signal handlers.
bool on_main_thread();

// Bumped in a fork's child; waiting primitives made before it are unusable.
std::uint64_t fork_generation();

}  // namespace kelmora::py
