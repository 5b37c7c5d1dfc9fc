// The caller's way to stop a long operation of the core: loading a design,
// settling, clocked runs.
#pragma once

namespace kelmora {

// Polled now and then by the operation; returning true stops it with
// DesignError::Interrupted (the poller records why, e.g. a pending Python
// signal). poll may be left null: nothing is polled then. Poll it on the
// thread that called the operation (also while that thread waits for
// helpers): the Python module releases and re-takes the interpreter lock
// there; a poll from another thread only reads whether the run was stopped.
struct CancelHook {
    bool (*poll)(void* ctx) = nullptr;
    void* ctx = nullptr;

    bool cancelled() const { return poll != nullptr && poll(ctx); }
};

}  // namespace kelmora
