// platform/WaveDevice.h: sound output: one buffer of 16-bit stereo PCM played in an endless loop.
#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace platform {

struct WaveFormat {
    std::int32_t channels = 2;
    std::int32_t framesPerSecond = 44100;
    std::int32_t bitsPerSample = 16;
};

class WaveDevice {
public:
    virtual ~WaveDevice() = default;
    // Opens the default output device for the format; false when there is none or it refuses.
    [[nodiscard]] virtual bool Open(const WaveFormat& format) = 0;
    // Starts playing `ring` from its first byte, over and over. The bytes stay the caller's and are
    // read while the device plays: they must stay valid until Reset or Close.
    virtual bool PlayLooping(std::span<const std::uint8_t> ring) = 0;
    // Bytes played since PlayLooping, growing across loops. 64 bits: it does not wrap.
    virtual std::uint64_t PlayedBytes() = 0;
    // Stops playing and lets go of the ring.
    virtual void Reset() = 0;
    virtual void Close() = 0;
    // Why the last Open failed, as one line for the user (e.g. that there is no sound device and
    // which driver looked for one); empty when the device has nothing to say.
    [[nodiscard]] virtual std::string Failure() const { return {}; }
};

}  // namespace platform
