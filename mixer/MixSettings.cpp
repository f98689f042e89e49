/*
 * Builds the mixer settings for an output rate, deriving the volume ramp length and its reciprocal
 * from that rate.
 */
#include "mixer/MixSettings.h"

namespace mixer {

std::optional<MixSettings> SettingsForRate(std::int32_t rate, MixerLoops loops) noexcept {
    if (rate < minimumMixRate || rate > maximumMixRate) {
        return std::nullopt;
    }
    MixSettings settings;
    settings.rate = rate;
    // The integer division truncates: 48000 gives 6144000 / 44100 = 139 frames, and the minimum
    // rate 345 gives 1.
    settings.rampLength = rate * 128 / 44100;
    settings.rampReciprocal = 1.0f / static_cast<float>(settings.rampLength);
    settings.loops = loops;
    return settings;
}

}  // namespace mixer
