// A design's footprint counts what it owns: the net store, the cells and
// every part of the kernel's bookkeeping.
#include <gtest/gtest.h>

#include "kernel/kernel_fixture.hpp"
#include "kernel/kernel_state.hpp"

namespace kelmora::test {
namespace {

template <class T>
std::uint64_t bytes_of(std::vector<T>& v) {
    const std::uint64_t n = v.capacity() * sizeof(T);
    std::vector<T>().swap(v);
    return n;
}

TEST(Footprint, CountsEveryPartOfTheKernelState) {
    Cells cells;
    for (std::uint64_t k = 0; k < 200; ++k) cells.gate(tag::NAND2, {2 + k, 3 + k, 300 + k});
    cells.word(tag::Add, {2, 3, 4}, {5, 6, 7}, {8, 9, 10, 11});
    Design d = make_design(std::move(cells), 600);
    const std::uint64_t whole = design_footprint(d);
    EXPECT_GE(whole, 600 * (kBytesPerNet - 12));  // the store without the fan-out starts and plan slots
    kernel::State& k = *d.state;
    kernel::ActivitySchedule& a = k.schedule;
    std::uint64_t parts = 0;
    for (auto* v : {&a.fanout_start, &a.fanout_cells, &a.records, &a.wide_pins, &a.pool32}) parts += bytes_of(*v);
    for (auto* v : {&a.dirty, &a.summary, &k.deferred}) parts += bytes_of(*v);
    parts += bytes_of(k.needs_check) + bytes_of(k.scratch);
    EXPECT_GT(parts, 200u * 8 * 4);  // the records alone
    EXPECT_EQ(design_footprint(d), whole - parts);
    const std::uint64_t cell_bytes = bytes_of(d.sim_cells.cells) + bytes_of(d.sim_cells.pool);
    EXPECT_EQ(design_footprint(d), whole - parts - cell_bytes);
}

// Construction refuses a store by kBytesPerNet before making it: every
// per-net container of the design must be in that figure (the plan's net
// slots once were not, and a store at the limit took a third more).
TEST(Footprint, PerNetBookkeepingWithinTheStoreEstimate) {
    constexpr std::uint64_t kNets = 100000;
    Cells cells;
    cells.gate(tag::NAND2, {2, 3, kNets - 1});
    Design d = make_design(std::move(cells), kNets);
    const std::uint64_t whole = design_footprint(d);
    // The plan builder's driver list (4 bytes a net) is gone by now, and
    // the touched list (1) grows only with use.
    EXPECT_LE(whole, kNets * (kBytesPerNet - 4) + 4096);
    EXPECT_GE(whole, kNets * (kBytesPerNet - 5));
}

}  // namespace
}  // namespace kelmora::test
