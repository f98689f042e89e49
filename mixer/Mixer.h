// mixer/Mixer.h: the mixer of one song: its 256 voices, its rate with the level ramp derived from
// it, and the inner loops it mixes with; mixes voices 0..31 into a stereo mix buffer and converts
// it to 16-bit PCM. Each mixer is used by one thread at a time.
#pragma once
#include <array>
#include <cstdint>

#include "mixer/Loops.h"
#include "mixer/MixSettings.h"
#include "mixer/Voice.h"

namespace mixer {

class Mixer {
public:
    // 44100 frames per second, the loops of DefaultLoops (mixer/Loops.h), every voice reset.
    Mixer() noexcept;

    // Sets the rate and the volume ramp derived from it: rampLength = rate x 128 / 44100 frames
    // (128 at 44100), rampReciprocal = 1 / rampLength in single precision. False, changing
    // nothing, for a rate outside minimumMixRate..maximumMixRate. Not while mixing.
    [[nodiscard]] bool SetRate(std::int32_t rate) noexcept;
    [[nodiscard]] std::int32_t Rate() const noexcept { return settings.rate; }
    [[nodiscard]] std::int32_t RampLength() const noexcept { return settings.rampLength; }
    [[nodiscard]] float RampReciprocal() const noexcept { return settings.rampReciprocal; }
    [[nodiscard]] const MixSettings& Settings() const noexcept { return settings; }

    // Uses the widest loops up to `widest` that the processor has, and returns them.
    MixerLoops UseLoops(MixerLoops widest) noexcept;
    [[nodiscard]] MixerLoops Loops() const noexcept { return settings.loops; }

    // Voice `index` of 0..voiceCount-1; the replay writes into them between two calls of Mix.
    [[nodiscard]] Voice& VoiceAt(int index) noexcept { return voices[static_cast<std::size_t>(index)]; }
    [[nodiscard]] const Voice& VoiceAt(int index) const noexcept { return voices[static_cast<std::size_t>(index)]; }
    [[nodiscard]] std::array<Voice, voiceCount>& Voices() noexcept { return voices; }
    [[nodiscard]] const std::array<Voice, voiceCount>& Voices() const noexcept { return voices; }

    // Every voice to its device-open state (see ResetVoice).
    void ResetVoices() noexcept;
    // Takes every voice off its sample (they point into a module's samples, which may go next).
    void SilenceVoices() noexcept;

    // Adds voices 0..31, in that order, into the first `frameCount` frames of the mix buffer whose
    // left values are `left` and right values `right` (one per frame each; single-precision values
    // on the 16-bit scale, held in doubles). Never clears the buffer. Advances each voice's
    // position, direction and ramp, and ends (sample = null) an unlooped voice that reaches its
    // end. Nothing happens for a null pointer or a count <= 0. A voice whose levels are both 0 (no
    // ramp) only moves on: adding its zeros would change no value, except a -0 in the buffer into +0.
    void Mix(double* left, double* right, std::int32_t frameCount) noexcept;

    // ConvertBlock (mixer/Conversion.h) with the loops in use.
    void Convert(std::int16_t* out, const double* left, const double* right, std::int32_t frameCount) const noexcept;

private:
    MixSettings settings;
    std::array<Voice, voiceCount> voices{};
};

}  // namespace mixer
