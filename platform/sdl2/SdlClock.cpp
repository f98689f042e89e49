// SDL clock: SDL_GetTicks and SDL_Delay; no high-resolution timer.
#include "platform/sdl2/SdlClock.h"

#include <SDL.h>

namespace platform::sdl2 {

std::uint32_t SdlClock::Milliseconds() const {
    return static_cast<std::uint32_t>(SDL_GetTicks64());
}

void SdlClock::Sleep(std::uint32_t milliseconds) {
    SDL_Delay(milliseconds);
}

}  // namespace platform::sdl2
