// mixer/Voice.h: one mixer voice: the sample it plays, its pitch, its levels and its ramp.
#pragma once
#include <cstdint>

namespace mixer {

struct Sample;

// Which way a voice's play position moves; the values are those the replay writes.
enum class Direction : std::int32_t {
    Forward = 1,
    Backward = 2,  // second half of a back-and-forth loop
};

// One voice: the replay writes the sample, pitch and target levels between two mixing calls
// (same thread); the mixer owns the play position, the direction and the ramp state.
// Field order is fixed; keep it.
struct Voice {
    std::int32_t index = 0;        // the voice's number, 0..255
    std::int32_t volumeCopy = 0;   // copy of `volume`
    std::int32_t frequency = 0;    // playback rate in Hz as the replay computed it
    std::int32_t panningCopy = 0;  // copy of `panning`
    std::int32_t volume = 0;       // final loudness 0..255 (replay full volume is 127)
    std::int32_t panning = 0;      // 0..255
    std::int32_t startOffset = 0;  // frame the next note start begins at; used once, then 0
    // The sample being played; null = silent and skipped. The mixer clears it when an unlooped
    // sample ends.
    const Sample* sample = nullptr;
    std::uint16_t volumeLeft = 0;   // target level of the left output, 0..255 (0..65535 with fineLevels)
    std::uint16_t volumeRight = 0;  // target level of the right output
    // Play position: `position`.`positionFraction` is 32.32 fixed point, in frames from the
    // start of the sample data.
    std::int32_t position = 0;
    std::uint32_t positionFraction = 0;
    // Advance per output frame: `step`.`stepFraction` is an unsigned 32.32 magnitude; the
    // direction alone says which way the position moves.
    std::uint32_t stepFraction = 0;
    std::int32_t step = 0;
    Direction direction = Direction::Forward;
    std::uint16_t seenVolumeLeft = 0;      // `volumeLeft` as the mixer last took it up
    std::uint16_t seenVolumeRight = 0;     // `volumeRight` as the mixer last took it up
    std::uint16_t appliedVolumeLeft = 0;   // left level in effect
    std::uint16_t appliedVolumeRight = 0;  // right level in effect
    float rampStepLeft = 0.0f;            // level change per frame of the running ramp, 1.0 = 255
    float rampStepRight = 0.0f;
    std::uint32_t rampRemaining = 0;  // frames of the running ramp still to go; 0 = no ramp
    // Levels count in 1/65535 steps instead of 1/255, for quiet voices heard to the end.
    bool fineLevels = false;
};

// The largest level of a voice: 255, or 65535 with fine levels.
[[nodiscard]] constexpr std::uint16_t FullLevel(const Voice& voice) noexcept {
    return voice.fineLevels ? std::uint16_t{65535} : std::uint16_t{255};
}

// Switches a voice between the two level scales; a switch silences its levels.
void UseFineLevels(Voice& voice, bool fine) noexcept;

// The state at device open: zeroed and silent, `index` = `number`, step 1.0.
void ResetVoice(Voice& voice, int number) noexcept;

// Voices a mixer holds, numbered 0..255.
constexpr int voiceCount = 256;
// Voices 0..31 are mixed, in that order; pattern channel k drives voice k.
constexpr int mixedVoiceCount = 32;

}  // namespace mixer
