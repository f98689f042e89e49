/*
 * Resets a voice to its opening state, or switches its level scale; a switch zeroes the target,
 * seen and applied levels and ends any ramp.
 */
#include "mixer/Voice.h"

namespace mixer {

void UseFineLevels(Voice& voice, bool fine) noexcept {
    if (voice.fineLevels == fine) {
        return;
    }
    voice.fineLevels = fine;
    voice.volumeLeft = voice.volumeRight = 0;
    voice.seenVolumeLeft = voice.seenVolumeRight = 0;
    voice.appliedVolumeLeft = voice.appliedVolumeRight = 0;
    voice.rampRemaining = 0;
}

void ResetVoice(Voice& voice, int number) noexcept {
    voice = Voice{};
    voice.index = number;
    // `step` is the whole-frame part of the 32.32 advance, so this gives 1.0 frame per output
    // frame with `stepFraction` left at 0.
    voice.step = 1;
}

}  // namespace mixer
