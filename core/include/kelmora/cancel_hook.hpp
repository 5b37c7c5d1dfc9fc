// The caller's way to stop a long operation of the core: loading a design,
// settling, clocked runs.
#pragma once

namespace kelmora {

// Polled now and then by the operation; returning true stops it with
// DesignError::Interrupted (the poller records why, e.g. a pending Python
// signal). poll may be left null: nothing is polled then.
struct CancelHook {
    bool (*poll)(void* ctx) = nullptr;
    void* ctx = nullptr;

    bool cancelled() const { return poll != nullptr && poll(ctx); }
};

}  // namespace kelmora
