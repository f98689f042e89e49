// Worklet wave device: 16-bit stereo at 44100 Hz posted to the page's AudioWorklet; no threads, no shared memory.
#include "platform/web/WorkletWaveDevice.h"

#include <algorithm>
#include <cmath>

#include "platform/web/PageCalls.h"

namespace platform::web {
namespace {

constexpr std::size_t bytesPerFrame = 4;

}  // namespace

bool WorkletWaveDevice::Open(const WaveFormat& format) {
    // The page's audio context runs at 44100 Hz and the worklet takes interleaved stereo.
    if (open || format.channels != 2 || format.bitsPerSample != 16 || format.framesPerSecond != 44100) {
        return false;
    }
    open = true;
    return true;
}

bool WorkletWaveDevice::PlayLooping(std::span<const std::uint8_t> newRing) {
    if (!open || newRing.empty() || newRing.size() % bytesPerFrame != 0) {
        return false;
    }
    quillon_page_stop_sound();
    ring = newRing;
    sentFrames = 0;
    return true;
}

std::uint64_t WorkletWaveDevice::PlayedBytes() { return sentFrames * bytesPerFrame; }

void WorkletWaveDevice::Reset() {
    if (!ring.empty()) {
        quillon_page_stop_sound();
    }
    ring = {};
}

void WorkletWaveDevice::Close() {
    Reset();
    open = false;
}

std::uint64_t WorkletWaveDevice::Pump() {
    if (ring.empty()) {
        return 0;
    }
    const std::uint64_t ringFrames = ring.size() / bytesPerFrame;
    const auto played = static_cast<std::uint64_t>(std::max(0.0, std::floor(quillon_page_played_frames())));
    // Never more than the ring ahead of the worklet: the part not handed over yet must stay unmixed.
    const std::uint64_t ahead = std::min(queuedFrames, ringFrames - ringFrames / 4);
    const std::uint64_t target = played + ahead;
    const std::uint64_t before = sentFrames;
    while (sentFrames < target) {
        const std::uint64_t position = sentFrames % ringFrames;
        const std::uint64_t chunk = std::min(target - sentFrames, ringFrames - position);
        quillon_page_send_sound(reinterpret_cast<const std::int16_t*>(ring.data() + position * bytesPerFrame),
                                static_cast<std::int32_t>(chunk));
        sentFrames += chunk;
    }
    return sentFrames - before;
}

}  // namespace platform::web
