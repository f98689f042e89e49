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
    // Word pairs times (1, 0) and (-1, 1): s0 and s1 - s0, sign-extended.
    const __m128i s0 = _mm_madd_epi16(pair, _mm_set1_epi32(0x00000001));
    const __m128i difference = _mm_madd_epi16(pair, _mm_set1_epi32(0x0001FFFF));
    // The top 31 fraction bits: below 2^31, so exact as signed 32-bit integers and as doubles.
    const __m128i top31 = _mm_srli_epi32(fractions, 1);
    const __m128d scale = _mm_set1_pd(fractionWeightScale);
    const __m128d weight01 = _mm_mul_pd(_mm_cvtepi32_pd(top31), scale);
    const __m128d weight23 = _mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(top31, 8)), scale);
    values01 = _mm_add_pd(_mm_cvtepi32_pd(s0), _mm_mul_pd(weight01, _mm_cvtepi32_pd(difference)));
    values23 = _mm_add_pd(_mm_cvtepi32_pd(_mm_srli_si128(s0, 8)),
                          _mm_mul_pd(weight23, _mm_cvtepi32_pd(_mm_srli_si128(difference, 8))));
}

// Two values rounded to single precision, as doubles (see RoundToSingle).
inline __m128d RoundToSingleTwo(__m128d x) noexcept {
    const __m128d scaled = _mm_mul_pd(x, _mm_set1_pd(singleSplitFactor));
    return _mm_sub_pd(scaled, _mm_sub_pd(scaled, x));
}

// The values of two frames in `side` += values x `levels`: products and sums in double, each sum
// rounded to single precision.
inline void AddTwo(double* side, __m128d values, __m128d levels) noexcept {
    _mm_storeu_pd(side, RoundToSingleTwo(_mm_add_pd(_mm_loadu_pd(side), _mm_mul_pd(values, levels))));
}

// `frames` frames (at least one), four per pass between the run's first frame and its tail.
template <bool backward, bool ramping>
std::int64_t MixSse2(StereoOut out, std::int32_t frames, const std::int16_t* data, std::int64_t position,
                     std::int64_t step, Levels& levels) noexcept {
    WideRun run = StartWideRun<backward, ramping>(out, frames, data, position, step, levels);
    alignas(16) double rampLeft[rampChunkFrames];
    alignas(16) double rampRight[rampChunkFrames];
    const std::int64_t delta = run.delta;
    const auto delta32 = static_cast<std::uint32_t>(delta);
    const __m128i fractionAdvance = _mm_set1_epi32(static_cast<std::int32_t>(4u * delta32));
    while (run.framesLeft >= 4) {
        std::int32_t count = run.framesLeft & ~3;
        if constexpr (ramping) {
            count = count < rampChunkFrames ? count : rampChunkFrames;
            TakeRampLevels(run, levels, count, 1.0, rampLeft, rampRight);
        }
        // The low 32 bits of the positions move by the low 32 bits of the advance, carries dropped.
        const auto first = static_cast<std::uint32_t>(run.position);
        __m128i fractions = _mm_set_epi32(static_cast<std::int32_t>(first + 3u * delta32),
                                          static_cast<std::int32_t>(first + 2u * delta32),
                                          static_cast<std::int32_t>(first + delta32), static_cast<std::int32_t>(first));
        const __m128d steadyLeft = _mm_set1_pd(run.left);
        const __m128d steadyRight = _mm_set1_pd(run.right);
        std::int64_t at = run.position;
        StereoOut pass = run.out;
        for (std::int32_t k = 0; k < count; k += 4) {
            __m128d values01;
            __m128d values23;
            InterpolateFour(data, at, delta, fractions, values01, values23);
            if constexpr (ramping) {
                AddTwo(pass.left, values01, _mm_load_pd(rampLeft + k));
                AddTwo(pass.left + 2, values23, _mm_load_pd(rampLeft + k + 2));
                AddTwo(pass.right, values01, _mm_load_pd(rampRight + k));
                AddTwo(pass.right + 2, values23, _mm_load_pd(rampRight + k + 2));
            } else {
                AddTwo(pass.left, values01, steadyLeft);
                AddTwo(pass.left + 2, values23, steadyLeft);
                AddTwo(pass.right, values01, steadyRight);
                AddTwo(pass.right + 2, values23, steadyRight);
            }
            fractions = _mm_add_epi32(fractions, fractionAdvance);
            at += 4 * delta;
            pass = Skip(pass, 4);
        }
        run.out = pass;
        run.position = at;
        run.framesLeft -= count;
    }
    return FinishWideRun<backward, ramping>(run, data, step, levels);
}

}  // namespace

std::int64_t MixTwoWide(StereoOut out, std::int32_t frames, const std::int16_t* data, std::int64_t position,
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
