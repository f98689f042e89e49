// platform/web/WorkletWaveDevice.h: the wave device of the page: the ring handed to an AudioWorklet
// in chunks, a few hundred milliseconds ahead of what it has played.
#pragma once
#include <cstdint>
#include <span>

#include "platform/WaveDevice.h"

namespace platform::web {

// Frames kept queued in the worklet: at least this many after every Pump.
constexpr std::uint64_t queuedFrames = 44100 * 350 / 1000;

// No thread: Pump, run from the page's frame callback and a timer, copies the next part of the
// ring to the worklet. Once copied, bytes are the worklet's, so PlayedBytes counts what has been
// handed over: the wave output may mix anew every block before that point.
class WorkletWaveDevice : public WaveDevice {
public:
    bool Open(const WaveFormat& format) override;
    bool PlayLooping(std::span<const std::uint8_t> ring) override;
    std::uint64_t PlayedBytes() override;
    void Reset() override;
    void Close() override;

    // Hands the worklet the ring from where the last call stopped, up to queuedFrames beyond what
    // it has played (never more than the ring holds). Returns the frames handed over.
    std::uint64_t Pump();
    [[nodiscard]] bool IsPlaying() const { return !ring.empty(); }

private:
    bool open = false;
    std::span<const std::uint8_t> ring;
    std::uint64_t sentFrames = 0;
};

}  // namespace platform::web
