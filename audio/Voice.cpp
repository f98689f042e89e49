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

}  // namespace audio
