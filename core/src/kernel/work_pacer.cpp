/*
 * Each pacer pushes itself on this thread's chain in its constructor and restores the outer one
 * when destroyed; charges add up until kWorkPerPoll, then the hook is polled once.
 */
#include "work_pacer.hpp"

namespace kelmora::kernel {

namespace {

thread_local WorkPacer* t_pacer = nullptr;

}  // namespace

WorkPacer::WorkPacer(const CancelHook& hook) : hook_(hook), outer_(t_pacer) { t_pacer = this; }

WorkPacer::~WorkPacer() { t_pacer = outer_; }

void WorkPacer::charge(std::uint64_t units) {
    work_ += units;
    if (work_ < kWorkPerPoll) return;
    work_ = 0;
    if (hook_.cancelled()) throw Interrupted{};
}

void charge_work(std::uint64_t units) {
    if (t_pacer != nullptr) t_pacer->charge(units);
}

}  // namespace kelmora::kernel
