// Per-object borrow flags: any number of shared borrows or one exclusive one.
//
// A design's flag is only ever taken by the thread that holds the design's
// lock (design_lock.hpp), so threads do not race on it; the atomics with
// acquire/release keep the flags sound on their own all the same (a Ports
// or PortConfig flag is shared by threads without any lock).
#include "objects.hpp"

namespace kelmora::py {

namespace {

void abandon_shared(void* flag) { static_cast<BorrowFlag*>(flag)->release_shared(); }
void abandon_exclusive(void* flag) { static_cast<BorrowFlag*>(flag)->release_exclusive(); }

}  // namespace

bool BorrowFlag::try_shared() {
    std::intptr_t cur = v.load(std::memory_order_relaxed);
    while (cur != -1) {
        if (v.compare_exchange_weak(cur, cur + 1, std::memory_order_acquire, std::memory_order_relaxed)) return true;
    }
    return false;
}

void BorrowFlag::release_shared() { v.fetch_sub(1, std::memory_order_release); }

bool BorrowFlag::try_exclusive() {
    std::intptr_t expected = 0;
    return v.compare_exchange_strong(expected, -1, std::memory_order_acquire, std::memory_order_relaxed);
}

void BorrowFlag::release_exclusive() { v.store(0, std::memory_order_release); }

SharedBorrow::SharedBorrow(BorrowFlag& f) : flag_(nullptr) {
    recover_after_fork();  // before the flag is read: a vanished thread may hold it
    if (f.try_shared()) {
        flag_ = &f;
        claim_.link(&abandon_shared, &f);
    } else {
        PyErr_SetString(PyExc_RuntimeError, "Already mutably borrowed");
    }
}

SharedBorrow::~SharedBorrow() {
    claim_.unlink();
    if (flag_ != nullptr) flag_->release_shared();
}

ExclusiveBorrow::ExclusiveBorrow(BorrowFlag& f) : flag_(nullptr) {
    recover_after_fork();
    if (f.try_exclusive()) {
        flag_ = &f;
        claim_.link(&abandon_exclusive, &f);
    } else {
        PyErr_SetString(PyExc_RuntimeError, "Already borrowed");
    }
}

ExclusiveBorrow::~ExclusiveBorrow() {
    claim_.unlink();
    if (flag_ != nullptr) flag_->release_exclusive();
}

}  // namespace kelmora::py
