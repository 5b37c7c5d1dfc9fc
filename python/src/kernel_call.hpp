// Kernel runs (settling, clock cycles, construction's long steps) with the
// interpreter lock released, so that other threads run meanwhile and
// independent designs simulate in parallel. The kernel polls the cancel
// hook; on the main thread the hook re-takes the interpreter lock every few
// milliseconds to run signal handlers, and one that raises (Ctrl-C) stops
// the run with the exception pending.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "kelmora/kernel/design.hpp"

namespace kelmora::py {

class KernelCall {
public:
    // AtFirstPoll: short runs (one eval of a small design) keep the lock and
    // never pay for handing it over; a run that reaches its first poll
    // (tens of thousands of cell evaluations) lets it go there.
    enum class Release : std::uint8_t { AtFirstPoll, Now };
    explicit KernelCall(Release when);
    ~KernelCall();  // holds the interpreter lock again
    KernelCall(const KernelCall&) = delete;
    KernelCall& operator=(const KernelCall&) = delete;

    const CancelHook& hook() const { return hook_; }

private:
    static bool poll(void* self);
    bool poll_here();

    CancelHook hook_;
    PyThreadState* saved_ = nullptr;  // set while the lock is released
    std::thread::id owner_;
    bool main_;
    std::chrono::steady_clock::time_point next_check_;
    std::atomic<bool> cancelled_{false};
};

// f(hook) on the kernel, the interpreter lock released from its first poll
// on; returns f's result with the lock held again (also when f throws).
template <class F>
auto run_kernel(F&& f) {
    KernelCall call(KernelCall::Release::AtFirstPoll);
    return f(call.hook());
}

}  // namespace kelmora::py
