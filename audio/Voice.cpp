/*
 * Holds the voice table and resets it, either every voice to defaults with its own index and step
 * 1, or one voice's levels and ramp when its level scale changes.
 */
#include "audio/Voice.h"

namespace audio {

std::array<Voice, voiceCount> voices{};

void ResetVoices() noexcept {
    for (int i = 0; i < voiceCount; ++i) {
        Voice& voice = voices[static_cast<std::size_t>(i)];
        voice = Voice{};
        voice.index = i;
        voice.step = 1;
    }
}

void UseFineLevels(Voice& voice, bool fine) noexcept {
    // Setting the scale it already has keeps the levels; only a real switch clears them.
    if (voice.fineLevels == fine) {
        return;
    }
    voice.fineLevels = fine;
    voice.volumeLeft = voice.volumeRight = 0;
    voice.seenVolumeLeft = voice.seenVolumeRight = 0;
    voice.appliedVolumeLeft = voice.appliedVolumeRight = 0;
    voice.rampRemaining = 0;
}

}  // namespace audio
