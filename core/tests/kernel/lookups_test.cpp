// Look-ups of nets and ports by name, and toggle counts grouped by scope.
#include <gtest/gtest.h>

#include "kernel/kernel_fixture.hpp"

namespace kelmora::test {
namespace {

// Builds a design whose flat names, hierarchical names and ports deliberately disagree: "u1.data"
// exists only as a flat name, the "idle" leaf lists net 13 twice, and two ports have no matching
// width or net.
Design lookup_design() {
    FlatNetlist flat;
    flat.named_nets["in"] = {2, 3, 4, 5, 6, 7, 8, 9};
    flat.named_nets["out"] = {10, 11};
    flat.named_nets["u1.data"] = {12};
    flat.hier_nets[HierName{{}, "in"}] = {2, 3, 4, 5, 6, 7, 8, 9};
    flat.hier_nets[HierName{{}, "out"}] = {10, 11};
    flat.hier_nets[HierName{{"cpu", "alu"}, "count"}] = {12, 13, 14, 15};
    flat.hier_nets[HierName{{"cpu", "alu"}, "idle"}] = {13, 13};
    flat.hier_nets[HierName{{"cpu"}, "one"}] = {1};
    PortMap ports;
    ports["in"] = PortInfo{1, 8, false};
    ports["out"] = PortInfo{1, 4, true};      // more bits than its named net
    ports["lonely"] = PortInfo{1, 2, false};  // no named net of that name
    // Sixteen signals give ids 0 to 15, which covers every id the nets above use, up to 15 in
    // "count".
    return assemble_design(std::move(flat), new_signals(16), CellArray{}, std::move(ports));
}

TEST(Lookups, NetIdsByFullDisplayText) {
    Design d = lookup_design();
    ASSERT_NE(net_ids_of(d, "u1.data"), nullptr);
    EXPECT_EQ(*net_ids_of(d, "u1.data"), (NetIds{12}));
    // A look-up must match the whole display text exactly, including case, so a bare leaf or a
    // different case finds nothing.
    EXPECT_EQ(net_ids_of(d, "data"), nullptr);
    EXPECT_EQ(net_ids_of(d, "IN"), nullptr);
    // A design built only from cells, with no named nets, finds nothing for any name.
    Design empty = make_design(Cells{}, 2);
    EXPECT_EQ(net_ids_of(empty, "in"), nullptr);
}

TEST(Lookups, PortShapes) {
    Design d = lookup_design();
    EXPECT_EQ(*port_shape(d, "in"), (Shape{1, 8}));
    // A new shape is accepted when its element count equals the stored one: 2 * 4 = 8 = 1 * 8.
    EXPECT_TRUE(set_port_shape(d, "in", {2, 4}));
    EXPECT_EQ(*port_shape(d, "in"), (Shape{2, 4}));
    auto bad = set_port_shape(d, "in", {2, 5});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), "incompatible shapes: requested=[2, 5], actual=[2, 4]");
    // A refused request leaves the stored shape as it was.
    EXPECT_EQ(*port_shape(d, "in"), (Shape{2, 4}));
    EXPECT_TRUE(set_port_shape(d, "in", {8, 1}));
    // Products are taken modulo 2^64: (2^63 + 1) * 2 == 2 == 1 * 2.
    EXPECT_TRUE(set_port_shape(d, "lonely", {(std::uint64_t{1} << 63) + 1, 2}));
    // "lonely" now holds a product of 2, and 1 * 3 = 3 does not match it.
    EXPECT_FALSE(set_port_shape(d, "lonely", {1, 3}));
    auto missing = set_port_shape(d, "nope", {1, 1});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "Port `nope` doesn't exist");
    // Port names are case-sensitive here too.
    EXPECT_EQ(port_shape(d, "In").error().message(), "Port `In` doesn't exist");
}

TEST(Lookups, PortDirection) {
    Design d = lookup_design();
    EXPECT_EQ(*port_is_output(d, "out"), true);
    EXPECT_EQ(*port_is_output(d, "in"), false);
    EXPECT_EQ(port_is_output(d, "out ").error().message(), "Port `out ` doesn't exist");
}

TEST(Lookups, ReadPortTakesItsBitsFromTheNamedNet) {
    Design d = lookup_design();
    set_net(d.signals, 11, 1);
    // Reading a port needs both a port and a flat named net with that name. "lonely" has only a
    // port and "u1.data" only a net, and both report a missing port.
    auto r = read_port(d, "out");
    ASSERT_TRUE(r);
    // Bits are read from nets 10 and 11 in order, and net 11 was set to 1; the shape comes from
    // the port.
    EXPECT_EQ(r->first, (std::vector<std::uint8_t>{0, 1}));  // two ids, though the port has 4 bits
    EXPECT_EQ(r->second, (Shape{1, 4}));
    EXPECT_EQ(read_port(d, "lonely").error().message(), "Port `lonely` doesn't exist");
    EXPECT_EQ(read_port(d, "u1.data").error().message(), "Port `u1.data` doesn't exist");
}

TEST(Lookups, GroupedToggles) {
    Design d = lookup_design();
    // count: bits rose 3, 0, 1 and 2 times.
    d.signals.rising[12] = 3;
    d.signals.rising[14] = 1;
    d.signals.rising[15] = 2;
    d.signals.rising[13] = 0;
    d.signals.falling[13] = 5;
    d.signals.rising[2] = 2;
    d.signals.falling[2] = 1;
    const GroupedToggles rising = group_toggles(d, ToggleCategory::Rising);
    EXPECT_EQ(rising.size(), 3u);
    // A leaf's count is the sum over its bits: 3 + 0 + 1 + 2 = 6.
    EXPECT_EQ(rising.at({"cpu", "alu"}).at("count"), 6u);
    EXPECT_EQ(rising.at({"cpu", "alu"}).at("idle"), 0u);
    EXPECT_EQ(rising.at({}).at("out"), 0u);  // never changed, still listed
    const GroupedToggles falling = group_toggles(d, ToggleCategory::Falling);
    // Net 13 fell 5 times and appears twice in "idle", so 5 + 5 = 10.
    EXPECT_EQ(falling.at({"cpu", "alu"}).at("idle"), 10u);  // an id listed twice counts twice
    const GroupedToggles total = group_toggles(d, ToggleCategory::Total);
    // Total adds rising and falling for each bit: net 2 gives 2 + 1 = 3.
    EXPECT_EQ(total.at({}).at("in"), 3u);
    EXPECT_EQ(total.at({"cpu"}).at("one"), 0u);
    d.signals.rising[1] = 7;  // constant nets count their own counters
    EXPECT_EQ(group_toggles(d, ToggleCategory::Total).at({"cpu"}).at("one"), 7u);
    d.signals.rising[14] = std::numeric_limits<std::uint64_t>::max();
    // 3 + 0 + (2^64 - 1) + 2 wraps modulo 2^64 to 4.
    EXPECT_EQ(group_toggles(d, ToggleCategory::Rising).at({"cpu", "alu"}).at("count"), 4u);  // wraps
    // After a reset, every listed leaf must sum to zero in every scope.
    reset_design(d);
    for (const auto& [scope, leaves] : group_toggles(d, ToggleCategory::Total))
        for (const auto& [leaf, n] : leaves) EXPECT_EQ(n, 0u) << leaf;
}

}  // namespace
}  // namespace kelmora::test
