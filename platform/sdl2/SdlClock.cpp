// SDL clock: SDL_GetTicks and SDL_Delay; no high-resolution timer.
#include "platform/sdl2/SdlClock.h"

#include "platform/sdl2/SdlLibrary.h"

namespace platform::sdl2 {

std::uint32_t SdlClock::Milliseconds() const {
    return static_cast<std::uint32_t>(sdl.GetTicks64());
}

void SdlClock::Sleep(std::uint32_t milliseconds) {
    sdl.Delay(milliseconds);
}

}  // namespace platform::sdl2
