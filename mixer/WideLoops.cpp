#include "mixer/WideLoops.h"

#if QUILLON_MIXER_WIDE
#include <immintrin.h>

#include <cstring>

#include "mixer/WideRun.h"

namespace mixer {
namespace {

// The four frame pairs (frame `index` in the low half, the next in the high half) read one by one.
__attribute__((target("avx2"))) inline __m128i ReadPairs(const std::int16_t* data, __m256i positions) noexcept {
    const __m256i index = _mm256_srli_epi64(positions, 32);
    alignas(32) std::int64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), index);
    std::int32_t words[4];
    for (int k = 0; k < 4; ++k) {
        std::memcpy(&words[k], data + lanes[k], sizeof(std::int32_t));
    }
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(words));
}

// The interpolated values (doubles) of four frames from their pairs and 32.32 positions.
__attribute__((target("avx2"))) inline __m256d InterpolateFour(__m128i pair, __m256i positions) noexcept {
    const __m256i fractionMask = _mm256_set1_epi64x(0xFFFFFFFFll);
    const __m256i exponent = _mm256_set1_epi64x(0x4330000000000000ll);  // 2^52: the bits of an exact small integer
    const __m128i s0 = _mm_srai_epi32(_mm_slli_epi32(pair, 16), 16);
    const __m128i s1 = _mm_srai_epi32(pair, 16);
    const __m256i top31 = _mm256_srli_epi64(_mm256_and_si256(positions, fractionMask), 1);
    const __m256d weight = _mm256_mul_pd(
        _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(top31, exponent)), _mm256_castsi256_pd(exponent)),
        _mm256_set1_pd(fractionWeightScale));
    return _mm256_add_pd(_mm256_cvtepi32_pd(s0), _mm256_mul_pd(weight, _mm256_cvtepi32_pd(_mm_sub_epi32(s1, s0))));
}

// Steps of at most two frames: the four frames of a pass lie within frames `first` .. `first` + 6
// and their neighbours, eight frames read at once (into both halves of a register) from which a
// byte shuffle gives each lane its two frames, twice: (s0, s1, s0, s1). The eight frames lie
// within the sample's guard frames, as `first` is at most the sample's end. Returns the
// interpolated values times 2^32 as exact integers, s0 x 2^32 + 2 x (top 31 fraction bits) x
// (s1 - s0), which is the scalar value over its 2^-32 weight: below 2^50 in magnitude, so exact
// as doubles.
__attribute__((target("avx2"))) inline __m256d InterpolateFourNear(const std::int16_t* data, __m256i positions,
                                                                    std::int64_t first) noexcept {
    const __m256i frames = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + first)));
    // Per 64-bit lane, the offset in bytes, 2 x (index - first) (0..12), in byte 4, copied to all
    // eight bytes, plus 0, 1, 2, 3 twice.
    const __m256i offset = _mm256_sub_epi64(positions, _mm256_set1_epi64x(static_cast<std::int64_t>(static_cast<std::uint64_t>(first) << 32)));
    const __m256i spread = _mm256_shuffle_epi8(_mm256_add_epi32(offset, offset),
                                               _mm256_set_epi64x(0x0C0C0C0C0C0C0C0Cll, 0x0404040404040404ll,
                                                                 0x0C0C0C0C0C0C0C0Cll, 0x0404040404040404ll));
    const __m256i bytes = _mm256_add_epi8(spread, _mm256_set1_epi64x(0x0302010003020100ll));
    const __m256i placed = _mm256_shuffle_epi8(frames, bytes);
    // Word pairs times (-2, 2) and (1, 0): 2 x (s1 - s0) in the low 32 bits, s0 in the high ones.
    const __m256i pair = _mm256_madd_epi16(placed, _mm256_set1_epi64x(0x000000010002FFFEll));
    // The top 31 fraction bits (non-negative) times 2 x (s1 - s0): a signed 32 x 32 bit product.
    const __m256i product = _mm256_mul_epi32(_mm256_srli_epi32(positions, 1), pair);
    const __m256i scaled = _mm256_add_epi64(_mm256_and_si256(pair, _mm256_set1_epi64x(-4294967296ll)), product);
    // An integer below 2^51 in magnitude plus 1.5 x 2^52, read as a double, minus that: exact.
    const __m256i magic = _mm256_set1_epi64x(0x4338000000000000ll);
    return _mm256_sub_pd(_mm256_castsi256_pd(_mm256_add_epi64(scaled, magic)), _mm256_castsi256_pd(magic));
}

// Four values rounded to single precision, as doubles (see RoundToSingle).
__attribute__((target("avx2"))) inline __m256d RoundToSingleFour(__m256d x) noexcept {
    const __m256d scaled = _mm256_mul_pd(x, _mm256_set1_pd(singleSplitFactor));
    return _mm256_sub_pd(scaled, _mm256_sub_pd(scaled, x));
}

// The four frames' left values += values x `left`, right values += values x `right`: products
// and sums in double, each sum rounded to single precision.
__attribute__((target("avx2"))) inline void AddFour(StereoOut out, __m256d values, __m256d left,
                                                     __m256d right) noexcept {
    _mm256_storeu_pd(out.left, RoundToSingleFour(_mm256_add_pd(_mm256_loadu_pd(out.left), _mm256_mul_pd(values, left))));
    _mm256_storeu_pd(out.right,
                     RoundToSingleFour(_mm256_add_pd(_mm256_loadu_pd(out.right), _mm256_mul_pd(values, right))));
}

// As AddFour, for the lanes of `mask` (all bits set) only: the others are neither read nor written.
__attribute__((target("avx2"))) inline void AddFourMasked(StereoOut out, __m256d values, __m256d left,
                                                           __m256d right, __m256i mask) noexcept {
    const __m256d sumLeft = _mm256_add_pd(_mm256_maskload_pd(out.left, mask), _mm256_mul_pd(values, left));
    const __m256d sumRight = _mm256_add_pd(_mm256_maskload_pd(out.right, mask), _mm256_mul_pd(values, right));
    _mm256_maskstore_pd(out.left, mask, RoundToSingleFour(sumLeft));
    _mm256_maskstore_pd(out.right, mask, RoundToSingleFour(sumRight));
}

// The levels of the near loops: the first frame's, the ramp steps (all times 2^-32, see MixNear),
// and the lane numbers as doubles.
struct NearLevels {
    __m256d left;
    __m256d right;
    __m256d stepLeft;
    __m256d stepRight;
    __m256d lanes;
};

// One pass of MixNear: frames `done` .. `done` + 3 at `positions`, only those of `mask` when it
// is given (`active` of them); `first` is the lowest index among them.
template <bool ramping, bool masked>
__attribute__((target("avx2"))) inline void NearPass(StereoOut out, const std::int16_t* data, __m256i positions,
                                                      std::int64_t first, std::int32_t done, const NearLevels& levels,
                                                      __m256i mask) noexcept {
    const __m256d values = InterpolateFourNear(data, positions, first);
    __m256d left = levels.left;
    __m256d right = levels.right;
    if constexpr (ramping) {
        // The levels of frames done .. done + 3: the first plus that many steps, exact sums.
        const __m256d steps = _mm256_add_pd(levels.lanes, _mm256_set1_pd(static_cast<double>(done)));
        left = _mm256_add_pd(left, _mm256_mul_pd(steps, levels.stepLeft));
        right = _mm256_add_pd(right, _mm256_mul_pd(steps, levels.stepRight));
    }
    if constexpr (masked) {
        AddFourMasked(Skip(out, done), values, left, right, mask);
    } else {
        AddFour(Skip(out, done), values, left, right);
    }
}

// The lanes below `count`, as a mask for the masked loads and stores.
__attribute__((target("avx2"))) inline __m256i LaneMask(std::int32_t count) noexcept {
    return _mm256_cmpgt_epi64(_mm256_set1_epi64x(count), _mm256_set_epi64x(3, 2, 1, 0));
}

// Steps of at most two frames: `frames` frames (at least one), four per pass, every frame in the
// wide lanes. Frame 0 is at `position` and frame k after it at `second` + (k - 1) x `delta`, where
// `second` is the position after the first advance (the one that may clear a low bit the step does
// not have): the first pass has `position` in lane 0 and the rest from `second` on, the last one
// leaves out the lanes past the end. The values come times 2^32 (see InterpolateFourNear) and the
// levels take the 2^-32 instead: a power of two moves no rounding, so each product keeps its bits.
// A ramp's levels are the first plus k steps, exact sums (see rampChunkFrames).
template <bool backward, bool ramping>
__attribute__((target("avx2"))) std::int64_t MixNear(StereoOut out, std::int32_t frames, const std::int16_t* data,
                                                      std::int64_t position, std::int64_t step, std::int64_t delta,
                                                      Levels& levels) noexcept {
    constexpr double levelFactor = 1.0 / 4294967296.0;
    const std::int64_t second = Advance<backward>(position, step);
    // The lowest index among frames from .. from + count - 1.
    const auto lowest = [&](std::int32_t from, std::int32_t count) {
        const std::int32_t frame = backward ? from + count - 1 : from;
        return (frame == 0 ? position : second + static_cast<std::int64_t>(frame - 1) * delta) >> 32;
    };
    const NearLevels near{_mm256_set1_pd(levels.left * levelFactor), _mm256_set1_pd(levels.right * levelFactor),
                          _mm256_set1_pd(levels.stepLeft * levelFactor), _mm256_set1_pd(levels.stepRight * levelFactor),
                          _mm256_set_pd(3.0, 2.0, 1.0, 0.0)};
    const __m256i lanes = _mm256_set_epi64x(3 * delta, 2 * delta, delta, 0);
    const __m256i head = _mm256_blend_epi32(_mm256_add_epi64(_mm256_set1_epi64x(second - delta), lanes),
                                            _mm256_set1_epi64x(position), 0x03);
    if (frames < 4) {
        NearPass<ramping, true>(out, data, head, lowest(0, frames), 0, near, LaneMask(frames));
    } else {
        NearPass<ramping, false>(out, data, head, lowest(0, 4), 0, near, head);
    }
    const __m256i advance = _mm256_set1_epi64x(4 * delta);
    __m256i positions = _mm256_add_epi64(_mm256_set1_epi64x(second + 3 * delta), lanes);
    std::int32_t done = 4;
    for (; done + 4 <= frames; done += 4) {
        NearPass<ramping, false>(out, data, positions, lowest(done, 4), done, near, positions);
        positions = _mm256_add_epi64(positions, advance);
    }
    if (done < frames) {
        const std::int32_t tail = frames - done;
        NearPass<ramping, true>(out, data, positions, lowest(done, tail), done, near, LaneMask(tail));
    }
    if constexpr (ramping) {
        levels.left += static_cast<double>(frames) * levels.stepLeft;
        levels.right += static_cast<double>(frames) * levels.stepRight;
    }
    return second + static_cast<std::int64_t>(frames - 1) * delta;
}

// `frames` frames (at least one), four per pass between the run's first frame and its tail, with
// steps of more than two frames each lane reading its own frames.
template <bool backward, bool ramping>
__attribute__((target("avx2"))) std::int64_t MixFar(StereoOut out, std::int32_t frames, const std::int16_t* data,
                                                     std::int64_t position, std::int64_t step,
                                                     Levels& levels) noexcept {
    WideRun run = StartWideRun<backward, ramping>(out, frames, data, position, step, levels);
    const std::int64_t delta = run.delta;
    alignas(32) double rampLeft[rampChunkFrames];
    alignas(32) double rampRight[rampChunkFrames];
    while (run.framesLeft >= 4) {
        std::int32_t count = run.framesLeft & ~3;
        if constexpr (ramping) {
            count = count < rampChunkFrames ? count : rampChunkFrames;
            TakeRampLevels(run, levels, count, 1.0, rampLeft, rampRight);
        }
        __m256i positions =
            _mm256_add_epi64(_mm256_set1_epi64x(run.position), _mm256_set_epi64x(3 * delta, 2 * delta, delta, 0));
        const __m256i advance = _mm256_set1_epi64x(4 * delta);
        const __m256d steadyLeft = _mm256_set1_pd(run.left);
        const __m256d steadyRight = _mm256_set1_pd(run.right);
        StereoOut pass = run.out;
        for (std::int32_t k = 0; k < count; k += 4) {
            const __m256d values = InterpolateFour(ReadPairs(data, positions), positions);
            if constexpr (ramping) {
                AddFour(pass, values, _mm256_load_pd(rampLeft + k), _mm256_load_pd(rampRight + k));
            } else {
                AddFour(pass, values, steadyLeft, steadyRight);
            }
            positions = _mm256_add_epi64(positions, advance);
            pass = Skip(pass, 4);
        }
        run.out = pass;
        run.position += static_cast<std::int64_t>(count) * delta;
        run.framesLeft -= count;
    }
    return FinishWideRun<backward, ramping>(run, data, step, levels);
}

template <bool backward, bool ramping>
std::int64_t MixWide(StereoOut out, std::int32_t frames, const std::int16_t* data, std::int64_t position,
                     std::int64_t step, Levels& levels) noexcept {
    const std::int64_t delta = SteadyAdvance(step, backward);
    if ((backward ? -delta : delta) <= 2 * oneFrame) {
        return MixNear<backward, ramping>(out, frames, data, position, step, delta, levels);
    }
    return MixFar<backward, ramping>(out, frames, data, position, step, levels);
}

}  // namespace

std::int64_t MixFourWide(StereoOut out, std::int32_t frames, const std::int16_t* data, std::int64_t position,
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
