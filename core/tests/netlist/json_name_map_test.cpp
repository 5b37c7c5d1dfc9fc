// The name-keyed map the reader fills: order, repeated keys, the switch to
// the hash index past the small size, and value semantics.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "kelmora/netlist/netlist.hpp"

namespace kelmora {
namespace {

// Builds "k" followed by the number, for example "k12", so keys differ in both length and content.
std::string key(int i) {
    std::string k = std::to_string(i);
    k.insert(k.begin(), 'k');
    return k;
}

// Sizes run below and above the small size where the index changes, so both lookup paths are
// checked. Re-inserting an even key returns its first position and replaces the value with -i,
// while size and order stay as first inserted. A missing key gives nullptr from find and size()
// from index_of.
TEST(NameMap, RepeatedKeyKeepsFirstPlaceAtEverySize) {
    for (const int n : {3, 16, 17, 40, 5000}) {
        NameMap<int> m;
        for (int i = 0; i < n; ++i) m.insert(key(i), i);
        for (int i = 0; i < n; i += 2) EXPECT_EQ(m.insert(key(i), -i), static_cast<std::size_t>(i));
        ASSERT_EQ(m.size(), static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(m[static_cast<std::size_t>(i)].first, key(i));
            EXPECT_EQ(*m.find(key(i)), i % 2 ? i : -i);
            EXPECT_EQ(m.index_of(key(i)), static_cast<std::size_t>(i));
        }
        EXPECT_EQ(m.find("absent"), nullptr);
        EXPECT_EQ(m.index_of("absent"), m.size());
    }
}

// insert_empty returns a reference to the value. On an existing key it resets that value to empty
// in place and keeps the key's position, so "a" stays first.
TEST(NameMap, InsertEmptyResetsAnExistingValueInPlace) {
    NameMap<std::string> m;
    m.insert_empty("a") = "first";
    m.insert_empty("b") = "b";
    EXPECT_EQ(m.insert_empty("a"), "");
    m.insert_empty("a") = "second";
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0], (std::pair<std::string, std::string>{"a", "second"}));
}

// After a copy, changing one map leaves the other as it was. A moved-from map is empty, and a
// cleared map can be filled again.
TEST(NameMap, CopiesAndMovesAreIndependentValues) {
    NameMap<std::string> m;
    for (int i = 0; i < 100; ++i) m.insert(std::to_string(i), std::string(30, static_cast<char>('a' + i % 26)));
    NameMap<std::string> copy = m;
    EXPECT_EQ(copy, m);
    copy.insert("0", "changed");
    EXPECT_NE(copy, m);
    EXPECT_EQ(*copy.find("99"), *m.find("99"));

    NameMap<std::string> moved = std::move(copy);
    EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): moved-from maps are empty
    EXPECT_EQ(*moved.find("0"), "changed");
    moved = m;
    EXPECT_EQ(moved, m);
    moved.clear();
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(moved.begin(), moved.end());
    EXPECT_EQ(moved.find("1"), nullptr);
    moved.insert("x", "y");
    EXPECT_EQ(*moved.find("x"), "y");
}

TEST(NameMap, EmptyMapsCompareEqualAndIterateNothing) {
    const NameMap<int> a, b;
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.begin(), a.end());
    // The map object itself holds only a pointer's worth of storage.
    EXPECT_EQ(sizeof(NameMap<int>), sizeof(void*));
}

}  // namespace
}  // namespace kelmora
