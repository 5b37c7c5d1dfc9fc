/*
 * Converts between integer arrays and bit vectors of one byte per bit. array_to_bits spreads each
 * element over W bits, and bits_to_array folds W-bit chunks back into elements; the boolean pair
 * maps one element to one bit. Elements are read and written only through ElementView get/set, so
 * strided or unaligned memory works. The instantiations at the end cover the eight integer types
 * that the header's extern declarations name.
 */
#include "bit_convert.hpp"

#include <algorithm>

#include "kelmora/errors.hpp"

namespace kelmora {

namespace {

// Caps at kAllBits instead of wrapping, so an element count times width can never wrap to a small
// size. Example: 2^33 * 2^32 gives kAllBits.
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
    if (a != 0 && b > kAllBits / a) return kAllBits;
    return a * b;
}

}  // namespace

template <class T>
void array_to_bits(ElementView<const T> array, std::uint64_t w, std::vector<std::uint8_t>& out,
                   std::uint64_t max_bits) {
    using U = std::make_unsigned_t<T>;
    constexpr std::uint64_t e = 8 * sizeof(T);
    if (w == 0) throw InternalFailure("attempt to divide by zero");

    // Bits past max_bits are never produced, and a read cut short by it may stop partway through
    // an element.
    const std::uint64_t total = std::min(saturating_mul(array.size, w), max_bits);
    out.resize(total);
    std::uint8_t* dst = out.data();
    std::uint64_t remaining = total;
    for (std::size_t i = 0; i < array.size && remaining != 0; ++i) {
        const U v = static_cast<U>(array.get(i));
        // Example: T = int8, W = 12, element -1: eight 1 bits come from the value, then four fill
        // bits copy the sign, 1. Example: W = 3, element 5 gives bits 1, 0, 1.
        const std::uint64_t own = std::min({w, e, remaining});
        for (std::uint64_t k = 0; k < own; ++k) *dst++ = static_cast<std::uint8_t>((v >> k) & 1u);
        remaining -= own;
        // Fill is needed only when W exceeds the element width E.
        if (w > e && remaining != 0) {
            const std::uint8_t fill = std::is_signed_v<T> ? static_cast<std::uint8_t>((v >> (e - 1)) & 1u) : 0;
            const std::uint64_t n = std::min(w - e, remaining);
            std::fill_n(dst, n, fill);
            dst += n;
            remaining -= n;
        }
    }
}

template <class T>
void bits_to_array(std::span<const std::uint8_t> bits, std::uint64_t w, ElementView<T> array) {
    using U = std::make_unsigned_t<T>;
    constexpr std::uint64_t e = 8 * sizeof(T);
    if (w == 0) throw InternalFailure("chunk size must be non-zero");

    std::size_t j = 0;
    for (std::uint64_t start = 0; start < bits.size() && j < array.size; start += w, ++j) {
        const std::uint64_t n = std::min<std::uint64_t>(w, bits.size() - start);
        const std::uint8_t* chunk = bits.data() + start;
        // Arithmetic in 64 bits: 2^64 is a multiple of 2^E, so truncating
        // to U at the end gives the sum modulo 2^E.
        std::uint64_t acc = 0;
        for (std::uint64_t k = 0; k < n; ++k)
            if (chunk[k] != 0) acc += std::uint64_t{1} << (k % e);
        if constexpr (std::is_signed_v<T>) {
            // Example: int8 with a chunk of 1, 1, 1, 1: acc is 15 and the top bit is set, so every
            // bit from 3 up is set and the element becomes -1.
            if (chunk[n - 1] != 0) acc |= ~std::uint64_t{0} << ((n - 1) % e);
        }
        array.set(j, static_cast<T>(static_cast<U>(acc)));
        // Only the last chunk can be shorter, so stop after it.
        if (n < w) break;  // that was the last, shorter chunk
    }
}

// Any nonzero element becomes bit 1; at most max_bits elements are read.
void bool_array_to_bits(ElementView<const std::uint8_t> array, std::vector<std::uint8_t>& out, std::uint64_t max_bits) {
    const std::uint64_t total = std::min<std::uint64_t>(array.size, max_bits);
    out.resize(total);
    for (std::uint64_t i = 0; i < total; ++i) out[i] = array.get(i) != 0 ? 1 : 0;
}

void bits_to_bool_array(std::span<const std::uint8_t> bits, ElementView<std::uint8_t> array) {
    // Writes as many elements as both sides have, and elements past the bits stay untouched.
    const std::size_t n = std::min(bits.size(), array.size);
    for (std::size_t i = 0; i < n; ++i) array.set(i, bits[i] != 0 ? 1 : 0);
}

#define KELMORA_BIT_CONVERT_INSTANTIATE(T)                                                                          \
    template void array_to_bits<T>(ElementView<const T>, std::uint64_t, std::vector<std::uint8_t>&, std::uint64_t); \
    template void bits_to_array<T>(std::span<const std::uint8_t>, std::uint64_t, ElementView<T>);
KELMORA_BIT_CONVERT_INSTANTIATE(std::uint8_t)
KELMORA_BIT_CONVERT_INSTANTIATE(std::uint16_t)
KELMORA_BIT_CONVERT_INSTANTIATE(std::uint32_t)
KELMORA_BIT_CONVERT_INSTANTIATE(std::uint64_t)
KELMORA_BIT_CONVERT_INSTANTIATE(std::int8_t)
KELMORA_BIT_CONVERT_INSTANTIATE(std::int16_t)
KELMORA_BIT_CONVERT_INSTANTIATE(std::int32_t)
KELMORA_BIT_CONVERT_INSTANTIATE(std::int64_t)
#undef KELMORA_BIT_CONVERT_INSTANTIATE

}  // namespace kelmora
