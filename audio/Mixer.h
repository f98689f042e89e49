// audio/Mixer.h: mixes voices 0..31 into a stereo float buffer and converts floats to 16-bit PCM.
#pragma once
#include <cstdint>

namespace audio {

// Below 345 frames per second the volume ramp would last 0 frames.
constexpr std::int32_t minimumMixRate = 345;
// Above this the block and ring sizes grow past any use.
constexpr std::int32_t maximumMixRate = 384000;

// Frames per second of the output and the volume ramp derived from it: rampLength =
// rate x 128 / 44100 frames (128 at 44100), rampReciprocal = 1 / rampLength in single precision.
// False, changing nothing, for a rate outside minimumMixRate..maximumMixRate.
// Call while no block is being filled.
[[nodiscard]] bool SetMixRate(std::int32_t rate) noexcept;
// 44100 until SetMixRate says otherwise.
[[nodiscard]] std::int32_t MixRate() noexcept;
[[nodiscard]] std::int32_t RampLength() noexcept;
[[nodiscard]] float RampReciprocal() noexcept;

// The inner loops of the mixer: all give the same bits.
enum class MixerLoops {
    Portable,   // two frames per pass, any processor
    FourWide,   // four frames per pass, AVX2
    EightWide,  // eight frames per pass, AVX-512 (F, BW, DQ and VL)
};

// Uses the widest loops up to `widest` that the processor running the program has, and returns
// them. The widest available are in use by default. Call while no block is being filled.
[[nodiscard]] MixerLoops UseMixerLoops(MixerLoops widest) noexcept;

// Adds voices 0..31 (audio::voices), in that order, into the first `frameCount` interleaved
// stereo frames of `buffer` (left, right; on the 16-bit scale). Never clears the buffer. Advances
// each voice's position, direction and ramp, and ends (sample = null) an unlooped voice that
// reaches its end. Nothing happens for a null buffer or a count <= 0. Thread that fills blocks.
void MixVoices(float* buffer, std::int32_t frameCount) noexcept;

// Rounds each of the 2 x `frameCount` values of `in` to the nearest integer (halves to even),
// limits it to -32768..32767 and stores it in `out`. Nothing happens for a null pointer or a
// count <= 0.
void ConvertBlock(std::int16_t* out, const float* in, std::int32_t frameCount) noexcept;

}  // namespace audio
