// Per-object borrow flags: any number of shared borrows or one exclusive one.
#include "objects.hpp"

namespace kelmora::py {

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
    if (f.try_shared()) {
        flag_ = &f;
    } else {
        PyErr_SetString(PyExc_RuntimeError, "Already mutably borrowed");
    }
}

SharedBorrow::~SharedBorrow() {
    if (flag_ != nullptr) flag_->release_shared();
}

ExclusiveBorrow::ExclusiveBorrow(BorrowFlag& f) : flag_(nullptr) {
    if (f.try_exclusive()) {
        flag_ = &f;
    } else {
        PyErr_SetString(PyExc_RuntimeError, "Already borrowed");
    }
}

ExclusiveBorrow::~ExclusiveBorrow() {
    if (flag_ != nullptr) flag_->release_exclusive();
}

}  // namespace kelmora::py
