#include "mixer/Conversion.h"

#include <cstddef>

#if QUILLON_MIXER_WIDE
#include <immintrin.h>
#endif

namespace mixer {
namespace {

// Adding and removing 1.5 x 2^23 rounds a float of magnitude below 2^22 to an integer, halves
// to even, in plain single-precision arithmetic; the clamp first keeps it in that range.
constexpr float roundingBias = 12582912.0f;

#if QUILLON_MIXER_WIDE
// ConvertBlock's steps on eight values at a time: the same clamps, the NaN test and the
// rounding bias, then a conversion that is exact on the integers the bias leaves. Returns how
// many values it converted (a multiple of eight).
__attribute__((target("avx2"))) std::size_t ConvertWide(std::int16_t* out, const float* in, std::size_t count) noexcept {
    const __m256 high = _mm256_set1_ps(32767.0f);
    const __m256 low = _mm256_set1_ps(-32768.0f);
    const __m256 bias = _mm256_set1_ps(12582912.0f);
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256 value = _mm256_loadu_ps(in + i);
        const __m256 ordered = _mm256_cmp_ps(value, value, _CMP_ORD_Q);
        value = _mm256_blendv_ps(value, high, _mm256_cmp_ps(value, high, _CMP_GT_OQ));
        value = _mm256_blendv_ps(value, low, _mm256_cmp_ps(value, low, _CMP_LT_OQ));
        value = _mm256_and_ps(value, ordered);
        value = _mm256_sub_ps(_mm256_add_ps(value, bias), bias);
        const __m256i whole = _mm256_cvttps_epi32(value);
        const __m128i packed = _mm_packs_epi32(_mm256_castsi256_si128(whole), _mm256_extracti128_si256(whole, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), packed);
    }
    return i;
}

// GCC 12's AVX-512 header builds several intrinsics on a deliberately undefined register, which
// -Wmaybe-uninitialized reports.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// The same sixteen values at a time in AVX-512 registers; the clamped integers fit 16 bits, so the
// saturating narrowing store keeps them as they are.
__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"))) std::size_t ConvertWide512(std::int16_t* out,
                                                                                         const float* in,
                                                                                         std::size_t count) noexcept {
    const __m512 high = _mm512_set1_ps(32767.0f);
    const __m512 low = _mm512_set1_ps(-32768.0f);
    const __m512 bias = _mm512_set1_ps(12582912.0f);
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        __m512 value = _mm512_loadu_ps(in + i);
        const __mmask16 ordered = _mm512_cmp_ps_mask(value, value, _CMP_ORD_Q);
        value = _mm512_mask_blend_ps(_mm512_cmp_ps_mask(value, high, _CMP_GT_OQ), value, high);
        value = _mm512_mask_blend_ps(_mm512_cmp_ps_mask(value, low, _CMP_LT_OQ), value, low);
        value = _mm512_maskz_mov_ps(ordered, value);
        value = _mm512_sub_ps(_mm512_add_ps(value, bias), bias);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm512_cvtsepi32_epi16(_mm512_cvttps_epi32(value)));
    }
    return i;
}

#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

}  // namespace

void ConvertBlock(std::int16_t* out, const float* in, std::int32_t frameCount, MixerLoops loops) noexcept {
    if (out == nullptr || in == nullptr || frameCount <= 0) {
        return;
    }
    const std::size_t count = 2 * static_cast<std::size_t>(frameCount);
    std::size_t i = 0;
#if QUILLON_MIXER_WIDE
    const MixerLoops available = AvailableLoops(loops);
    if (available == MixerLoops::EightWide) {
        i = ConvertWide512(out, in, count);
    } else if (available == MixerLoops::FourWide) {
        i = ConvertWide(out, in, count);
    }
#else
    static_cast<void>(loops);
#endif
    for (; i < count; ++i) {
        float value = in[i];
        value = value > 32767.0f ? 32767.0f : value;
        value = value < -32768.0f ? -32768.0f : value;
        value = value == value ? value : 0.0f;  // NaN
        out[i] = static_cast<std::int16_t>((value + roundingBias) - roundingBias);
    }
}

}  // namespace mixer
