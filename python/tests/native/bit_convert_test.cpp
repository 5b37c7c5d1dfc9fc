/*
 * Tests the conversions between element arrays and flat bit vectors that hold one 0 or 1 byte per
 * bit. array_to_bits reads each element of a strided view as a chunk of w bits, low bit first, and
 * replaces the output vector. bits_to_array cuts the bit vector into w-bit chunks and writes one
 * chunk into each element. The helpers below build views with sizeof(T) as the byte stride and
 * turn InternalFailure into its text, so each case can compare plain values.
 */
#include "bit_convert.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kelmora/errors.hpp"

namespace kelmora {
namespace {

using Bits = std::vector<std::uint8_t>;

// Builds a view of the whole vector, one element per sizeof(T) bytes; the stride is given in
// bytes, as the hand-made strided views further down show.
template <class T>
ElementView<const T> view_of(const std::vector<T>& v) {
    return {reinterpret_cast<const std::byte*>(v.data()), v.size(), sizeof(T)};
}
template <class T>
ElementView<T> mut_view_of(std::vector<T>& v) {
    return {reinterpret_cast<std::byte*>(v.data()), v.size(), sizeof(T)};
}

template <class T>
Bits read(const std::vector<T>& v, std::uint64_t w, std::uint64_t max_bits = kAllBits) {
    // Seeding three 9s proves that array_to_bits overwrites the vector; if it appended, every
    // expectation would fail.
    Bits out{9, 9, 9};  // stale contents must not survive
    array_to_bits<T>(view_of(v), w, out, max_bits);
    return out;
}

template <class T>
std::vector<T> write(const Bits& bits, std::uint64_t w, std::vector<T> init) {
    // The vector is taken by value, so the caller's initial contents appear in the result wherever
    // no chunk was written.
    bits_to_array<T>(bits, w, mut_view_of(init));
    return init;
}

// Returns "no failure" when f finishes normally; exceptions other than InternalFailure pass
// through and fail the test.
std::string failure_text(auto&& f) {
    try {
        f();
    } catch (const InternalFailure& e) {
        return e.text();
    }
    return "no failure";
}

TEST(ArrayToBits, EmitsLowBitsFirstPerElement) {
    EXPECT_EQ(read<std::uint8_t>({0xA5}, 8), (Bits{1, 0, 1, 0, 0, 1, 0, 1}));
    // With w = 2 each element gives two bits: 1 → 1,0; 2 → 0,1; 3 → 1,1; 0 → 0,0.
    EXPECT_EQ(read<std::uint16_t>({1, 2, 3, 0}, 2), (Bits{1, 0, 0, 1, 1, 1, 0, 0}));
    EXPECT_EQ(read<std::uint32_t>({}, 5), Bits{});
}

TEST(ArrayToBits, WiderChunksFillWithZeroOrSign) {
    struct Case {
        const char* what;
        Bits got;
        Bits want;
    };
    const Case cases[] = {
        {"u8 fills 0", read<std::uint8_t>({0x81}, 12), {1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
        {"i8 negative fills 1", read<std::int8_t>({-127}, 12), {1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1}},
        {"i8 positive fills 0", read<std::int8_t>({5}, 12), {1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"i8 -1 on 12 bits", read<std::int8_t>({-1}, 12), Bits(12, 1)},
        {"u64 on 70 bits", read<std::uint64_t>({~std::uint64_t{0}}, 70),
         [] {
             Bits b(70, 1);
             std::fill(b.begin() + 64, b.end(), 0);
             return b;
         }()},
        {"i64 on 66 bits", read<std::int64_t>({-2, 1}, 66),
         [] {
             // -2 has bit 0 clear and bits 1 to 63 set, and sign fill sets bits 64 and 65; the
             // second element, 1, then sets only its own first bit, at index 66.
             Bits b(132, 0);
             std::fill(b.begin() + 1, b.begin() + 66, 1);
             b[66] = 1;
             return b;
         }()},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(ArrayToBits, NarrowChunksDropHighBits) {
    // Only the low 4 bits survive: 0xFFF5 gives 0101, read low bit first as 1,0,1,0.
    EXPECT_EQ(read<std::uint16_t>({0xFFF5, 0x0002}, 4), (Bits{1, 0, 1, 0, 0, 1, 0, 0}));
    EXPECT_EQ(read<std::int8_t>({7}, 4), (Bits{1, 1, 1, 0}));
    EXPECT_EQ(read<std::int8_t>({8}, 4), (Bits{0, 0, 0, 1}));
    EXPECT_EQ(read<std::int8_t>({-1}, 4), (Bits{1, 1, 1, 1}));
}

TEST(ArrayToBits, StopsAtTheBitLimit) {
    EXPECT_EQ(read<std::uint8_t>({0xFF, 0xFF}, 8, 3), (Bits{1, 1, 1}));
    // The limit caps the output even when w is far larger than the element, so only 10 sign-filled
    // ones are produced.
    EXPECT_EQ(read<std::int8_t>({-1}, 1000000, 10), Bits(10, 1));
    EXPECT_EQ(read<std::uint8_t>({1}, 8, 0), Bits{});
}

TEST(ArrayToBits, FollowsStrides) {
    const std::vector<std::uint16_t> raw{1, 0xFFFF, 2, 0xFFFF, 3};
    ElementView<const std::uint16_t> every_other{reinterpret_cast<const std::byte*>(raw.data()), 3, 4};
    Bits out;
    array_to_bits<std::uint16_t>(every_other, 2, out);
    EXPECT_EQ(out, (Bits{1, 0, 0, 1, 1, 1}));

    // A negative byte stride walks back from the last element, reading 3, 2, 1.
    ElementView<const std::uint16_t> backwards{reinterpret_cast<const std::byte*>(raw.data() + 4), 3, -4};
    array_to_bits<std::uint16_t>(backwards, 2, out);
    EXPECT_EQ(out, (Bits{1, 1, 0, 1, 1, 0}));
}

TEST(ArrayToBits, ZeroWidthIsAnInternalFailure) {
    EXPECT_EQ(failure_text([] { read<std::uint8_t>({1}, 0); }), "attempt to divide by zero");
    EXPECT_EQ(failure_text([] { read<std::int64_t>({}, 0); }), "attempt to divide by zero");
}

// Chunks 1,0 / 0,1 / 1,1 / 0,0 pack to 1, 2, 3 and 0, overwriting all four 9s.
TEST(BitsToArray, PacksChunksIntoElements) {
    EXPECT_EQ(write<std::uint16_t>({1, 0, 0, 1, 1, 1, 0, 0}, 2, {9, 9, 9, 9}),
              (std::vector<std::uint16_t>{1, 2, 3, 0}));
    // The last chunk is shorter; elements past the chunks keep their contents.
    EXPECT_EQ(write<std::uint8_t>({1, 1, 1, 1, 1}, 3, {0, 0, 42}), (std::vector<std::uint8_t>{7, 3, 42}));
    // Chunks past the array are dropped.
    EXPECT_EQ(write<std::uint8_t>({1, 1, 1, 1}, 2, {0}), (std::vector<std::uint8_t>{3}));
    EXPECT_EQ(write<std::uint32_t>({}, 4, {5}), (std::vector<std::uint32_t>{5}));
}

TEST(BitsToArray, SignedChunksExtendFromTheirTopBit) {
    struct Case {
        Bits bits;
        std::uint64_t w;
        std::int8_t want;
    };
    const Case cases[] = {
        {{1, 1, 1, 0}, 4, 7},
        {{0, 0, 0, 1}, 4, -8},
        {{1, 1, 1, 1}, 4, -1},
        {{1, 0, 1}, 8, -3},  // a short last chunk extends from its own top bit
        {{0, 0, 0, 0, 0, 0, 0, 1}, 8, -128},
    };
    // Only element 0 is checked; every case fits in one chunk.
    for (const auto& c : cases) EXPECT_EQ(write<std::int8_t>(c.bits, c.w, {0})[0], c.want);
}

TEST(BitsToArray, HighBitsFoldInByAddition) {
    const Bits ones70(70, 1);
    EXPECT_EQ(write<std::uint64_t>(ones70, 70, {0})[0], 62u);  // (2^64 - 1 + 63) mod 2^64
    EXPECT_EQ(write<std::int64_t>(ones70, 70, {0})[0], -2);
    // Bit 8 of a 9-bit chunk adds into bit 0: 0x01 + 0x01.
    EXPECT_EQ(write<std::uint8_t>({1, 0, 0, 0, 0, 0, 0, 0, 1}, 9, {0})[0], 2u);
    // The same with the top bit set sign-extends from bit 8 mod 8 = 0.
    EXPECT_EQ(write<std::int8_t>({0, 0, 0, 0, 0, 0, 0, 0, 1}, 9, {0})[0], -1);
}

TEST(BitsToArray, ZeroWidthFailsBeforeWriting) {
    std::vector<std::uint16_t> arr{5, 6};
    EXPECT_EQ(failure_text([&] { bits_to_array<std::uint16_t>(Bits{1, 1}, 0, mut_view_of(arr)); }),
              "chunk size must be non-zero");
    // The check happens before any element is touched, so a zero width leaves the array unchanged.
    EXPECT_EQ(arr, (std::vector<std::uint16_t>{5, 6}));
}

// Every type is at least 8 bits wide, so 4-bit chunks fit; the first chunk 1,0,1,1 becomes -3 in a
// signed type, and reading -3 back keeps only its low bits 1101.
TEST(BitsToArray, RoundTripsEveryElementType) {
    const Bits bits{1, 0, 1, 1, 0, 0, 1, 0, 1, 1, 1, 0};
    auto round = [&]<class T>(T) {
        std::vector<T> arr(3);
        bits_to_array<T>(bits, 4, mut_view_of(arr));
        Bits back;
        array_to_bits<T>(view_of(arr), 4, back);
        EXPECT_EQ(back, bits) << sizeof(T) << (std::is_signed_v<T> ? " signed" : " unsigned");
    };
    round(std::uint8_t{}), round(std::uint16_t{}), round(std::uint32_t{}), round(std::uint64_t{});
    round(std::int8_t{}), round(std::int16_t{}), round(std::int32_t{}), round(std::int64_t{});
}

TEST(BoolArrays, OneBitPerElement) {
    Bits out;
    const std::vector<std::uint8_t> arr{1, 0, 1};
    bool_array_to_bits(view_of(arr), out);
    EXPECT_EQ(out, (Bits{1, 0, 1}));
    bool_array_to_bits(view_of(arr), out, 1);
    EXPECT_EQ(out, (Bits{1}));

    std::vector<std::uint8_t> dst{0, 1, 1};
    // Only as many elements as there are bits are written, so the third element keeps its 1.
    bits_to_bool_array(Bits{1, 0}, mut_view_of(dst));
    EXPECT_EQ(dst, (std::vector<std::uint8_t>{1, 0, 1}));
}

}  // namespace
}  // namespace kelmora
