// platform/sdl2/SdlKeys.h: SDL key codes turned into the virtual key codes of keyDown messages.
#pragma once
#include <cstdint>

namespace platform::sdl2 {

// The virtual key for an SDL_Keycode; 0 for keys that have none here (the message is then not sent).
[[nodiscard]] std::uintptr_t VirtualKeyFor(std::int32_t sdlKeycode);

}  // namespace platform::sdl2
