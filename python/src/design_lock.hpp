// Each design's lock: one thread at a time works on a design. A thread that
// finds another one working on it waits, with the interpreter lock released,
// in arrival order; the thread that holds it passes again (code it runs
// meanwhile: an argument's __index__, a signal handler, a finalizer), and
// such a nested call then meets the borrow flag, which refuses it with the
// RuntimeError a borrow conflict gives.
#pragma once

#include <cstdint>
#include <optional>

#include "objects.hpp"

namespace kelmora::py {

// The design locked for this thread and borrowed (shared or exclusively).
// ok() false: the exception is set (the borrow error, a KeyboardInterrupt
// while waiting, or RuntimeError when waiting would never end). Holds a
// strong reference, so the design outlives the wait and the access.
class DesignAccess {
public:
    enum class Kind : std::uint8_t { Shared, Exclusive };
    DesignAccess(HardwareDesignObject* hd, Kind kind);
    ~DesignAccess();
    DesignAccess(const DesignAccess&) = delete;
    DesignAccess& operator=(const DesignAccess&) = delete;

    bool ok() const { return ok_; }
    Design& design() const { return *hd_->design; }
    // Ends the access early (before building Python objects from a copy).
    void release();

private:
    Ref keep_;
    HardwareDesignObject* hd_;
    bool locked_ = false;
    bool ok_ = false;
    ClaimLink lock_claim_;
    std::optional<SharedBorrow> shared_;
    std::optional<ExclusiveBorrow> exclusive_;
};

// Re-creates the waiting primitives (in a fork's child, from recover_after_fork).
void reset_lock_waiting();

}  // namespace kelmora::py
