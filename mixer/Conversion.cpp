#include "mixer/Conversion.h"

#include <cstddef>

#if QUILLON_MIXER_WIDE
#include <emmintrin.h>
#include <immintrin.h>
#endif

namespace mixer {
namespace {

constexpr double highest = 32767.0;
constexpr double lowest = -32768.0;
// Adding and removing 1.5 x 2^52 rounds a double of magnitude below 2^51 to an integer, halves
// to even, in plain double-precision arithmetic; the clamp first keeps it in that range.
constexpr double roundingBias = 6755399441055744.0;

[[nodiscard]] inline std::int16_t ConvertOne(double value) noexcept {
    value = value > highest ? highest : value;
    value = value < lowest ? lowest : value;
    value = value == value ? value : 0.0;  // NaN
    return static_cast<std::int16_t>((value + roundingBias) - roundingBias);
}

#if QUILLON_MIXER_WIDE
// ConvertOne on two values: NaN to 0 first (the clamps below would keep it as a limit), then the
// clamps, the rounding bias and a conversion that is exact on the integers the bias leaves.
[[nodiscard]] inline __m128i ConvertTwoSse2(__m128d value) noexcept {
    value = _mm_and_pd(value, _mm_cmpord_pd(value, value));
    value = _mm_max_pd(_mm_min_pd(value, _mm_set1_pd(highest)), _mm_set1_pd(lowest));
    const __m128d bias = _mm_set1_pd(roundingBias);
    return _mm_cvttpd_epi32(_mm_sub_pd(_mm_add_pd(value, bias), bias));
}

// Four frames a pass; returns how many frames it converted.
std::size_t ConvertSse2(std::int16_t* out, const double* left, const double* right, std::size_t frames) noexcept {
    std::size_t i = 0;
    for (; i + 4 <= frames; i += 4) {
        const __m128i l = _mm_unpacklo_epi64(ConvertTwoSse2(_mm_loadu_pd(left + i)), ConvertTwoSse2(_mm_loadu_pd(left + i + 2)));
        const __m128i r =
            _mm_unpacklo_epi64(ConvertTwoSse2(_mm_loadu_pd(right + i)), ConvertTwoSse2(_mm_loadu_pd(right + i + 2)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i),
                         _mm_packs_epi32(_mm_unpacklo_epi32(l, r), _mm_unpackhi_epi32(l, r)));
    }
    return i;
}

// The same on four values, up to the rounding bias: the rounded value is then the low 32 bits of
// each double (the bias has none there, and the sum's lowest bit is worth 1), so no conversion is
// needed.
__attribute__((target("avx2"))) inline __m256i RoundedFour(__m256d value) noexcept {
    value = _mm256_and_pd(value, _mm256_cmp_pd(value, value, _CMP_ORD_Q));
    value = _mm256_max_pd(_mm256_min_pd(value, _mm256_set1_pd(highest)), _mm256_set1_pd(lowest));
    return _mm256_castpd_si256(_mm256_add_pd(value, _mm256_set1_pd(roundingBias)));
}

__attribute__((target("avx2"))) std::size_t ConvertWide(std::int16_t* out, const double* left, const double* right,
                                                        std::size_t frames) noexcept {
    std::size_t i = 0;
    for (; i + 4 <= frames; i += 4) {
        // Per 64-bit lane, the left value's low 16 bits and the right one's above them: a frame.
        const __m256i lanes = _mm256_blend_epi16(RoundedFour(_mm256_loadu_pd(left + i)),
                                                 _mm256_slli_epi64(RoundedFour(_mm256_loadu_pd(right + i)), 16), 0x22);
        const __m256i packed = _mm256_permutevar8x32_epi32(lanes, _mm256_set_epi32(7, 5, 3, 1, 6, 4, 2, 0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm256_castsi256_si128(packed));
    }
    return i;
}

// GCC 12's AVX-512 header builds several intrinsics on a deliberately undefined register, which
// -Wmaybe-uninitialized and -Wuninitialized report.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
// The same on eight values.
__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"))) inline __m512i RoundedEight(__m512d value) noexcept {
    value = _mm512_maskz_mov_pd(_mm512_cmp_pd_mask(value, value, _CMP_ORD_Q), value);
    value = _mm512_max_pd(_mm512_min_pd(value, _mm512_set1_pd(highest)), _mm512_set1_pd(lowest));
    return _mm512_castpd_si512(_mm512_add_pd(value, _mm512_set1_pd(roundingBias)));
}

__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"))) std::size_t ConvertWide512(std::int16_t* out,
                                                                                         const double* left,
                                                                                         const double* right,
                                                                                         std::size_t frames) noexcept {
    std::size_t i = 0;
    for (; i + 8 <= frames; i += 8) {
        // Per 64-bit lane, the left value's low 16 bits and the right one's above them: a frame.
        const __m512i lanes = _mm512_mask_blend_epi16(0x22222222u, RoundedEight(_mm512_loadu_pd(left + i)),
                                                      _mm512_slli_epi64(RoundedEight(_mm512_loadu_pd(right + i)), 16));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * i), _mm512_cvtepi64_epi32(lanes));
    }
    return i;
}

#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

}  // namespace

void ConvertBlock(std::int16_t* out, const double* left, const double* right, std::int32_t frameCount,
                  MixerLoops loops) noexcept {
    if (out == nullptr || left == nullptr || right == nullptr || frameCount <= 0) {
        return;
    }
    const auto frames = static_cast<std::size_t>(frameCount);
    std::size_t i = 0;
#if QUILLON_MIXER_WIDE
    const MixerLoops available = AvailableLoops(loops);
    if (available == MixerLoops::EightWide) {
        i = ConvertWide512(out, left, right, frames);
    } else if (available == MixerLoops::FourWide) {
        i = ConvertWide(out, left, right, frames);
    } else if (available == MixerLoops::TwoWide) {
        i = ConvertSse2(out, left, right, frames);
    }
#else
    static_cast<void>(loops);
#endif
    for (; i < frames; ++i) {
        out[2 * i] = ConvertOne(left[i]);
        out[2 * i + 1] = ConvertOne(right[i]);
    }
}

}  // namespace mixer
