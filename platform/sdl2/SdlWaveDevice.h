// platform/sdl2/SdlWaveDevice.h: the default SDL audio device playing one ring of 16-bit PCM in a loop.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/WaveDevice.h"

namespace platform::sdl2 {

class SdlWaveDevice final : public WaveDevice {
public:
    SdlWaveDevice() = default;
    SdlWaveDevice(const SdlWaveDevice&) = delete;
    SdlWaveDevice& operator=(const SdlWaveDevice&) = delete;
    ~SdlWaveDevice() override;

    // 16-bit PCM with one or two channels on the default device; false without a device or for other
    // formats. Loads SDL first when nothing has yet.
    [[nodiscard]] bool Open(const WaveFormat& format) override;
    bool PlayLooping(std::span<const std::uint8_t> ring) override;
    std::uint64_t PlayedBytes() override;
    void Reset() override;
    void Close() override;

    // Why the last Open found no device, as one line: SDL that cannot be loaded, no sound device
    // (naming the audio driver SDL tried and its error), or a device that would not open. Empty
    // after a successful Open or a refused format.
    [[nodiscard]] std::string Failure() const override { return failure; }

    // Runs on SDL's audio thread: fills `out` from the ring, or with silence when there is none.
    void Fill(std::uint8_t* out, std::size_t count) noexcept;

private:
    std::uint32_t device = 0;  // SDL audio device id; 0 while closed
    bool startedAudio = false;  // this object initialised SDL's audio subsystem
    std::string failure;
    std::size_t frameBytes = 4;
    // Written by the window thread only while the audio device is locked; read by the audio thread.
    std::span<const std::uint8_t> ring;
    std::size_t cursor = 0;  // next ring byte handed out; audio thread, or window thread under the lock
    // Counted up by the audio thread after each copy out of the ring; read (as a read-modify-write)
    // by the thread that refills the ring, so that reads and refills of a block are ordered.
    std::atomic<std::uint64_t> playedBytes = 0;
};

}  // namespace platform::sdl2
