#include "mixer/Mixer.h"

#include <optional>

#include "mixer/Conversion.h"
#include "mixer/VoiceMixing.h"

namespace mixer {

Mixer::Mixer() noexcept {
    settings.loops = AvailableLoops(MixerLoops::EightWide);
    ResetVoices();
}

bool Mixer::SetRate(std::int32_t rate) noexcept {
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
        voice.sample = nullptr;
    }
}

void Mixer::Mix(float* buffer, std::int32_t frameCount) noexcept {
    if (buffer == nullptr || frameCount <= 0) {
        return;
    }
    for (int v = 0; v < mixedVoiceCount; ++v) {
        MixVoice(voices[static_cast<std::size_t>(v)], buffer, frameCount, settings);
    }
}

void Mixer::Convert(std::int16_t* out, const float* in, std::int32_t frameCount) const noexcept {
    ConvertBlock(out, in, frameCount, settings.loops);
}

}  // namespace mixer
