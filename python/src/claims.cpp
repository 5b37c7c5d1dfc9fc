// The list of claims and the recovery in a fork's child.
#define PY_SSIZE_T_CLEAN
#include "claims.hpp"

#include <Python.h>
#include <pthread.h>

#include <atomic>

#include "design_lock.hpp"
#include "pyref.hpp"

namespace kelmora::py {

namespace {

constinit thread_local ThreadRecord t_record{};

// Guarded by the interpreter lock.
ClaimLink* g_head = nullptr;
std::uint64_t g_recovered = 0;

// Written by the fork handler, which runs in the child before any other
// code of the child; read under the interpreter lock.
std::atomic<std::uint64_t> g_generation{0};
// Set in the child to the forking thread's record; only claims owned by that record survive
// recovery.
std::atomic<const ThreadRecord*> g_forker{nullptr};
std::atomic<unsigned long> g_main_thread{0};

// Runs as the pthread_atfork child handler. The generation is bumped last, with release, so a
// thread that sees the new generation through fork_generation's acquire also sees the forker and
// main-thread values stored above.
void in_child() {
    g_forker.store(&t_record, std::memory_order_relaxed);
    // Python makes the forking thread the child's main thread.
    g_main_thread.store(PyThread_get_thread_ident(), std::memory_order_relaxed);
    g_generation.fetch_add(1, std::memory_order_release);
}

}  // namespace

ThreadRecord* this_thread() { return &t_record; }

std::uint64_t fork_generation() { return g_generation.load(std::memory_order_acquire); }

// Recovery runs first, so stale claims are gone before this one is pushed at the head. Relinking
// an already-linked claim removes it first, so a claim appears in the list at most once.
void ClaimLink::link(Abandon abandon, void* ctx) {
    recover_after_fork();
    if (linked_) unlink();
    abandon_ = abandon;
    ctx_ = ctx;
    owner_ = &t_record;
    prev_ = nullptr;
    next_ = g_head;
    if (g_head != nullptr) g_head->prev_ = this;
    g_head = this;
    linked_ = true;
}

void ClaimLink::unlink() {
    if (!linked_) return;
    recover_after_fork();
    // recover_after_fork may have just abandoned and unlinked this claim; without this check its
    // neighbours would be patched a second time.
    if (!linked_) return;  // abandoned just now
    if (prev_ != nullptr) {
        prev_->next_ = next_;
    } else {
        g_head = next_;
    }
    if (next_ != nullptr) next_->prev_ = prev_;
    linked_ = false;
}

// The neighbours, or the head, now point to this object. Clearing o.linked_ makes the moved-from
// object's destructor skip unlink.
ClaimLink::ClaimLink(ClaimLink&& o) noexcept
    : abandon_(o.abandon_), ctx_(o.ctx_), owner_(o.owner_), prev_(o.prev_), next_(o.next_), linked_(o.linked_) {
    if (!linked_) return;
    if (prev_ != nullptr) {
        prev_->next_ = this;
    } else {
        g_head = this;
    }
    if (next_ != nullptr) next_->prev_ = this;
    o.linked_ = false;
}

// Runs once per fork generation. For example, at generation 2 with g_recovered still 1 it runs and
// records 2, and later calls return at the compare. Each claim not owned by the forking thread is
// handed to abandon once and then spliced out. The next pointer is saved before the claim is
// unlinked.
void recover_after_fork() {
    const std::uint64_t generation = fork_generation();
    if (generation == g_recovered) return;
    g_recovered = generation;
    const ThreadRecord* survivor = g_forker.load(std::memory_order_relaxed);
    reset_lock_waiting();
    ClaimLink* c = g_head;
    while (c != nullptr) {
        ClaimLink* next = c->next_;
        if (c->owner_ != survivor) {
            c->abandon_(c->ctx_);
            if (c->prev_ != nullptr) {
                c->prev_->next_ = next;
            } else {
                g_head = next;
            }
            if (next != nullptr) next->prev_ = c->prev_;
            c->linked_ = false;
        }
        c = next;
    }
}

// The main-thread ident starts as the calling thread's. It is replaced by
// _thread._get_main_thread_ident when that call returns an int, and any error from the import or
// call is cleared.
void install_fork_handler() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    pthread_atfork(nullptr, nullptr, &in_child);
    unsigned long main = PyThread_get_thread_ident();
    Ref thread_module(PyImport_ImportModule("_thread"));
    if (thread_module) {
        Ref ident(PyObject_CallMethod(thread_module.get(), "_get_main_thread_ident", nullptr));
        if (ident && PyLong_Check(ident.get())) main = PyLong_AsUnsignedLong(ident.get());
    }
    PyErr_Clear();
    g_main_thread.store(main, std::memory_order_relaxed);
}

bool on_main_thread() { return PyThread_get_thread_ident() == g_main_thread.load(std::memory_order_relaxed); }

}  // namespace kelmora::py
