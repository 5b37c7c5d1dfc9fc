// Packing between port arrays and bit vectors (one byte per bit, least
// significant first). Element i of an array holds bits i*W .. i*W+W-1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <type_traits>
#include <vector>

namespace kelmora {

// n elements of T spaced `stride` bytes apart: NumPy arrays may be strided,
// negatively too, and need not be aligned, so elements go through memcpy.
template <class T>
struct ElementView {
    using Byte = std::conditional_t<std::is_const_v<T>, const std::byte, std::byte>;
    Byte* base = nullptr;
    std::size_t size = 0;
    std::ptrdiff_t stride = sizeof(T);

    std::remove_const_t<T> get(std::size_t i) const {
        std::remove_const_t<T> v;
        std::memcpy(&v, base + static_cast<std::ptrdiff_t>(i) * stride, sizeof v);
        return v;
    }
    void set(std::size_t i, std::remove_const_t<T> v) const
        requires(!std::is_const_v<T>)
    {
        std::memcpy(base + static_cast<std::ptrdiff_t>(i) * stride, &v, sizeof v);
    }
};

inline constexpr std::uint64_t kAllBits = std::numeric_limits<std::uint64_t>::max();

// Reader: every element contributes W bits: its bits 0 .. min(W,E)-1, then
// W-E fill bits (0, or the sign bit for signed T). The result is replaced
// by at most max_bits of that vector: callers that drop bits beyond a port's
// nets need not build them. W == 0 throws InternalFailure
// "attempt to divide by zero".
template <class T>
void array_to_bits(ElementView<const T> array, std::uint64_t w, std::vector<std::uint8_t>& out,
                   std::uint64_t max_bits = kAllBits);

// Writer: chunk j (W bits from j*W, the last one possibly shorter) goes to
// element j while both exist. Bits at E and above fold in by addition mod
// 2^E; signed T sign-extends from the chunk's own top bit. W == 0 throws
// InternalFailure "chunk size must be non-zero" before anything is written.
template <class T>
void bits_to_array(std::span<const std::uint8_t> bits, std::uint64_t w, ElementView<T> array);

// Boolean arrays: one bit per element, W unused.
void bool_array_to_bits(ElementView<const std::uint8_t> array, std::vector<std::uint8_t>& out,
                        std::uint64_t max_bits = kAllBits);
void bits_to_bool_array(std::span<const std::uint8_t> bits, ElementView<std::uint8_t> array);

#define KELMORA_BIT_CONVERT_EXTERN(T)                                                                      \
    extern template void array_to_bits<T>(ElementView<const T>, std::uint64_t, std::vector<std::uint8_t>&, \
                                          std::uint64_t);                                                  \
    extern template void bits_to_array<T>(std::span<const std::uint8_t>, std::uint64_t, ElementView<T>);
KELMORA_BIT_CONVERT_EXTERN(std::uint8_t)
KELMORA_BIT_CONVERT_EXTERN(std::uint16_t)
KELMORA_BIT_CONVERT_EXTERN(std::uint32_t)
KELMORA_BIT_CONVERT_EXTERN(std::uint64_t)
KELMORA_BIT_CONVERT_EXTERN(std::int8_t)
KELMORA_BIT_CONVERT_EXTERN(std::int16_t)
KELMORA_BIT_CONVERT_EXTERN(std::int32_t)
KELMORA_BIT_CONVERT_EXTERN(std::int64_t)
#undef KELMORA_BIT_CONVERT_EXTERN

}  // namespace kelmora
