#include "mixer/Wide512Loops.h"

#if QUILLON_MIXER_WIDE
#include <immintrin.h>

#include <cstring>

#include "mixer/WideRun.h"

namespace mixer {
namespace {

// GCC 12's AVX-512 header builds several intrinsics on a deliberately undefined register, which
// -Wmaybe-uninitialized reports.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
__attribute__((target("avx512f"))) inline __m512d InterpolateEight(const std::int16_t* data, __m512i positions) noexcept {
    const __m512i fractionMask = _mm512_set1_epi64(0xFFFFFFFFll);
    const __m512i exponent = _mm512_set1_epi64(0x4330000000000000ll);
    const __m512i index = _mm512_srli_epi64(positions, 32);
    // One 32-bit read per frame, as in the four-frame path; gathers are slower on the processors tried.
    alignas(64) std::int64_t lanes[8];
    _mm512_store_si512(lanes, index);
    std::int32_t words[8];
    for (int k = 0; k < 8; ++k) {
        std::memcpy(&words[k], data + lanes[k], sizeof(std::int32_t));
    }
    const __m256i pair = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words));
    const __m256i s0 = _mm256_srai_epi32(_mm256_slli_epi32(pair, 16), 16);
    const __m256i s1 = _mm256_srai_epi32(pair, 16);
    const __m512i top31 = _mm512_srli_epi64(_mm512_and_si512(positions, fractionMask), 1);
    const __m512d weight = _mm512_mul_pd(
        _mm512_sub_pd(_mm512_castsi512_pd(_mm512_or_si512(top31, exponent)), _mm512_castsi512_pd(exponent)),
        _mm512_set1_pd(fractionWeightScale));
    return _mm512_add_pd(_mm512_cvtepi32_pd(s0),
                         _mm512_mul_pd(weight, _mm512_cvtepi32_pd(_mm256_sub_epi32(s1, s0))));
}

// out[0..15] += (v0, v0, v1, v1, .. v7, v7) x levels, products and sums in double, stored as
// floats; `values` in the lane order 0, 4, 1, 5, 2, 6, 3, 7, so that an in-lane unpack gives the
// (left, right) order of the output: frames 0..3 from the low halves, 4..7 from the high ones.
__attribute__((target("avx512f"))) inline void AddEight(float* out, __m512d values, __m512d levels0123,
                                                         __m512d levels4567) noexcept {
    const __m512d v0123 = _mm512_unpacklo_pd(values, values);
    const __m512d v4567 = _mm512_unpackhi_pd(values, values);
    const __m512d low = _mm512_add_pd(_mm512_cvtps_pd(_mm256_loadu_ps(out)), _mm512_mul_pd(v0123, levels0123));
    const __m512d high = _mm512_add_pd(_mm512_cvtps_pd(_mm256_loadu_ps(out + 8)), _mm512_mul_pd(v4567, levels4567));
    _mm256_storeu_ps(out, _mm512_cvtpd_ps(low));
    _mm256_storeu_ps(out + 8, _mm512_cvtpd_ps(high));
}

// Steps of at most two frames: the eight frames of a pass then read at most 16 neighbouring
// sample frames, `first` .. `last` + 1 (the lowest and highest index among the lanes, plus the
// frame after the highest). They are read with one masked load, widened, and each lane picks its
// two frames out of them with a permute instead of a read of its own. Returns the interpolated
// values times 2^32, as exact integers: 2 x (s0 x 2^31 + (top 31 fraction bits) x (s1 - s0)),
// which is the scalar value over its 2^-32 weight.
__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl,bmi2"))) inline __m512d InterpolateEightNear(
    const std::int16_t* data, __m512i positions, std::int64_t first, std::int64_t last) noexcept {
    const auto count = static_cast<unsigned>(last - first + 2);  // 2..16
    const auto mask = static_cast<__mmask16>((1u << count) - 1u);
    const __m512i words = _mm512_zextsi256_si512(_mm256_maskz_loadu_epi16(mask, data + first));
    // Per 64-bit lane, a word permute puts frame s0 in word 1 and s1 in word 3 (words 0 and 2
    // zeroed): the lane's offset (index - first, 0..14) as the index of word 1, plus one as that
    // of word 3.
    const __m512i offset = _mm512_sub_epi64(_mm512_srli_epi64(positions, 32), _mm512_set1_epi64(first));
    const __m512i wordIndex = _mm512_add_epi64(_mm512_add_epi64(_mm512_slli_epi64(offset, 16), _mm512_slli_epi64(offset, 48)),
                                               _mm512_set1_epi64(std::int64_t{1} << 48));
    const __m512i placed = _mm512_maskz_permutexvar_epi16(static_cast<__mmask32>(0xAAAAAAAAu), wordIndex, words);
    const __m512i pairs = _mm512_srai_epi32(placed, 16);  // s0 in the low 32 bits, s1 in the high, sign-extended
    const __m512i difference = _mm512_sub_epi32(_mm512_srli_epi64(pairs, 32), pairs);  // s1 - s0, low 32 bits
    // The top 31 fraction bits in the low 32 bits of each lane (non-negative): a signed 32 x 32 bit
    // product, exact; |s1 - s0| < 2^17, so the sum below stays under 2^50.
    const __m512i product = _mm512_mul_epi32(_mm512_srli_epi32(positions, 1), difference);
    const __m512i scaled = _mm512_add_epi64(_mm512_slli_epi64(pairs, 32), _mm512_slli_epi64(product, 1));
    return _mm512_cvtepi64_pd(scaled);
}

// `frames` frames (at least one), eight per pass between the run's first frame and its tail.
template <bool backward, bool ramping>
__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl,bmi2"))) std::int64_t MixWide512(
    float* out, std::int32_t frames, const std::int16_t* data, std::int64_t position, std::int64_t step,
    Levels& levels) noexcept {
    WideRun run = StartWideRun<backward, ramping>(out, frames, data, position, step, levels);
    const std::int64_t delta = run.delta;
    // With steps of at most two frames the values come times 2^32 (see
    // InterpolateEightNear) and the levels take the 2^-32 instead: a power of two moves no
    // rounding, so each product keeps its bits.
    const bool near = (backward ? -delta : delta) <= 2 * oneFrame;
    const double levelFactor = near ? 1.0 / 4294967296.0 : 1.0;
    alignas(64) double rampLevels[2 * rampChunkFrames];
    while (run.framesLeft >= 8) {
        std::int32_t count = run.framesLeft & ~7;
        if constexpr (ramping) {
            count = count < rampChunkFrames ? count : rampChunkFrames;
            TakeRampLevels(run, levels, count, levelFactor, rampLevels);
        }
        __m512i positions = _mm512_add_epi64(
            _mm512_set1_epi64(run.position),
            _mm512_set_epi64(7 * delta, 3 * delta, 6 * delta, 2 * delta, 5 * delta, delta, 4 * delta, 0));
        const __m512i advance = _mm512_set1_epi64(8 * delta);
        const double l = run.left * levelFactor;
        const double r = run.right * levelFactor;
        const __m512d steady = _mm512_set_pd(r, l, r, l, r, l, r, l);
        float* pass = run.out;
        if (near) {
            std::int64_t passStart = run.position;
            for (std::int32_t k = 0; k < count; k += 8) {
                const std::int64_t passEnd = passStart + 7 * delta;
                const std::int64_t first = (backward ? passEnd : passStart) >> 32;
                const std::int64_t last = (backward ? passStart : passEnd) >> 32;
                const __m512d values = InterpolateEightNear(data, positions, first, last);
                if constexpr (ramping) {
                    AddEight(pass, values, _mm512_load_pd(rampLevels + 2 * k), _mm512_load_pd(rampLevels + 2 * k + 8));
                } else {
                    AddEight(pass, values, steady, steady);
                }
                positions = _mm512_add_epi64(positions, advance);
                passStart += 8 * delta;
                pass += 16;
            }
        } else {
            for (std::int32_t k = 0; k < count; k += 8) {
                const __m512d values = InterpolateEight(data, positions);
                if constexpr (ramping) {
                    AddEight(pass, values, _mm512_load_pd(rampLevels + 2 * k), _mm512_load_pd(rampLevels + 2 * k + 8));
                } else {
                    AddEight(pass, values, steady, steady);
                }
                positions = _mm512_add_epi64(positions, advance);
                pass += 16;
            }
        }
        run.out = pass;
        run.position += static_cast<std::int64_t>(count) * delta;
        run.framesLeft -= count;
    }
    return FinishWideRun<backward, ramping>(run, data, step, levels);
}

#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace

std::int64_t MixEightWide(float* out, std::int32_t frames, const std::int16_t* data, std::int64_t position,
                          std::int64_t step, bool backward, Levels& levels) noexcept {
    if (backward) {
        return levels.ramping ? MixWide512<true, true>(out, frames, data, position, step, levels)
                              : MixWide512<true, false>(out, frames, data, position, step, levels);
    }
    return levels.ramping ? MixWide512<false, true>(out, frames, data, position, step, levels)
                          : MixWide512<false, false>(out, frames, data, position, step, levels);
}

}  // namespace mixer
#endif
