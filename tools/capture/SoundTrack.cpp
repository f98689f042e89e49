#include "tools/capture/SoundTrack.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace capture {
namespace {

constexpr std::size_t bytesPerFrame = 4;  // 16-bit stereo

}  // namespace

std::uint64_t SoundTrack::FramesAt(std::uint64_t milliseconds) {
    return milliseconds * soundRate / 1000;
}

void SoundTrack::PlayUntil(std::uint64_t milliseconds, std::vector<std::int16_t>& samples) {
    const std::uint64_t target = FramesAt(milliseconds);
    const std::uint64_t frames = target > framesPlayed ? target - framesPlayed : 0;
    samples.assign(static_cast<std::size_t>(frames) * 2, 0);
    const std::span<const std::uint8_t> ring = device.Ring();
    const std::size_t ringFrames = ring.size() / bytesPerFrame;
    if (ringFrames > 0) {
        // Everything read here was mixed before the device reached it: the ring holds the next
        // two seconds, and one frame of the show is 26 ms.
        std::size_t position = static_cast<std::size_t>((device.PlayedBytes() / bytesPerFrame) % ringFrames);
        std::size_t done = 0;
        while (done < frames) {
            const std::size_t chunk = std::min<std::size_t>(frames - done, ringFrames - position);
            std::memcpy(samples.data() + 2 * done, ring.data() + position * bytesPerFrame, chunk * bytesPerFrame);
            done += chunk;
            position = position + chunk == ringFrames ? 0 : position + chunk;
        }
        device.Consume(frames);
        (void)wave.RefillPlayedBlocks();
    }
    framesPlayed = target;
}

}  // namespace capture
