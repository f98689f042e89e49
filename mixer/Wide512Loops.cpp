#include "mixer/Wide512Loops.h"

#if QUILLON_MIXER_WIDE
#include <immintrin.h>

#include <cstring>

#include "mixer/WideRun.h"

namespace mixer {
namespace {

// GCC 12's AVX-512 header builds several intrinsics on a deliberately undefined register, which
// -Wmaybe-uninitialized and -Wuninitialized report.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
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

// Eight values rounded to single precision, as doubles (see RoundToSingle).
__attribute__((target("avx512f"))) inline __m512d RoundToSingleEight(__m512d x) noexcept {
    const __m512d scaled = _mm512_mul_pd(x, _mm512_set1_pd(singleSplitFactor));
    return _mm512_sub_pd(scaled, _mm512_sub_pd(scaled, x));
}

// The eight frames' left values += values x `left`, right values += values x `right`: products
// and sums in double, each sum rounded to single precision.
__attribute__((target("avx512f"))) inline void AddEight(StereoOut out, __m512d values, __m512d left,
                                                         __m512d right) noexcept {
    _mm512_storeu_pd(out.left, RoundToSingleEight(_mm512_add_pd(_mm512_loadu_pd(out.left), _mm512_mul_pd(values, left))));
    _mm512_storeu_pd(out.right,
                     RoundToSingleEight(_mm512_add_pd(_mm512_loadu_pd(out.right), _mm512_mul_pd(values, right))));
}

// Steps of at most two frames: the eight frames of a pass then read at most 16 neighbouring
// sample frames, from `first` (the lowest index among the lanes) on. They are read at once (the
// guard frames after every sample cover the reads past its end), and a word permute gives each
// lane its two frames, twice: (s0, s1, s0, s1). `adjust` holds, in each lane's four words,
// -first, 1 - first, -first, 1 - first. Returns the interpolated values times 2^32, as exact
// integers: s0 x 2^32 + 2 x (top 31 fraction bits) x (s1 - s0), which is the scalar value over its
// 2^-32 weight.
__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"))) inline __m512d InterpolateEightNear(
    const std::int16_t* data, __m512i positions, std::int64_t first, __m512i adjust) noexcept {
    const __m512i words = _mm512_zextsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + first)));
    // Each lane's index (bits 32..47 of its position) into all four of its words; the permute
    // reads only the low five bits of each, so the index's upper bits need not be cleared.
    const __m512i spread = _mm512_shuffle_epi8(
        positions, _mm512_set_epi64(0x0D0C0D0C0D0C0D0Cll, 0x0504050405040504ll, 0x0D0C0D0C0D0C0D0Cll, 0x0504050405040504ll,
                                    0x0D0C0D0C0D0C0D0Cll, 0x0504050405040504ll, 0x0D0C0D0C0D0C0D0Cll, 0x0504050405040504ll));
    const __m512i placed = _mm512_permutexvar_epi16(_mm512_add_epi16(spread, adjust), words);
    // Word pairs times (-2, 2) and (1, 0): 2 x (s1 - s0) in the low 32 bits, s0 in the high ones.
    const __m512i pair = _mm512_madd_epi16(placed, _mm512_set1_epi64(0x000000010002FFFEll));
    // The top 31 fraction bits (non-negative) times 2 x (s1 - s0): a signed 32 x 32 bit product,
    // exact; |s1 - s0| < 2^16, so the sum below stays under 2^50.
    const __m512i product = _mm512_mul_epi32(_mm512_srli_epi32(positions, 1), pair);
    const __m512i scaled = _mm512_add_epi64(_mm512_and_si512(pair, _mm512_set1_epi64(-4294967296ll)), product);
    return _mm512_cvtepi64_pd(scaled);
}

// The permute adjustment of InterpolateEightNear for a pass whose lowest index is `first`.
__attribute__((target("avx512f"))) inline __m512i PermuteAdjust(std::int64_t first) noexcept {
    const auto low = static_cast<std::uint16_t>(-first);
    const auto high = static_cast<std::uint16_t>(1 - first);
    return _mm512_set1_epi32(static_cast<std::int32_t>(static_cast<std::uint32_t>(high) << 16 | low));
}

// As AddEight, for the frames of `mask` only: the others are neither read nor written.
__attribute__((target("avx512f"))) inline void AddEightMasked(StereoOut out, __m512d values, __m512d left,
                                                               __m512d right, __mmask8 mask) noexcept {
    const __m512d sumLeft = _mm512_add_pd(_mm512_maskz_loadu_pd(mask, out.left), _mm512_mul_pd(values, left));
    const __m512d sumRight = _mm512_add_pd(_mm512_maskz_loadu_pd(mask, out.right), _mm512_mul_pd(values, right));
    _mm512_mask_storeu_pd(out.left, mask, RoundToSingleEight(sumLeft));
    _mm512_mask_storeu_pd(out.right, mask, RoundToSingleEight(sumRight));
}

// The levels of the near loops: the first frame's, the ramp steps (all times 2^-32, see
// MixNear512), and the lane numbers as doubles.
struct NearLevels {
    __m512d left;
    __m512d right;
    __m512d stepLeft;
    __m512d stepRight;
    __m512d lanes;
};

// One pass of MixNear512: frames `done` .. `done` + 7 at `positions`, only those of `mask`;
// `first` is the lowest index among them.
template <bool ramping>
__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"))) inline void NearPass(
    StereoOut out, const std::int16_t* data, __m512i positions, std::int64_t first, std::int32_t done,
    const NearLevels& levels, __mmask8 mask) noexcept {
    const __m512d values = InterpolateEightNear(data, positions, first, PermuteAdjust(first));
    if constexpr (ramping) {
        // The levels of frames done .. done + 7: the first plus that many steps, exact sums.
        const __m512d steps = _mm512_add_pd(levels.lanes, _mm512_set1_pd(static_cast<double>(done)));
        const __m512d left = _mm512_add_pd(levels.left, _mm512_mul_pd(steps, levels.stepLeft));
        const __m512d right = _mm512_add_pd(levels.right, _mm512_mul_pd(steps, levels.stepRight));
        AddEightMasked(Skip(out, done), values, left, right, mask);
    } else {
        AddEightMasked(Skip(out, done), values, levels.left, levels.right, mask);
    }
}

// Steps of at most two frames: `frames` frames (at least one), eight per pass, every frame in the
// wide lanes. Frame 0 is at `position` and frame k after it at `second` + (k - 1) x `delta`, where
// `second` is the position after the first advance (the one that may clear a low bit the step does
// not have): the first pass has `position` in lane 0 and the rest from `second` on, the last one
// leaves out the lanes past the end. The values come times 2^32 (see InterpolateEightNear) and the
// levels take the 2^-32 instead: a power of two moves no rounding, so each product keeps its bits.
// A ramp's levels are the first plus k steps, exact sums (see rampChunkFrames).
template <bool backward, bool ramping>
__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"))) std::int64_t MixNear512(
    StereoOut out, std::int32_t frames, const std::int16_t* data, std::int64_t position, std::int64_t step,
    std::int64_t delta, Levels& levels) noexcept {
    constexpr double levelFactor = 1.0 / 4294967296.0;
    const std::int64_t second = Advance<backward>(position, step);
    // The lowest index among frames from .. from + count - 1.
    const auto lowest = [&](std::int32_t from, std::int32_t count) {
        const std::int32_t frame = backward ? from + count - 1 : from;
        return (frame == 0 ? position : second + static_cast<std::int64_t>(frame - 1) * delta) >> 32;
    };
    const NearLevels near{_mm512_set1_pd(levels.left * levelFactor), _mm512_set1_pd(levels.right * levelFactor),
                          _mm512_set1_pd(levels.stepLeft * levelFactor), _mm512_set1_pd(levels.stepRight * levelFactor),
                          _mm512_set_pd(7.0, 6.0, 5.0, 4.0, 3.0, 2.0, 1.0, 0.0)};
    const __m512i lanes = _mm512_set_epi64(7 * delta, 6 * delta, 5 * delta, 4 * delta, 3 * delta, 2 * delta, delta, 0);
    const std::int32_t headFrames = frames < 8 ? frames : 8;
    const __m512i head = _mm512_mask_set1_epi64(_mm512_add_epi64(_mm512_set1_epi64(second - delta), lanes), 1, position);
    NearPass<ramping>(out, data, head, lowest(0, headFrames), 0, near, static_cast<__mmask8>((1u << headFrames) - 1u));
    const __m512i advance = _mm512_set1_epi64(8 * delta);
    __m512i positions = _mm512_add_epi64(_mm512_set1_epi64(second + 7 * delta), lanes);
    std::int32_t done = 8;
    for (; done + 8 <= frames; done += 8) {
        NearPass<ramping>(out, data, positions, lowest(done, 8), done, near, static_cast<__mmask8>(0xFF));
        positions = _mm512_add_epi64(positions, advance);
    }
    if (done < frames) {
        const std::int32_t tail = frames - done;
        NearPass<ramping>(out, data, positions, lowest(done, tail), done, near, static_cast<__mmask8>((1u << tail) - 1u));
    }
    if constexpr (ramping) {
        levels.left += static_cast<double>(frames) * levels.stepLeft;
        levels.right += static_cast<double>(frames) * levels.stepRight;
    }
    return second + static_cast<std::int64_t>(frames - 1) * delta;
}

// `frames` frames (at least one), eight per pass between the run's first frame and its tail, with
// steps of more than two frames each lane reading its own frames.
template <bool backward, bool ramping>
__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"))) std::int64_t MixFar512(
    StereoOut out, std::int32_t frames, const std::int16_t* data, std::int64_t position, std::int64_t step,
    Levels& levels) noexcept {
    WideRun run = StartWideRun<backward, ramping>(out, frames, data, position, step, levels);
    const std::int64_t delta = run.delta;
    alignas(64) double rampLeft[rampChunkFrames];
    alignas(64) double rampRight[rampChunkFrames];
    while (run.framesLeft >= 8) {
        std::int32_t count = run.framesLeft & ~7;
        if constexpr (ramping) {
            count = count < rampChunkFrames ? count : rampChunkFrames;
            TakeRampLevels(run, levels, count, 1.0, rampLeft, rampRight);
        }
        __m512i positions = _mm512_add_epi64(
            _mm512_set1_epi64(run.position),
            _mm512_set_epi64(7 * delta, 6 * delta, 5 * delta, 4 * delta, 3 * delta, 2 * delta, delta, 0));
        const __m512i advance = _mm512_set1_epi64(8 * delta);
        const __m512d steadyLeft = _mm512_set1_pd(run.left);
        const __m512d steadyRight = _mm512_set1_pd(run.right);
        StereoOut pass = run.out;
        for (std::int32_t k = 0; k < count; k += 8) {
            const __m512d values = InterpolateEight(data, positions);
            if constexpr (ramping) {
                AddEight(pass, values, _mm512_load_pd(rampLeft + k), _mm512_load_pd(rampRight + k));
            } else {
                AddEight(pass, values, steadyLeft, steadyRight);
            }
            positions = _mm512_add_epi64(positions, advance);
            pass = Skip(pass, 8);
        }
        run.out = pass;
        run.position += static_cast<std::int64_t>(count) * delta;
        run.framesLeft -= count;
    }
    return FinishWideRun<backward, ramping>(run, data, step, levels);
}

template <bool backward, bool ramping>
std::int64_t MixWide512(StereoOut out, std::int32_t frames, const std::int16_t* data, std::int64_t position,
                        std::int64_t step, Levels& levels) noexcept {
    const std::int64_t delta = SteadyAdvance(step, backward);
    if ((backward ? -delta : delta) <= 2 * oneFrame) {
        return MixNear512<backward, ramping>(out, frames, data, position, step, delta, levels);
    }
    return MixFar512<backward, ramping>(out, frames, data, position, step, levels);
}

#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace

std::int64_t MixEightWide(StereoOut out, std::int32_t frames, const std::int16_t* data, std::int64_t position,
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
