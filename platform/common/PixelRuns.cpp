/*
 * Fills and colour-keyed copies of pixel runs, working on bytes so rows need no alignment. The
 * 16-bit keyed copy first normalises the key range, then, where SSE2 is compiled in, handles whole
 * groups of eight pixels, or blocks of thirty-two for a black key, with vector compares and
 * finishes the remainder with a scalar loop. Pixels inside the key are never written.
 */
#include "platform/common/PixelRuns.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::common {
namespace {

constexpr std::uint32_t largestPixel16 = 0xFFFF;

// Pixels are little-endian in memory whatever the host's byte order: bytes 0x34, 0x12 make 0x1234.
[[nodiscard]] std::uint32_t LoadPixel16(const std::uint8_t* at) noexcept {
    return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8);
}

void CopyKeyedScalar16(std::uint8_t* to, const std::uint8_t* from, std::size_t count, std::uint32_t low,
                       std::uint32_t high) noexcept {
    for (std::size_t i = 0; i < 2 * count; i += 2) {
        const std::uint32_t value = LoadPixel16(from + i);
        // A pixel is copied only when it lies outside low..high; keyed pixels leave the
        // destination bytes untouched.
        if (value < low || value > high) {
            to[i] = from[i];
            to[i + 1] = from[i + 1];
        }
    }
}

#if defined(__SSE2__)

// Eight pixels: those where `keep` is all ones come from `source`, the others stay as they are;
// a group with nothing to keep is not written.
void Blend8(std::uint8_t* to, __m128i source, __m128i keep) noexcept {
    // movemask takes one bit per byte, so 0 means none of the eight pixels is kept and 0xFFFF
    // means all of them are.
    const int kept = _mm_movemask_epi8(keep);
    if (kept == 0) {
        return;
    }
    // Only a partly kept group reads the old destination and merges, so a fully kept group is a
    // plain store.
    if (kept != 0xFFFF) {
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to));
        source = _mm_or_si128(_mm_and_si128(keep, source), _mm_andnot_si128(keep, old));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), source);
}

[[nodiscard]] __m128i Load8(const std::uint8_t* from) noexcept {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
}

// Key black only, the key of every surface of the show: layers that are mostly black are passed
// over 32 pixels (64 bytes) per test.
std::size_t CopyKeyedBlack16(std::uint8_t* to, const std::uint8_t* from, std::size_t count) noexcept {
    const __m128i zero = _mm_setzero_si128();
    // Comparing zero with itself gives all-ones lanes, used to invert the equal-to-black masks
    // below.
    const __m128i ones = _mm_cmpeq_epi16(zero, zero);
    std::size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m128i a = Load8(from + 2 * i);
        const __m128i b = Load8(from + 2 * i + 16);
        const __m128i c = Load8(from + 2 * i + 32);
        const __m128i d = Load8(from + 2 * i + 48);
        const __m128i any = _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
        // The OR of the four loads is zero only when all 32 pixels are black; then the block is
        // skipped without touching the destination.
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, zero)) == 0xFFFF) {
            continue;
        }
        Blend8(to + 2 * i, a, _mm_xor_si128(_mm_cmpeq_epi16(a, zero), ones));
        Blend8(to + 2 * i + 16, b, _mm_xor_si128(_mm_cmpeq_epi16(b, zero), ones));
        Blend8(to + 2 * i + 32, c, _mm_xor_si128(_mm_cmpeq_epi16(c, zero), ones));
        Blend8(to + 2 * i + 48, d, _mm_xor_si128(_mm_cmpeq_epi16(d, zero), ones));
    }
    // Leftover whole groups of eight run one at a time; the returned count leaves the rest to the
    // scalar loop, e.g. count 45 returns 40.
    for (; i + 8 <= count; i += 8) {
        const __m128i a = Load8(from + 2 * i);
        Blend8(to + 2 * i, a, _mm_xor_si128(_mm_cmpeq_epi16(a, zero), ones));
    }
    return i;
}

// Any key range within 0..0xFFFF: SSE2 compares signed words, so both sides are moved by 0x8000.
std::size_t CopyKeyedRange16(std::uint8_t* to, const std::uint8_t* from, std::size_t count, std::uint32_t low,
                             std::uint32_t high) noexcept {
    const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
    // Example: key 0x0000..0x00FF biases to 0x8000..0x80FF, read as signed -32768..-32513, while
    // pixel 0xFFFF biases to 0x7FFF, above the high end, so it is kept.
    const __m128i lowBiased = _mm_set1_epi16(static_cast<short>(static_cast<std::uint16_t>(low ^ 0x8000u)));
    const __m128i highBiased = _mm_set1_epi16(static_cast<short>(static_cast<std::uint16_t>(high ^ 0x8000u)));
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i a = Load8(from + 2 * i);
        const __m128i biased = _mm_xor_si128(a, bias);
        // keep marks pixels below low or above high, the same test as the scalar loop.
        const __m128i keep =
            _mm_or_si128(_mm_cmplt_epi16(biased, lowBiased), _mm_cmpgt_epi16(biased, highBiased));
        Blend8(to + 2 * i, a, keep);
    }
    return i;
}

#endif

}  // namespace

void FillPixels16(std::uint8_t* to, std::size_t count, std::uint16_t colour) noexcept {
    const auto lowByte = static_cast<std::uint8_t>(colour & 0xFF);
    const auto highByte = static_cast<std::uint8_t>(colour >> 8);
    const std::size_t bytes = 2 * count;
    // When both bytes match, as for 0x0000 or 0xFFFF, one memset fills the run.
    if (lowByte == highByte) {
        std::memset(to, lowByte, bytes);
        return;
    }
    // Otherwise a 64-byte pattern is laid down block by block and the tail copy takes the last
    // bytes - at, under 64; 64 being even keeps the byte pairs in phase.
    std::uint8_t pattern[64];
    for (std::size_t at = 0; at < sizeof pattern; at += 2) {
        pattern[at] = lowByte;
        pattern[at + 1] = highByte;
    }
    std::size_t at = 0;
    for (; at + sizeof pattern <= bytes; at += sizeof pattern) {
        std::memcpy(to + at, pattern, sizeof pattern);
    }
    std::memcpy(to + at, pattern, bytes - at);
}

void CopyKeyedPixels16(std::uint8_t* to, const std::uint8_t* from, std::size_t count, std::uint32_t low,
                       std::uint32_t high) noexcept {
    // low above high, or a range starting past 0xFFFF, keys nothing, so the run is copied whole.
    if (low > high || low > largestPixel16) {
        std::memcpy(to, from, 2 * count);
        return;
    }
    // A high end past 0xFFFF is cut to it; e.g. 0..0x1FFFF becomes 0..0xFFFF, which keys every
    // pixel.
    high = std::min(high, largestPixel16);
    if (low == 0 && high == largestPixel16) {
        return;  // every value is keyed
    }
    std::size_t done = 0;
#if defined(__SSE2__)
    // Only the black-only key takes the 32-pixel path; any other range uses the biased compare.
    done = low == 0 && high == 0 ? CopyKeyedBlack16(to, from, count) : CopyKeyedRange16(to, from, count, low, high);
#endif
    // The scalar loop starts where the vector loops stopped; without SSE2 done stays 0 and it does
    // the whole run.
    CopyKeyedScalar16(to + 2 * done, from + 2 * done, count - done, low, high);
}

void CopyKeyedPixels8(std::uint8_t* to, const std::uint8_t* from, std::size_t count, std::uint32_t low,
                      std::uint32_t high) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        // With low above high every byte is below low or above high, so all are copied, as in the
        // 16-bit copy.
        if (from[i] < low || from[i] > high) {
            to[i] = from[i];
        }
    }
}

}  // namespace platform::common
