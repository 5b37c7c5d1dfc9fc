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
    EXPECT_GE(whole, 600 * kBytesPerNet - 600 * 4);  // the store without the fan-out starts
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

}  // namespace
}  // namespace kelmora::test
