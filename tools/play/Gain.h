// tools/play/Gain.h: quillon-play's --gain: a level change in decibels applied to the 16-bit output,
// as a 16.16 fixed-point factor with clipping, the same on every machine.
#pragma once
#include <cstdint>
#include <span>

namespace play {

// 1.0 in 16.16 fixed point: the factor of 0 dB, which leaves every sample as it is.
constexpr std::int32_t unityGain = 1 << 16;

// The factor of `decibels` (-40..+20), 10^(dB/20) rounded to 16.16 fixed point.
[[nodiscard]] std::int32_t GainFactor(double decibels);

// Multiplies each sample by `factor` (16.16), rounding halves away from zero and clipping to
// -32768..32767; unityGain changes nothing.
void ApplyGain(std::span<std::int16_t> samples, std::int32_t factor) noexcept;

}  // namespace play
