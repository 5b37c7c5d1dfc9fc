// Releasing and re-taking the interpreter lock around kernel runs.
#include "kernel_call.hpp"

#include "claims.hpp"

namespace kelmora::py {

namespace {

// How often a run on the main thread looks for signals. Each look re-takes
// the interpreter lock, which a busy Python thread may hold for its switch
// interval (5 ms): rarely enough that this costs little, often enough that
// Ctrl-C lands at once.
constexpr std::chrono::milliseconds kSignalInterval{50};

}  // namespace

KernelCall::KernelCall(Release when)
    : hook_{&KernelCall::poll, this}, owner_(std::this_thread::get_id()), main_(on_main_thread()) {
    if (when == Release::Now) {
        saved_ = PyEval_SaveThread();
        next_check_ = std::chrono::steady_clock::now() + kSignalInterval;
    }
}

KernelCall::~KernelCall() {
    if (saved_ != nullptr) PyEval_RestoreThread(saved_);
}

bool KernelCall::poll(void* self) { return static_cast<KernelCall*>(self)->poll_here(); }

bool KernelCall::poll_here() {
    // Kernel worker threads may poll too; only the calling thread owns the
    // interpreter state, so they just learn whether the run was stopped.
    if (std::this_thread::get_id() != owner_) return cancelled_.load(std::memory_order_relaxed);
    if (cancelled_.load(std::memory_order_relaxed)) return true;
    if (saved_ == nullptr) {
        if (main_ && PyErr_CheckSignals() < 0) {
            cancelled_.store(true, std::memory_order_relaxed);
            return true;
        }
        saved_ = PyEval_SaveThread();
        next_check_ = std::chrono::steady_clock::now() + kSignalInterval;
        return false;
    }
    if (!main_) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now < next_check_) return false;
    PyEval_RestoreThread(saved_);
    const int raised = PyErr_CheckSignals();
    saved_ = PyEval_SaveThread();
    next_check_ = std::chrono::steady_clock::now() + kSignalInterval;
    if (raised < 0) {
        cancelled_.store(true, std::memory_order_relaxed);
        return true;
    }
    return false;
}

}  // namespace kelmora::py
