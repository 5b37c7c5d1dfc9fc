// Taking and releasing a design's lock, waiting for it, and the borrow taken
// under it.
#include "design_lock.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kelmora::py {

struct LockWaiter {
    const ThreadRecord* thread;
    LockWaiter* next = nullptr;
    bool queued = false;
};

namespace {

// One wake-up for all waiters of all designs: a release bumps the count
// and wakes them, and each looks whether its design is free. Made anew in a
// fork's child (a vanished thread may have held the mutex); the old ones
// are left allocated.
std::mutex* g_wait_mutex = new std::mutex;
std::condition_variable* g_wait_cv = new std::condition_variable;
std::atomic<std::uint64_t> g_releases{0};

// A waiting main thread looks for signals this often.
constexpr std::chrono::milliseconds kWaitSlice{50};

void enqueue(DesignLock& lock, LockWaiter& w) {
    if (lock.tail != nullptr) {
        lock.tail->next = &w;
    } else {
        lock.head = &w;
    }
    lock.tail = &w;
    w.queued = true;
}

void dequeue(DesignLock& lock, LockWaiter& w) {
    if (!w.queued) return;
    LockWaiter* prev = nullptr;
    for (LockWaiter* it = lock.head; it != nullptr; prev = it, it = it->next) {
        if (it != &w) continue;
        (prev != nullptr ? prev->next : lock.head) = w.next;
        if (lock.tail == &w) lock.tail = prev;
        break;
    }
    w.next = nullptr;
    w.queued = false;
}

void wake_waiters() {
    {
        std::lock_guard<std::mutex> g(*g_wait_mutex);
        g_releases.fetch_add(1, std::memory_order_relaxed);
    }
    g_wait_cv->notify_all();
}

// Waiting for `lock` would never end: its holder waits, directly or along
// a chain of holders, for a lock that this thread holds.
bool would_deadlock(const DesignLock& lock, const ThreadRecord* me) {
    const ThreadRecord* t = lock.holder;
    for (int steps = 0; t != nullptr && steps < 10000; ++steps) {
        const DesignLock* wanted = t->waiting_for;
        if (wanted == nullptr) return false;
        if (wanted->holder == me) return true;
        t = wanted->holder;
    }
    return false;
}

bool queued_by(const DesignLock& lock, const ThreadRecord* me) {
    for (const LockWaiter* it = lock.head; it != nullptr; it = it->next)
        if (it->thread == me) return true;
    return false;
}

void abandon_lock(void* ctx) {
    auto* hd = static_cast<HardwareDesignObject*>(ctx);
    hd->lock.holder = nullptr;
    hd->lock.depth = 0;
    // Its thread stopped at an unknown point of a run.
    if (hd->design != nullptr) forget_activity(*hd->design);
}

struct WaitClaim {
    DesignLock* lock;
    LockWaiter* waiter;
};

void abandon_queued(void* ctx) {
    auto* c = static_cast<WaitClaim*>(ctx);
    dequeue(*c->lock, *c->waiter);
}

bool fail(const char* text) {
    PyErr_SetString(PyExc_RuntimeError, text);
    return false;
}

// Takes the lock for this thread, waiting while another thread holds it.
bool acquire(HardwareDesignObject* hd, ClaimLink& claim) {
    recover_after_fork();
    DesignLock& lock = hd->lock;
    ThreadRecord* me = this_thread();
    if (lock.holder == me) {
        ++lock.depth;
        return true;
    }
    if (lock.holder == nullptr && lock.head == nullptr) {
        lock.holder = me;
        lock.depth = 1;
        claim.link(&abandon_lock, hd);
        return true;
    }
    // This thread waits for it further out already (a signal handler run
    // while waiting): it could never come first.
    if (me->waiting_for == &lock || queued_by(lock, me)) return fail("Already borrowed");

    LockWaiter w{me};
    WaitClaim wc{&lock, &w};
    ClaimLink wait_claim;
    wait_claim.link(&abandon_queued, &wc);
    enqueue(lock, w);
    DesignLock* const outer = me->waiting_for;
    me->waiting_for = &lock;
    bool ok = false;
    for (;;) {
        recover_after_fork();  // a signal handler run below may have forked
        // Shutting down, the interpreter parks every other thread that asks
        // for it back, so a holder or a waiter ahead never comes through.
        const bool finalizing = Py_IsFinalizing() != 0;
        if (lock.holder == nullptr && (lock.head == &w || finalizing)) {
            dequeue(lock, w);
            lock.holder = me;
            lock.depth = 1;
            claim.link(&abandon_lock, hd);
            ok = true;
            break;
        }
        if (would_deadlock(lock, me)) {
            fail("Already borrowed (by a thread that waits for a design this thread holds)");
            break;
        }
        if (finalizing) {
            fail("Already borrowed (by a thread that the interpreter's shutdown has stopped)");
            break;
        }
        const std::uint64_t seen = g_releases.load(std::memory_order_relaxed);
        std::mutex* mutex = g_wait_mutex;
        std::condition_variable* cv = g_wait_cv;
        Py_BEGIN_ALLOW_THREADS;
        {
            std::unique_lock<std::mutex> g(*mutex);
            cv->wait_for(g, kWaitSlice, [&] { return g_releases.load(std::memory_order_relaxed) != seen; });
        }
        Py_END_ALLOW_THREADS;
        if (on_main_thread() && PyErr_CheckSignals() < 0) break;
    }
    me->waiting_for = outer;
    const bool was_head = lock.head == &w;
    dequeue(lock, w);
    wait_claim.unlink();
    // Leaving the head of the queue of a free lock: the next one may go.
    if (!ok && was_head && lock.holder == nullptr && lock.head != nullptr) wake_waiters();
    return ok;
}

void release(HardwareDesignObject* hd, ClaimLink& claim) {
    recover_after_fork();
    DesignLock& lock = hd->lock;
    if (lock.holder != this_thread() || lock.depth == 0) return;  // abandoned by a fork, or never taken
    if (--lock.depth != 0) return;
    lock.holder = nullptr;
    claim.unlink();
    if (lock.head != nullptr) wake_waiters();
}

}  // namespace

void reset_lock_waiting() {
    g_wait_mutex = new std::mutex;
    g_wait_cv = new std::condition_variable;
}

DesignAccess::DesignAccess(HardwareDesignObject* hd, Kind kind)
    : keep_(Ref::borrow(reinterpret_cast<PyObject*>(hd))), hd_(hd) {
    locked_ = acquire(hd, lock_claim_);
    if (!locked_) return;
    if (kind == Kind::Shared) {
        shared_.emplace(hd->borrow);
        ok_ = shared_->ok();
    } else {
        exclusive_.emplace(hd->borrow);
        ok_ = exclusive_->ok();
    }
}

DesignAccess::~DesignAccess() { release(); }

void DesignAccess::release() {
    shared_.reset();
    exclusive_.reset();
    if (locked_) {
        locked_ = false;
        kelmora::py::release(hd_, lock_claim_);
    }
    ok_ = false;
}

}  // namespace kelmora::py
