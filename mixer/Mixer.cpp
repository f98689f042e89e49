/*
 * Holds one song's voices and output settings. Construction takes the process-wide default loops
 * and resets every voice, and SetRate and UseLoops change the settings afterwards. For each block,
 * Mix adds the voices that have a sample into the caller's double buffer. Convert then turns that
 * buffer into 16-bit PCM using the same loops.
 */
#include "mixer/Mixer.h"

#include <optional>

#include "mixer/Conversion.h"
#include "mixer/VoiceMixing.h"

namespace mixer {

Mixer::Mixer() noexcept {
    settings.loops = DefaultLoops();
    ResetVoices();
}

bool Mixer::SetRate(std::int32_t rate) noexcept {
    // The current loops are kept. On a rate out of range, settings stay exactly as they were.
    const std::optional<MixSettings> changed = SettingsForRate(rate, settings.loops);
    if (!changed) {
        return false;
    }
    settings = *changed;
    return true;
}

MixerLoops Mixer::UseLoops(MixerLoops widest) noexcept {
    settings.loops = AvailableLoops(widest);
    return settings.loops;
}

void Mixer::ResetVoices() noexcept {
    for (int i = 0; i < voiceCount; ++i) {
        ResetVoice(voices[static_cast<std::size_t>(i)], i);
    }
}

void Mixer::SilenceVoices() noexcept {
    for (Voice& voice : voices) {
        // Only the sample pointer is cleared and the rest of each voice's state stays, but Mix
        // skips any voice without a sample.
        voice.sample = nullptr;
    }
}

void Mixer::Mix(double* left, double* right, std::int32_t frameCount) noexcept {
    if (left == nullptr || right == nullptr || frameCount <= 0) {
        return;
    }
    // Only the first mixedVoiceCount voices are mixed; the rest of the array is never read here.
    for (int v = 0; v < mixedVoiceCount; ++v) {
        Voice& voice = voices[static_cast<std::size_t>(v)];
        // Most songs leave most voices without a sample most of the time.
        if (voice.sample != nullptr) {
            MixVoice(voice, StereoOut{left, right}, frameCount, settings);
        }
    }
}

void Mixer::Convert(std::int16_t* out, const double* left, const double* right, std::int32_t frameCount) const noexcept {
    ConvertBlock(out, left, right, frameCount, settings.loops);
}

}  // namespace mixer
