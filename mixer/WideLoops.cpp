#include "mixer/WideLoops.h"

#if QUILLON_MIXER_WIDE
#include <immintrin.h>

#include <cstring>

#include "mixer/WideRun.h"

namespace mixer {
namespace {

// The 32.32 positions of four frames as (interpolated value) doubles, read from `data`.
__attribute__((target("avx2"))) inline __m256d InterpolateFour(const std::int16_t* data, __m256i positions) noexcept {
    const __m256i fractionMask = _mm256_set1_epi64x(0xFFFFFFFFll);
    const __m256i exponent = _mm256_set1_epi64x(0x4330000000000000ll);  // 2^52: the bits of an exact small integer
    // One 32-bit read at frame `index` gives that frame in its low half and the next in its high half.
    const __m256i index = _mm256_srli_epi64(positions, 32);
    alignas(32) std::int64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), index);
    std::int32_t words[4];
    for (int k = 0; k < 4; ++k) {
        std::memcpy(&words[k], data + lanes[k], sizeof(std::int32_t));
    }
    const __m128i pair = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words));
    const __m128i s0 = _mm_srai_epi32(_mm_slli_epi32(pair, 16), 16);
    const __m128i s1 = _mm_srai_epi32(pair, 16);
    const __m256i top31 = _mm256_srli_epi64(_mm256_and_si256(positions, fractionMask), 1);
    const __m256d weight = _mm256_mul_pd(
        _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(top31, exponent)), _mm256_castsi256_pd(exponent)),
        _mm256_set1_pd(fractionWeightScale));
    return _mm256_add_pd(_mm256_cvtepi32_pd(s0), _mm256_mul_pd(weight, _mm256_cvtepi32_pd(_mm_sub_epi32(s1, s0))));
}

// out[0..7] += (v0, v0, v1, v1, v2, v2, v3, v3) x levels, products and sums in double, stored as floats.
__attribute__((target("avx2"))) inline void AddFour(float* out, __m256d values, __m256d levels01,
                                                     __m256d levels23) noexcept {
    const __m256 current = _mm256_loadu_ps(out);
    const __m256d v01 = _mm256_permute4x64_pd(values, 0x50);
    const __m256d v23 = _mm256_permute4x64_pd(values, 0xFA);
    const __m256d low = _mm256_add_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(current)), _mm256_mul_pd(v01, levels01));
    const __m256d high = _mm256_add_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(current, 1)), _mm256_mul_pd(v23, levels23));
    _mm256_storeu_ps(out, _mm256_set_m128(_mm256_cvtpd_ps(high), _mm256_cvtpd_ps(low)));
}

// `frames` frames (at least one), four per pass between the run's first frame and its tail.
template <bool backward, bool ramping>
__attribute__((target("avx2"))) std::int64_t MixWide(float* out, std::int32_t frames, const std::int16_t* data,
                                                      std::int64_t position, std::int64_t step,
                                                      Levels& levels) noexcept {
    WideRun run = StartWideRun<backward, ramping>(out, frames, data, position, step, levels);
    alignas(32) double rampLevels[2 * rampChunkFrames];
    while (run.framesLeft >= 4) {
        std::int32_t count = run.framesLeft & ~3;
        if constexpr (ramping) {
            count = count < rampChunkFrames ? count : rampChunkFrames;
            TakeRampLevels(run, levels, count, 1.0, rampLevels);
        }
        const std::int64_t delta = run.delta;
        __m256i positions =
            _mm256_add_epi64(_mm256_set1_epi64x(run.position), _mm256_set_epi64x(3 * delta, 2 * delta, delta, 0));
        const __m256i advance = _mm256_set1_epi64x(4 * delta);
        const __m256d steady = _mm256_set_pd(run.right, run.left, run.right, run.left);
        float* pass = run.out;
        for (std::int32_t k = 0; k < count; k += 4) {
            const __m256d values = InterpolateFour(data, positions);
            if constexpr (ramping) {
                AddFour(pass, values, _mm256_load_pd(rampLevels + 2 * k), _mm256_load_pd(rampLevels + 2 * k + 4));
            } else {
                AddFour(pass, values, steady, steady);
            }
            positions = _mm256_add_epi64(positions, advance);
            pass += 8;
        }
        run.out = pass;
        run.position += static_cast<std::int64_t>(count) * delta;
        run.framesLeft -= count;
    }
    return FinishWideRun<backward, ramping>(run, data, step, levels);
}

}  // namespace

std::int64_t MixFourWide(float* out, std::int32_t frames, const std::int16_t* data, std::int64_t position,
                         std::int64_t step, bool backward, Levels& levels) noexcept {
    if (backward) {
        return levels.ramping ? MixWide<true, true>(out, frames, data, position, step, levels)
                              : MixWide<true, false>(out, frames, data, position, step, levels);
    }
    return levels.ramping ? MixWide<false, true>(out, frames, data, position, step, levels)
                          : MixWide<false, false>(out, frames, data, position, step, levels);
}

}  // namespace mixer
#endif
