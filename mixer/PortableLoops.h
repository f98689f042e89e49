// mixer/PortableLoops.h: the inner loops of the mixer that run on any processor: interpolation at
// a 32.32 position, the position's advance, and the mixing of a run of frames at steady or ramping
// levels into the two halves of the mix buffer. The wide loops mix their first and last frames with
// these, so every set gives the same bits.
#pragma once
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mixer {

constexpr double fractionWeightScale = 1.0 / 2147483648.0;  // 2^-31: weight of the top 31 fraction bits
constexpr std::int64_t oneFrame = std::int64_t{1} << 32;    // 1.0 in 32.32
constexpr std::int64_t oneUnit = 1;                         // 2^-32 frame, the smallest position step

// The levels of one segment of a voice, on the 0..1 scale, and their change per frame while a
// ramp runs.
struct Levels {
    double left = 0.0;
    double right = 0.0;
    double stepLeft = 0.0;
    double stepRight = 0.0;
    bool ramping = false;
};

// One interpolated value at the 32.32 position `position`. With `clampLow`, reads before the
// first frame read frame 0 (a position a hair below a loop that starts at frame 0).
template <bool clampLow>
[[nodiscard]] inline double Interpolate(const std::int16_t* data, std::int64_t position) noexcept {
    std::int64_t index = position >> 32;
    std::int64_t next = index + 1;
    if constexpr (clampLow) {
        index = index < 0 ? 0 : index;
        next = next < 0 ? 0 : next;
    }
    const std::int32_t s0 = data[index];
    const std::int32_t s1 = data[next];
    const double weight = static_cast<double>(static_cast<std::uint32_t>(position) >> 1) * fractionWeightScale;
    return static_cast<double>(s0) + weight * static_cast<double>(s1 - s0);
}

// The same value times 2^32, as an exact integer: 2 x (s0 x 2^31 + (top 31 fraction bits) x
// (s1 - s0)), below 2^50 in magnitude, so its conversion to double is exact too. Both forms are
// exact, so a product with a level taken times 2^-32 (a power of two, which moves no rounding)
// has the bits of Interpolate's value times the level, for one conversion instead of three.
template <bool clampLow>
[[nodiscard]] inline std::int64_t InterpolateScaled(const std::int16_t* data, std::int64_t position) noexcept {
    std::int64_t index = position >> 32;
    std::int64_t next = index + 1;
    if constexpr (clampLow) {
        index = index < 0 ? 0 : index;
        next = next < 0 ? 0 : next;
    }
    const std::int64_t s0 = data[index];
    const std::int64_t s1 = data[next];
    const auto top31 = static_cast<std::int64_t>(static_cast<std::uint32_t>(position) >> 1);
    return s0 * oneFrame + 2 * top31 * (s1 - s0);
}

// The weight of InterpolateScaled's values: 2^-32.
constexpr double scaledValueWeight = 1.0 / 4294967296.0;

// The next position: the lowest fraction bit is dropped before the step is applied.
template <bool backward>
[[nodiscard]] inline std::int64_t Advance(std::int64_t position, std::int64_t step) noexcept {
    const std::int64_t cleared = position & ~oneUnit;
    if constexpr (backward) {
        return cleared - step;
    } else {
        return cleared + step;
    }
}

// The advance of every frame after the first: the first advance may clear a low bit the step
// does not have; after it each position carries the step's lowest bit, so each further advance
// moves by the same amount, the step with its lowest bit cleared forwards, the step plus its
// lowest bit backwards.
[[nodiscard]] inline std::int64_t SteadyAdvance(std::int64_t step, bool backward) noexcept {
    return backward ? -(step + (step & oneUnit)) : (step & ~oneUnit);
}

// A stretch of the mix buffer: its left values and its right values, one per frame in each, every
// value a single-precision number held in a double.
struct StereoOut {
    double* left;
    double* right;
};

// The same buffer `frames` frames on.
[[nodiscard]] inline StereoOut Skip(StereoOut out, std::ptrdiff_t frames) noexcept {
    return {out.left + frames, out.right + frames};
}

// 2^29 + 1: the factor of RoundToSingle's split.
constexpr double singleSplitFactor = 536870913.0;

// `x` rounded to single precision (to nearest, halves to even), as a double. Veltkamp's split at
// 24 bits: the high part of x x (2^29 + 1) minus the rest is x with its low 29 bits rounded away.
// Three plain operations instead of a conversion each way, and the same bits as those for every
// value a mix can hold: finite, and zero or between 2^-100 and 2^100 in magnitude, far from the
// ends of single precision's normal range.
[[nodiscard]] inline double RoundToSingle(double x) noexcept {
    const double scaled = x * singleSplitFactor;
    return scaled - (scaled - x);
}

// out += value x level for the left and the right value of one frame, each product and sum in
// double and the sum rounded to single precision.
inline void AddFrame(StereoOut out, double value, double left, double right) noexcept {
    *out.left = RoundToSingle(*out.left + value * left);
    *out.right = RoundToSingle(*out.right + value * right);
}

#if defined(__SSE2__)
// The same with both sides of the frame in one register: `levels` holds (left, right).
inline void AddFrame(StereoOut out, double value, __m128d levels) noexcept {
    const __m128d current = _mm_loadh_pd(_mm_load_sd(out.left), out.right);
    const __m128d sum = _mm_add_pd(current, _mm_mul_pd(_mm_set1_pd(value), levels));
    const __m128d scaled = _mm_mul_pd(sum, _mm_set1_pd(singleSplitFactor));
    const __m128d rounded = _mm_sub_pd(scaled, _mm_sub_pd(scaled, sum));
    _mm_store_sd(out.left, rounded);
    _mm_storeh_pd(out.right, rounded);
}
inline __m128d StereoLevels(double left, double right) noexcept { return _mm_set_pd(right, left); }
#else
struct StereoPair {
    double left;
    double right;
};
inline void AddFrame(StereoOut out, double value, StereoPair levels) noexcept {
    AddFrame(out, value, levels.left, levels.right);
}
inline StereoPair StereoLevels(double left, double right) noexcept { return {left, right}; }
#endif

// Mixes `frames` frames at constant levels, two per pass; returns the position after them.
template <bool backward, bool clampLow>
std::int64_t MixSteady(StereoOut out, std::int32_t frames, const std::int16_t* data, std::int64_t position,
                       std::int64_t step, double left, double right) noexcept {
    const auto levels = StereoLevels(left * scaledValueWeight, right * scaledValueWeight);
    std::int32_t frame = 0;
    for (; frame + 2 <= frames; frame += 2) {
        const auto first = static_cast<double>(InterpolateScaled<clampLow>(data, position));
        position = Advance<backward>(position, step);
        const auto second = static_cast<double>(InterpolateScaled<clampLow>(data, position));
        position = Advance<backward>(position, step);
        AddFrame(out, first, levels);
        AddFrame(Skip(out, 1), second, levels);
        out = Skip(out, 2);
    }
    if (frame < frames) {
        AddFrame(out, static_cast<double>(InterpolateScaled<clampLow>(data, position)), levels);
        position = Advance<backward>(position, step);
    }
    return position;
}

// Mixes `frames` frames while the levels move by the ramp steps after each frame; `left` and
// `right` come back as the levels reached.
template <bool backward, bool clampLow>
std::int64_t MixRamp(StereoOut out, std::int32_t frames, const std::int16_t* data, std::int64_t position,
                     std::int64_t step, double& left, double& right, double stepLeft, double stepRight) noexcept {
    double l = left;
    double r = right;
    for (std::int32_t frame = 0; frame < frames; ++frame) {
        AddFrame(out, static_cast<double>(InterpolateScaled<clampLow>(data, position)),
                 StereoLevels(l * scaledValueWeight, r * scaledValueWeight));
        l += stepLeft;
        r += stepRight;
        position = Advance<backward>(position, step);
        out = Skip(out, 1);
    }
    left = l;
    right = r;
    return position;
}

}  // namespace mixer
