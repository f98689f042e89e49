#include "audio/Mixer.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QUILLON_MIXER_AVX2 1
#else
#define QUILLON_MIXER_AVX2 0
#endif

#include "audio/Voice.h"
#include "player/Sample.h"

namespace audio {
namespace {

// A level byte b stands for b x levelScale; levelScale is 1/255 rounded to single precision
// (bits 0x3B808081), so level 255 is a factor a hair above 1.
constexpr float levelScale = 0.003921568859368563f;
// The same for fine levels: 1/65535 in single precision.
constexpr float fineLevelScale = 1.0f / 65535.0f;
constexpr double fractionWeightScale = 1.0 / 2147483648.0;  // 2^-31: weight of the top 31 fraction bits
constexpr std::int64_t oneFrame = std::int64_t{1} << 32;    // 1.0 in 32.32
constexpr std::int64_t oneUnit = 1;                         // 2^-32 frame, the smallest position step
// Boundaries further away than this many frames are not looked for in a segment.
constexpr std::int64_t boundaryHorizonFrames = std::int64_t{1} << 24;
// Keeps the 8.24 step used by the boundary division nonzero and within 32 bits: steps below
// 2^-24 or at 256 frames and above are taken as these limits.
constexpr std::int64_t minimumStep = 256;
constexpr std::int64_t maximumStep = (std::int64_t{256} << 32) - 1;
// Longest segment mixed at once. The 8.24 step lags the real step by under 2^-24 frame per frame,
// so a segment may overshoot its boundary by under segment x 2^-24 frames: below one frame at
// this length, which the guard frames after every sample absorb. Ramps are far shorter, so
// splitting here never changes a single output bit.
constexpr std::int32_t maximumSegmentFrames = 65536;
// Sample ends beyond this would overflow the doubled 32.32 positions of a back-and-forth loop.
constexpr std::int64_t maximumSampleEnd = std::int64_t{1} << 30;

struct MixerSettings {
    std::int32_t mixRate = 44100;
    std::int32_t rampLength = 128;        // frames a level change takes
    float rampReciprocal = 0.0078125f;  // 1 / rampLength
};

MixerSettings settings;

[[nodiscard]] float LevelUnit(const Voice& voice) noexcept { return voice.fineLevels ? fineLevelScale : levelScale; }

[[nodiscard]] float RampStep(std::uint16_t target, std::uint16_t applied, float unit) noexcept {
    if (target == applied) {
        return 0.0f;
    }
    const double difference = static_cast<double>(static_cast<int>(target) - static_cast<int>(applied));
    return static_cast<float>(difference * static_cast<double>(unit) * static_cast<double>(settings.rampReciprocal));
}

// The applied level a ramp has reached, `factor` being on the 0..1 scale; clamped because the
// summed single-precision steps can drift a little past the target.
[[nodiscard]] std::uint16_t LevelFromFactor(double factor, std::uint16_t full) noexcept {
    const double top = static_cast<double>(full);
    const double level = std::nearbyint(factor * top);
    if (!(level > 0.0)) {
        return 0;
    }
    return level >= top ? full : static_cast<std::uint16_t>(level);
}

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

struct Levels {
    double left = 0.0;
    double right = 0.0;
    double stepLeft = 0.0;
    double stepRight = 0.0;
    bool ramping = false;
};

#if QUILLON_MIXER_AVX2
// The wide path: the same operations as the scalar loops, four frames per pass in the lanes of
// AVX2 registers, so every output bit is the same. After the first frame of a run every position
// carries the step's lowest bit, so each further advance moves by the same amount (the step with
// its lowest bit cleared forwards, the step plus its lowest bit backwards) and the four positions
// of a pass are an arithmetic sequence. Only for runs that cannot read before frame 0.

// Levels of a ramp are summed frame by frame (a chain of double additions); this many frames of
// them are worked out ahead of each wide pass.
constexpr std::int32_t rampChunkFrames = 64;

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

// `frames` frames (at least one) in the wide path; returns the position after them and, for a
// ramp, leaves in `levels` the levels reached.
template <bool backward, bool ramping>
__attribute__((target("avx2"))) std::int64_t MixWide(float* out, std::int32_t frames, const std::int16_t* data,
                                                      std::int64_t position, std::int64_t step,
                                                      Levels& levels) noexcept {
    // Frame 0 alone: its advance is the one that may clear a low bit the step does not have.
    double l = levels.left;
    double r = levels.right;
    AddFrame(out, Interpolate<false>(data, position), StereoLevels(l, r));
    if constexpr (ramping) {
        l += levels.stepLeft;
        r += levels.stepRight;
    }
    position = Advance<backward>(position, step);
    out += 2;
    const std::int64_t delta = backward ? -(step + (step & oneUnit)) : (step & ~oneUnit);
    std::int32_t left = frames - 1;
    alignas(32) double rampLevels[2 * rampChunkFrames];
    while (left >= 4) {
        std::int32_t run = left & ~3;
        if constexpr (ramping) {
            run = run < rampChunkFrames ? run : rampChunkFrames;
            for (std::int32_t k = 0; k < run; ++k) {
                rampLevels[2 * k] = l;
                rampLevels[2 * k + 1] = r;
                l += levels.stepLeft;
                r += levels.stepRight;
            }
        }
        __m256i positions = _mm256_add_epi64(_mm256_set1_epi64x(position), _mm256_set_epi64x(3 * delta, 2 * delta, delta, 0));
        const __m256i advance = _mm256_set1_epi64x(4 * delta);
        const __m256d steady = _mm256_set_pd(r, l, r, l);
        for (std::int32_t k = 0; k < run; k += 4) {
            const __m256d values = InterpolateFour(data, positions);
            if constexpr (ramping) {
                AddFour(out, values, _mm256_load_pd(rampLevels + 2 * k), _mm256_load_pd(rampLevels + 2 * k + 4));
            } else {
                AddFour(out, values, steady, steady);
            }
            positions = _mm256_add_epi64(positions, advance);
            out += 8;
        }
        position += static_cast<std::int64_t>(run) * delta;
        left -= run;
    }
    for (; left > 0; --left) {
        AddFrame(out, Interpolate<false>(data, position), StereoLevels(l, r));
        if constexpr (ramping) {
            l += levels.stepLeft;
            r += levels.stepRight;
        }
        position = Advance<backward>(position, step);
        out += 2;
    }
    if constexpr (ramping) {
        levels.left = l;
        levels.right = r;
    }
    return position;
}

// The same with eight frames per pass in AVX-512 registers. GCC 12's AVX-512 header builds
// several intrinsics on a deliberately undefined register, which -Wmaybe-uninitialized reports.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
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

__attribute__((target("avx512f"))) inline void AddEight(float* out, __m512d values, __m512d levels0123,
                                                         __m512d levels4567) noexcept {
    const __m512 current = _mm512_loadu_ps(out);
    const __m512d v0123 = _mm512_permutexvar_pd(_mm512_set_epi64(3, 3, 2, 2, 1, 1, 0, 0), values);
    const __m512d v4567 = _mm512_permutexvar_pd(_mm512_set_epi64(7, 7, 6, 6, 5, 5, 4, 4), values);
    const __m512d low =
        _mm512_add_pd(_mm512_cvtps_pd(_mm512_castps512_ps256(current)), _mm512_mul_pd(v0123, levels0123));
    const __m512d high = _mm512_add_pd(
        _mm512_cvtps_pd(_mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(current), 1))),
        _mm512_mul_pd(v4567, levels4567));
    const __m512d packed = _mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_castps_pd(_mm512_cvtpd_ps(low))),
                                              _mm256_castps_pd(_mm512_cvtpd_ps(high)), 1);
    _mm512_storeu_ps(out, _mm512_castpd_ps(packed));
}

// Steps of at most two frames: the eight frames of a pass then read at most 16 neighbouring
// sample frames, `first` .. `last` + 1 (the lowest and highest index among the lanes, plus the
// frame after the highest). They are read with one masked load, widened, and each lane picks its
// two frames out of them with a permute instead of a read of its own. Returns the interpolated
// values times 2^31, as exact integers: s0 x 2^31 + (top 31 fraction bits) x (s1 - s0), which
// is the scalar value's numerator over its 2^-31 weight.
__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"))) inline __m512d InterpolateEightNear(
    const std::int16_t* data, __m512i positions, std::int64_t first, std::int64_t last) noexcept {
    const auto count = static_cast<unsigned>(last - first + 2);  // 2..16
    const auto mask = static_cast<__mmask16>((1u << count) - 1u);
    const __m256i words = _mm256_maskz_loadu_epi16(mask, data + first);
    const __m512i lowFrames = _mm512_cvtepi16_epi64(_mm256_castsi256_si128(words));
    const __m512i highFrames = _mm512_cvtepi16_epi64(_mm256_extracti128_si256(words, 1));
    const __m512i offset = _mm512_sub_epi64(_mm512_srli_epi64(positions, 32), _mm512_set1_epi64(first));
    const __m512i s0 = _mm512_permutex2var_epi64(lowFrames, offset, highFrames);
    const __m512i s1 =
        _mm512_permutex2var_epi64(lowFrames, _mm512_add_epi64(offset, _mm512_set1_epi64(1)), highFrames);
    const __m512i top31 = _mm512_srli_epi64(_mm512_and_si512(positions, _mm512_set1_epi64(0xFFFFFFFFll)), 1);
    // top31 < 2^31 and |s1 - s0| < 2^17: the signed 32 x 32 bit product is exact, the sum below 2^49.
    const __m512i scaled = _mm512_add_epi64(_mm512_slli_epi64(s0, 31), _mm512_mul_epi32(top31, _mm512_sub_epi64(s1, s0)));
    return _mm512_cvtepi64_pd(scaled);
}

template <bool backward, bool ramping>
__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"))) std::int64_t MixWide512(
    float* out, std::int32_t frames, const std::int16_t* data, std::int64_t position, std::int64_t step,
    Levels& levels) noexcept {
    double l = levels.left;
    double r = levels.right;
    AddFrame(out, Interpolate<false>(data, position), StereoLevels(l, r));
    if constexpr (ramping) {
        l += levels.stepLeft;
        r += levels.stepRight;
    }
    position = Advance<backward>(position, step);
    out += 2;
    const std::int64_t delta = backward ? -(step + (step & oneUnit)) : (step & ~oneUnit);
    // With steps of at most two frames the values come as multiples of 2^-31 (see
    // InterpolateEightNear) and the levels take the 2^-31 instead: a power of two moves no
    // rounding, so each product keeps its bits.
    const bool near = (backward ? -delta : delta) <= 2 * oneFrame;
    const double levelFactor = near ? fractionWeightScale : 1.0;
    std::int32_t left = frames - 1;
    alignas(64) double rampLevels[2 * rampChunkFrames];
    while (left >= 8) {
        std::int32_t run = left & ~7;
        if constexpr (ramping) {
            run = run < rampChunkFrames ? run : rampChunkFrames;
            for (std::int32_t k = 0; k < run; ++k) {
                rampLevels[2 * k] = l * levelFactor;
                rampLevels[2 * k + 1] = r * levelFactor;
                l += levels.stepLeft;
                r += levels.stepRight;
            }
        }
        __m512i positions = _mm512_add_epi64(
            _mm512_set1_epi64(position),
            _mm512_set_epi64(7 * delta, 6 * delta, 5 * delta, 4 * delta, 3 * delta, 2 * delta, delta, 0));
        const __m512i advance = _mm512_set1_epi64(8 * delta);
        const __m512d steady =
            _mm512_set_pd(r * levelFactor, l * levelFactor, r * levelFactor, l * levelFactor, r * levelFactor,
                          l * levelFactor, r * levelFactor, l * levelFactor);
        if (near) {
            std::int64_t passStart = position;
            for (std::int32_t k = 0; k < run; k += 8) {
                const std::int64_t passEnd = passStart + 7 * delta;
                const std::int64_t first = (backward ? passEnd : passStart) >> 32;
                const std::int64_t last = (backward ? passStart : passEnd) >> 32;
                const __m512d values = InterpolateEightNear(data, positions, first, last);
                if constexpr (ramping) {
                    AddEight(out, values, _mm512_load_pd(rampLevels + 2 * k), _mm512_load_pd(rampLevels + 2 * k + 8));
                } else {
                    AddEight(out, values, steady, steady);
                }
                positions = _mm512_add_epi64(positions, advance);
                passStart += 8 * delta;
                out += 16;
            }
        } else {
            for (std::int32_t k = 0; k < run; k += 8) {
                const __m512d values = InterpolateEight(data, positions);
                if constexpr (ramping) {
                    AddEight(out, values, _mm512_load_pd(rampLevels + 2 * k), _mm512_load_pd(rampLevels + 2 * k + 8));
                } else {
                    AddEight(out, values, steady, steady);
                }
                positions = _mm512_add_epi64(positions, advance);
                out += 16;
            }
        }
        position += static_cast<std::int64_t>(run) * delta;
        left -= run;
    }
    for (; left > 0; --left) {
        AddFrame(out, Interpolate<false>(data, position), StereoLevels(l, r));
        if constexpr (ramping) {
            l += levels.stepLeft;
            r += levels.stepRight;
        }
        position = Advance<backward>(position, step);
        out += 2;
    }
    if constexpr (ramping) {
        levels.left = l;
        levels.right = r;
    }
    return position;
}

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

#pragma GCC diagnostic pop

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

[[nodiscard]] bool DetectWide512() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
           __builtin_cpu_supports("avx512dq") != 0 && __builtin_cpu_supports("avx512vl") != 0 &&
           __builtin_cpu_supports("avx2") != 0;
}
const bool wide512Available = DetectWide512();

[[nodiscard]] bool DetectWide() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

const bool wideAvailable = DetectWide();
bool wideEnabled = wideAvailable;
bool wide512Enabled = wideAvailable && wide512Available;
#endif

template <bool backward, bool clampLow>
std::int64_t MixFrames(float* out, std::int32_t frames, const std::int16_t* data, std::int64_t position,
                       std::int64_t step, Levels& levels) noexcept {
#if QUILLON_MIXER_AVX2
    if constexpr (!clampLow) {
        if (wide512Enabled && frames >= 16) {
            return levels.ramping ? MixWide512<backward, true>(out, frames, data, position, step, levels)
                                  : MixWide512<backward, false>(out, frames, data, position, step, levels);
        }
        if (wideEnabled && frames >= 8) {
            return levels.ramping ? MixWide<backward, true>(out, frames, data, position, step, levels)
                                  : MixWide<backward, false>(out, frames, data, position, step, levels);
        }
    }
#endif
    if (levels.ramping) {
        return MixRamp<backward, clampLow>(out, frames, data, position, step, levels.left, levels.right,
                                           levels.stepLeft, levels.stepRight);
    }
    return MixSteady<backward, clampLow>(out, frames, data, position, step, levels.left, levels.right);
}

// Mixes one segment; only the frames whose index can lie before the data take the clamping path:
// a forward segment that starts below frame 0, and any backward run towards a loop start of 0.
std::int64_t MixSegment(float* out, std::int32_t frames, const std::int16_t* data, std::int64_t position,
                        std::int64_t step, bool backward, bool mayReachBeforeStart, Levels& levels) noexcept {
    if (backward) {
        return mayReachBeforeStart ? MixFrames<true, true>(out, frames, data, position, step, levels)
                                   : MixFrames<true, false>(out, frames, data, position, step, levels);
    }
    std::int32_t done = 0;
    if (levels.ramping) {
        for (; done < frames && position < 0; ++done) {
            position = MixRamp<false, true>(out + 2 * done, 1, data, position, step, levels.left, levels.right,
                                            levels.stepLeft, levels.stepRight);
        }
    } else {
        for (; done < frames && position < 0; ++done) {
            position = MixSteady<false, true>(out + 2 * done, 1, data, position, step, levels.left, levels.right);
        }
    }
    return MixFrames<false, false>(out + 2 * done, frames - done, data, position, step, levels);
}

// Frames until the boundary the voice is heading for, if it lies within `limit` frames.
// A position already on or past the boundary gives 0.
[[nodiscard]] bool FramesToBoundary(std::int64_t distance, std::int64_t step, std::int32_t limit,
                                    std::int32_t& frames) noexcept {
    if (distance < 0) {
        frames = 0;
        return true;
    }
    if ((distance >> 32) >= boundaryHorizonFrames) {
        return false;
    }
    // 24.24 distance over the 32-bit 8.24 step, rounded up.
    const auto distance2424 = static_cast<std::uint64_t>(distance) >> 8;
    const auto step824 = static_cast<std::uint32_t>(step >> 8);
    const std::uint64_t quotient = distance2424 / step824;
    const std::uint64_t needed = quotient + (distance2424 % step824 != 0 ? 1u : 0u);
    if (needed > static_cast<std::uint64_t>(limit)) {
        return false;
    }
    frames = static_cast<std::int32_t>(needed);
    return true;
}

// Takes up changed target levels and says whether a ramp runs in this segment.
void UpdateRamp(Voice& voice) noexcept {
    if (voice.rampRemaining != 0 && voice.volumeLeft == voice.seenVolumeLeft &&
        voice.volumeRight == voice.seenVolumeRight) {
        return;
    }
    voice.seenVolumeLeft = voice.volumeLeft;
    voice.seenVolumeRight = voice.volumeRight;
    if (voice.volumeLeft == voice.appliedVolumeLeft && voice.volumeRight == voice.appliedVolumeRight) {
        voice.rampRemaining = 0;
        return;
    }
    voice.rampStepLeft = RampStep(voice.volumeLeft, voice.appliedVolumeLeft, LevelUnit(voice));
    voice.rampStepRight = RampStep(voice.volumeRight, voice.appliedVolumeRight, LevelUnit(voice));
    voice.rampRemaining = static_cast<std::uint32_t>(settings.rampLength);
}

void StopVoice(Voice& voice) noexcept {
    voice.sample = nullptr;
    voice.position = 0;
    voice.positionFraction = 0;
}

// Forward loop: back by the loop length at least once, then as often as the position is still
// at or past the end; done as one subtraction of a multiple.
[[nodiscard]] std::int64_t WrapForward(std::int64_t position, std::int64_t end, std::int64_t loopLength) noexcept {
    std::int64_t whole = (position >> 32) - loopLength;
    if (whole >= end) {
        whole -= ((whole - end) / loopLength + 1) * loopLength;
    }
    return whole * oneFrame + (position & (oneFrame - 1));
}

// Back-and-forth loop: mirrors the position at the boundary it reached, and again at the other
// one until it lies inside the loop. Each mirror is p -> 2 x boundary - p - 2^-32.
void Reflect(std::int64_t& position, Direction& direction, std::int64_t loopStart, std::int64_t end) noexcept {
    const std::int64_t start64 = loopStart * oneFrame;
    const std::int64_t end64 = end * oneFrame;
    const std::int64_t period = 2 * (end - loopStart) * oneFrame;
    // A mirror at one boundary and then the other moves the position by exactly two loop lengths,
    // so far-out positions are first brought within one period.
    if (direction == Direction::Backward) {
        if (start64 - position > period) {
            position = start64 - (start64 - position) % period;
        }
    } else if (position - end64 > period) {
        position = end64 + (position - end64) % period;
    }
    bool atEnd = direction != Direction::Backward;
    for (;;) {
        if (atEnd) {
            position = 2 * end64 - position - oneUnit;
            direction = Direction::Backward;
            if ((position >> 32) >= loopStart) {
                return;
            }
        } else {
            position = 2 * start64 - position - oneUnit;
            direction = Direction::Forward;
            if ((position >> 32) < end) {
                return;
            }
        }
        atEnd = !atEnd;
    }
}

// Mixes one voice into the first `frameCount` frames of `out`.
void MixVoice(Voice& voice, float* out, std::int32_t frameCount) noexcept {
    std::int32_t remaining = frameCount;
    while (remaining > 0 && voice.sample != nullptr) {
        const player::Sample& sample = *voice.sample;
        const std::int64_t loopStart = sample.loopStart;
        const std::int64_t end = loopStart + static_cast<std::int64_t>(sample.loopLength);
        const std::int16_t* data = sample.data.get();
        if (end > maximumSampleEnd || (data == nullptr && end > 0)) {
            StopVoice(voice);
            return;
        }
        // Unsigned 32.32 as the replay wrote it; limited before it is used as a signed number.
        const std::uint64_t rawStep = static_cast<std::uint64_t>(static_cast<std::uint32_t>(voice.step)) << 32 |
                                      static_cast<std::uint64_t>(voice.stepFraction);
        const std::int64_t step = rawStep < static_cast<std::uint64_t>(minimumStep) ? minimumStep
                                  : rawStep > static_cast<std::uint64_t>(maximumStep)
                                      ? maximumStep
                                      : static_cast<std::int64_t>(rawStep);
        const bool backward = voice.direction == Direction::Backward;
        std::int64_t position = static_cast<std::int64_t>(voice.position) * oneFrame +
                                static_cast<std::int64_t>(voice.positionFraction);
        // Moving back, the position starts at most a fraction of a frame past the end (a mirror
        // of a segment that stopped just short of it); anything further is not ours to read.
        if (backward && (position >> 32) > end) {
            position = end * oneFrame;
        }
        // Moving forward, it is at most a hair below frame 0 (a wrap of a loop that starts there).
        if (!backward && position < -oneFrame) {
            position = 0;
        }

        // 1. Segment length: up to the boundary ahead, if it lies within reach.
        std::int32_t frames = remaining < maximumSegmentFrames ? remaining : maximumSegmentFrames;
        const std::int64_t distance = backward ? position - loopStart * oneFrame : end * oneFrame - position;
        bool boundary = FramesToBoundary(distance, step, frames, frames);
        const std::int32_t full = frames;

        // 2. Volume ramp.
        UpdateRamp(voice);
        Levels levels;
        levels.ramping = voice.rampRemaining != 0;
        levels.left = static_cast<double>(static_cast<float>(voice.appliedVolumeLeft) * LevelUnit(voice));
        levels.right = static_cast<double>(static_cast<float>(voice.appliedVolumeRight) * LevelUnit(voice));
        if (levels.ramping) {
            levels.stepLeft = static_cast<double>(voice.rampStepLeft);
            levels.stepRight = static_cast<double>(voice.rampStepRight);
            if (voice.rampRemaining < static_cast<std::uint32_t>(frames)) {
                frames = static_cast<std::int32_t>(voice.rampRemaining);
            }
        }

        // 3. Mix.
        position = MixSegment(out, frames, data, position, step, backward, backward && loopStart == 0, levels);
        out += 2 * static_cast<std::ptrdiff_t>(frames);
        remaining -= frames;

        // 4. Ramp bookkeeping; a ramp that ran out before the boundary just starts a new segment.
        if (levels.ramping) {
            voice.appliedVolumeLeft = LevelFromFactor(levels.left, FullLevel(voice));
            voice.appliedVolumeRight = LevelFromFactor(levels.right, FullLevel(voice));
            voice.rampRemaining -= static_cast<std::uint32_t>(frames);
            if (frames < full) {
                boundary = false;
            }
        }

        // 5. At the boundary the loop type decides how the voice goes on.
        if (boundary) {
            const auto loopType = sample.loopType;
            const std::int64_t loopLength = end - loopStart;
            if (loopType == player::LoopType::LoopForward && loopLength > 0) {
                position = WrapForward(position, end, loopLength);
            } else if (loopType == player::LoopType::LoopPingPong && loopLength > 0) {
                Reflect(position, voice.direction, loopStart, end);
            } else {
                StopVoice(voice);
                return;
            }
        }
        voice.position = static_cast<std::int32_t>(position >> 32);
        voice.positionFraction = static_cast<std::uint32_t>(position & (oneFrame - 1));
    }
}

}  // namespace

bool SetMixRate(std::int32_t rate) noexcept {
    if (rate < minimumMixRate || rate > maximumMixRate) {
        return false;
    }
    settings.mixRate = rate;
    settings.rampLength = rate * 128 / 44100;
    settings.rampReciprocal = 1.0f / static_cast<float>(settings.rampLength);
    return true;
}

MixerLoops UseMixerLoops(MixerLoops widest) noexcept {
#if QUILLON_MIXER_AVX2
    wideEnabled = widest != MixerLoops::Portable && wideAvailable;
    wide512Enabled = widest == MixerLoops::EightWide && wide512Available;
    return wide512Enabled ? MixerLoops::EightWide : (wideEnabled ? MixerLoops::FourWide : MixerLoops::Portable);
#else
    static_cast<void>(widest);
    return MixerLoops::Portable;
#endif
}

std::int32_t MixRate() noexcept { return settings.mixRate; }
std::int32_t RampLength() noexcept { return settings.rampLength; }
float RampReciprocal() noexcept { return settings.rampReciprocal; }

void MixVoices(float* buffer, std::int32_t frameCount) noexcept {
    if (buffer == nullptr || frameCount <= 0) {
        return;
    }
    for (int v = 0; v < mixedVoiceCount; ++v) {
        MixVoice(voices[static_cast<std::size_t>(v)], buffer, frameCount);
    }
}

void ConvertBlock(std::int16_t* out, const float* in, std::int32_t frameCount) noexcept {
    if (out == nullptr || in == nullptr || frameCount <= 0) {
        return;
    }
    // Adding and removing 1.5 x 2^23 rounds a float of magnitude below 2^22 to an integer, halves
    // to even, in plain single-precision arithmetic; the clamp first keeps it in that range.
    constexpr float roundingBias = 12582912.0f;
    const std::size_t count = 2 * static_cast<std::size_t>(frameCount);
    std::size_t i = 0;
#if QUILLON_MIXER_AVX2
    if (wide512Enabled) {
        i = ConvertWide512(out, in, count);
    } else if (wideEnabled) {
        i = ConvertWide(out, in, count);
    }
#endif
    for (; i < count; ++i) {
        float value = in[i];
        value = value > 32767.0f ? 32767.0f : value;
        value = value < -32768.0f ? -32768.0f : value;
        value = value == value ? value : 0.0f;  // NaN
        out[i] = static_cast<std::int16_t>((value + roundingBias) - roundingBias);
    }
}

}  // namespace audio
