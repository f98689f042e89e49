// platform/sdl2/SdlClock.h: the real millisecond tick count and sleeping, through SDL's timer.
#pragma once
#include <cstdint>

#include "platform/Clock.h"

namespace platform::sdl2 {

// Needs SDL loaded (LoadSdl): a platform from CreateSdlPlatform, or an SdlWaveDevice that has opened,
// has done that.
class SdlClock final : public Clock {
public:
    // SDL's tick count cut to 32 bits: it wraps after about 49.7 days, as the shell expects.
    std::uint32_t Milliseconds() const override;
    void Sleep(std::uint32_t milliseconds) override;
};

}  // namespace platform::sdl2
