// platform/win32/Win32WaveDevice.h: waveOut on the wave mapper, one header looping the ring for ever.
#pragma once
#include <atomic>

#include "platform/WaveDevice.h"
#include "platform/win32/ByteCounter.h"
#include "platform/win32/WindowsApi.h"

namespace platform::win32 {

// Open, PlayLooping, Reset and Close on the window thread; PlayedBytes on the streaming thread
// while it runs (one reader at a time).
class Win32WaveDevice final : public WaveDevice {
public:
    Win32WaveDevice() = default;
    ~Win32WaveDevice() override;
    Win32WaveDevice(const Win32WaveDevice&) = delete;
    Win32WaveDevice& operator=(const Win32WaveDevice&) = delete;

    // PCM on WAVE_MAPPER without completion notification; false when no device takes the format.
    [[nodiscard]] bool Open(const WaveFormat& format) override;
    // One header, WHDR_BEGINLOOP | WHDR_ENDLOOP with dwLoops 0xFFFFFFFF, prepared and written once.
    bool PlayLooping(std::span<const std::uint8_t> ring) override;
    // waveOutGetPosition in TIME_BYTES, extended past the 32-bit wrap.
    std::uint64_t PlayedBytes() override;
    // waveOutReset, then waveOutUnprepareHeader.
    void Reset() override;
    void Close() override;

private:
    HWAVEOUT device = nullptr;
    WAVEHDR header{};
    bool headerPrepared = false;
    std::uint32_t blockAlign = 4;
    ByteCounter played;
};

}  // namespace platform::win32
