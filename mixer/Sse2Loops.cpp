#include "mixer/Sse2Loops.h"

#if QUILLON_MIXER_WIDE
#include <emmintrin.h>

#include <cstring>

#include "mixer/WideRun.h"

namespace mixer {
namespace {

// Frame `index` and the one after it in one 32-bit read: the first in the low half.
[[nodiscard]] inline std::int32_t FramePair(const std::int16_t* data, std::int64_t position) noexcept {
    std::int32_t word = 0;
    std::memcpy(&word, data + (position >> 32), sizeof word);
    return word;
}

// The interpolated values of four frames, two per register: frame k's position is
// `position` + k x `delta`, and `fractions` holds the low 32 bits of the four positions.
inline void InterpolateFour(const std::int16_t* data, std::int64_t position, std::int64_t delta,
                            __m128i fractions, __m128d& values01, __m128d& values23) noexcept {
    const __m128i w01 = _mm_unpacklo_epi32(_mm_cvtsi32_si128(FramePair(data, position)),
                                           _mm_cvtsi32_si128(FramePair(data, position + delta)));
    const __m128i w23 = _mm_unpacklo_epi32(_mm_cvtsi32_si128(FramePair(data, position + 2 * delta)),
                                           _mm_cvtsi32_si128(FramePair(data, position + 3 * delta)));
    const __m128i pair = _mm_unpacklo_epi64(w01, w23);
    const __m128i s0 = _mm_srai_epi32(_mm_slli_epi32(pair, 16), 16);
    const __m128i difference = _mm_sub_epi32(_mm_srai_epi32(pair, 16), s0);
    // The top 31 fraction bits: below 2^31, so exact as signed 32-bit integers and as doubles.
    const __m128i top31 = _mm_srli_epi32(fractions, 1);
    const __m128d scale = _mm_set1_pd(fractionWeightScale);
    const __m128d weight01 = _mm_mul_pd(_mm_cvtepi32_pd(top31), scale);
    const __m128d weight23 = _mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(top31, 8)), scale);
    values01 = _mm_add_pd(_mm_cvtepi32_pd(s0), _mm_mul_pd(weight01, _mm_cvtepi32_pd(difference)));
    values23 = _mm_add_pd(_mm_cvtepi32_pd(_mm_srli_si128(s0, 8)),
                          _mm_mul_pd(weight23, _mm_cvtepi32_pd(_mm_srli_si128(difference, 8))));
}

// out[0..3] += (v0, v0, v1, v1) x (levels0, levels1), products and sums in double, stored as floats.
inline void AddTwo(float* out, __m128d values, __m128d levels0, __m128d levels1) noexcept {
    const __m128 current = _mm_loadu_ps(out);
    const __m128d first = _mm_add_pd(_mm_cvtps_pd(current), _mm_mul_pd(_mm_unpacklo_pd(values, values), levels0));
    const __m128d second =
        _mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(current, current)), _mm_mul_pd(_mm_unpackhi_pd(values, values), levels1));
    _mm_storeu_ps(out, _mm_movelh_ps(_mm_cvtpd_ps(first), _mm_cvtpd_ps(second)));
}

// `frames` frames (at least one), four per pass between the run's first frame and its tail.
template <bool backward, bool ramping>
std::int64_t MixSse2(float* out, std::int32_t frames, const std::int16_t* data, std::int64_t position,
                     std::int64_t step, Levels& levels) noexcept {
    WideRun run = StartWideRun<backward, ramping>(out, frames, data, position, step, levels);
    alignas(16) double rampLevels[2 * rampChunkFrames];
    const std::int64_t delta = run.delta;
    const auto delta32 = static_cast<std::uint32_t>(delta);
    const __m128i fractionAdvance = _mm_set1_epi32(static_cast<std::int32_t>(4u * delta32));
    while (run.framesLeft >= 4) {
        std::int32_t count = run.framesLeft & ~3;
        if constexpr (ramping) {
            count = count < rampChunkFrames ? count : rampChunkFrames;
            TakeRampLevels(run, levels, count, 1.0, rampLevels);
        }
        // The low 32 bits of the positions move by the low 32 bits of the advance, carries dropped.
        const auto first = static_cast<std::uint32_t>(run.position);
        __m128i fractions = _mm_set_epi32(static_cast<std::int32_t>(first + 3u * delta32),
                                          static_cast<std::int32_t>(first + 2u * delta32),
                                          static_cast<std::int32_t>(first + delta32), static_cast<std::int32_t>(first));
        const __m128d steady = _mm_set_pd(run.right, run.left);
        std::int64_t at = run.position;
        float* pass = run.out;
        for (std::int32_t k = 0; k < count; k += 4) {
            __m128d values01;
            __m128d values23;
            InterpolateFour(data, at, delta, fractions, values01, values23);
            if constexpr (ramping) {
                const double* ramp = rampLevels + 2 * k;
                AddTwo(pass, values01, _mm_load_pd(ramp), _mm_load_pd(ramp + 2));
                AddTwo(pass + 4, values23, _mm_load_pd(ramp + 4), _mm_load_pd(ramp + 6));
            } else {
                AddTwo(pass, values01, steady, steady);
                AddTwo(pass + 4, values23, steady, steady);
            }
            fractions = _mm_add_epi32(fractions, fractionAdvance);
            at += 4 * delta;
            pass += 8;
        }
        run.out = pass;
        run.position = at;
        run.framesLeft -= count;
    }
    return FinishWideRun<backward, ramping>(run, data, step, levels);
}

}  // namespace

std::int64_t MixTwoWide(float* out, std::int32_t frames, const std::int16_t* data, std::int64_t position,
                        std::int64_t step, bool backward, Levels& levels) noexcept {
    if (backward) {
        return levels.ramping ? MixSse2<true, true>(out, frames, data, position, step, levels)
                              : MixSse2<true, false>(out, frames, data, position, step, levels);
    }
    return levels.ramping ? MixSse2<false, true>(out, frames, data, position, step, levels)
                          : MixSse2<false, false>(out, frames, data, position, step, levels);
}

}  // namespace mixer
#endif
