// mixer/PortableLoops.h: the inner loops of the mixer that run on any processor: interpolation at
// a 32.32 position, the position's advance, and the mixing of a run of frames at steady or ramping
// levels. The wide loops mix their first and last frames with these, so every set gives the same bits.
#pragma once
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

// out += value x level for the left and right float of one frame, each product and sum in double
// and the sum rounded back to single. With SSE2 both sides go through the same operations at once.
#if defined(__SSE2__)
inline void AddFrame(float* out, double value, __m128d levels) noexcept {
    const __m128d current = _mm_cvtps_pd(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(out))));
    const __m128d sum = _mm_add_pd(current, _mm_mul_pd(_mm_set1_pd(value), levels));
    _mm_store_sd(reinterpret_cast<double*>(out), _mm_castps_pd(_mm_cvtpd_ps(sum)));
}
inline __m128d StereoLevels(double left, double right) noexcept { return _mm_set_pd(right, left); }
#else
struct StereoPair {
    double left;
    double right;
};
inline void AddFrame(float* out, double value, StereoPair levels) noexcept {
    out[0] = static_cast<float>(static_cast<double>(out[0]) + value * levels.left);
    out[1] = static_cast<float>(static_cast<double>(out[1]) + value * levels.right);
}
inline StereoPair StereoLevels(double left, double right) noexcept { return {left, right}; }
#endif

// Mixes `frames` frames at constant levels, two per pass; returns the position after them.
template <bool backward, bool clampLow>
std::int64_t MixSteady(float* out, std::int32_t frames, const std::int16_t* data, std::int64_t position,
                       std::int64_t step, double left, double right) noexcept {
    const auto levels = StereoLevels(left, right);
    std::int32_t frame = 0;
    for (; frame + 2 <= frames; frame += 2) {
        const double first = Interpolate<clampLow>(data, position);
        position = Advance<backward>(position, step);
        const double second = Interpolate<clampLow>(data, position);
        position = Advance<backward>(position, step);
        AddFrame(out, first, levels);
        AddFrame(out + 2, second, levels);
        out += 4;
    }
    if (frame < frames) {
        AddFrame(out, Interpolate<clampLow>(data, position), levels);
        position = Advance<backward>(position, step);
    }
    return position;
}

// Mixes `frames` frames while the levels move by the ramp steps after each frame; `left` and
// `right` come back as the levels reached.
template <bool backward, bool clampLow>
std::int64_t MixRamp(float* out, std::int32_t frames, const std::int16_t* data, std::int64_t position,
                     std::int64_t step, double& left, double& right, double stepLeft, double stepRight) noexcept {
    double l = left;
    double r = right;
    for (std::int32_t frame = 0; frame < frames; ++frame) {
        AddFrame(out, Interpolate<clampLow>(data, position), StereoLevels(l, r));
        l += stepLeft;
        r += stepRight;
        position = Advance<backward>(position, step);
        out += 2;
    }
    left = l;
    right = r;
    return position;
}

}  // namespace mixer
