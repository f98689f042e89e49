// mixer/MixSettings.h: the output rate of a mixer, the volume ramp derived from it and the inner
// loops it mixes with.
#pragma once
#include <cstdint>
#include <optional>

#include "mixer/Loops.h"

namespace mixer {

// Below 345 frames per second the volume ramp would last 0 frames.
constexpr std::int32_t minimumMixRate = 345;
// Above this the block and ring sizes grow past any use.
constexpr std::int32_t maximumMixRate = 384000;

struct MixSettings {
    std::int32_t rate = 44100;          // frames per second of the output
    std::int32_t rampLength = 128;      // frames a level change takes: rate x 128 / 44100
    float rampReciprocal = 0.0078125f;  // 1 / rampLength in single precision
    MixerLoops loops = MixerLoops::Portable;
};

// The rate and ramp for `rate`, keeping `loops`; empty for a rate outside
// minimumMixRate..maximumMixRate.
[[nodiscard]] std::optional<MixSettings> SettingsForRate(std::int32_t rate, MixerLoops loops) noexcept;

}  // namespace mixer
