// tools/capture/SoundTrack.h: the show's sound as the memory wave device plays it, in step with the
// virtual frame clock: sample-exact and the same on every run.
#pragma once
#include <cstdint>
#include <vector>

#include "audio/WaveOutput.h"
#include "platform/memory/MemoryPlatform.h"

namespace capture {

constexpr std::int32_t soundRate = 44100;

class SoundTrack {
public:
    // `output` plays on `playing` with manual streaming (audio::Streaming::Manual).
    SoundTrack(platform::memory::MemoryWaveDevice& playing, audio::WaveOutput& output)
        : device(playing), wave(output) {}

    // Frames of sound from the start of the show until `milliseconds` after it: the exact count,
    // rounded down, so the frames of consecutive calls add up with no drift.
    [[nodiscard]] static std::uint64_t FramesAt(std::uint64_t milliseconds);

    // Sets `samples` to what the device plays from where it stands until `milliseconds` after the
    // start (silence while it plays nothing), moves the device there and lets the wave output
    // render the blocks it has left.
    void PlayUntil(std::uint64_t milliseconds, std::vector<std::int16_t>& samples);

private:
    platform::memory::MemoryWaveDevice& device;
    audio::WaveOutput& wave;
    std::uint64_t framesPlayed = 0;
};

}  // namespace capture
