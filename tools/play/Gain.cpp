/*
 * Turns a decibel level into a 16.16 fixed-point factor, then scales 16-bit samples by it in
 * place, rounding and clipping in integer arithmetic only.
 */
#include "tools/play/Gain.h"

#include <algorithm>
#include <cmath>

namespace play {

std::int32_t GainFactor(double decibels) {
    return static_cast<std::int32_t>(std::lround(std::pow(10.0, decibels / 20.0) * unityGain));
}

void ApplyGain(std::span<std::int16_t> samples, std::int32_t factor) noexcept {
    if (factor == unityGain) {
        return;
    }
    constexpr std::int64_t half = unityGain / 2;
    for (std::int16_t& sample : samples) {
        const std::int64_t product = std::int64_t{sample} * factor;
        // Halves round away from zero: with factor 32768 (0.5), sample -3 gives product -98304,
        // then -((98304 + 32768) >> 16) = -2.
        const std::int64_t scaled = product >= 0 ? (product + half) >> 16 : -((-product + half) >> 16);
        sample = static_cast<std::int16_t>(std::clamp<std::int64_t>(scaled, -32768, 32767));
    }
}

}  // namespace play
