// Key mapping: the keys a show and its shell can care about; no keypad, media or locale keys.
#include "platform/sdl2/SdlKeys.h"

#include <SDL.h>

#include "platform/Window.h"

namespace platform::sdl2 {
namespace {

struct KeyPair {
    SDL_Keycode sdl;
    std::uintptr_t virtualKey;
};

// Return and keypad Enter give the same code, and the left and right Shift, Ctrl and Alt keys each
// share one.
constexpr KeyPair namedKeys[] = {
    {SDLK_ESCAPE, key::escape}, {SDLK_RETURN, key::enter}, {SDLK_KP_ENTER, key::enter}, {SDLK_SPACE, key::space},
    {SDLK_BACKSPACE, 0x08},     {SDLK_TAB, 0x09},          {SDLK_PAUSE, 0x13},          {SDLK_PAGEUP, 0x21},
    {SDLK_PAGEDOWN, 0x22},      {SDLK_END, 0x23},          {SDLK_HOME, 0x24},           {SDLK_LEFT, 0x25},
    {SDLK_UP, 0x26},            {SDLK_RIGHT, 0x27},        {SDLK_DOWN, 0x28},           {SDLK_INSERT, 0x2D},
    {SDLK_DELETE, 0x2E},        {SDLK_LSHIFT, 0x10},       {SDLK_RSHIFT, 0x10},         {SDLK_LCTRL, 0x11},
    {SDLK_RCTRL, 0x11},         {SDLK_LALT, 0x12},         {SDLK_RALT, 0x12},
};

}  // namespace

std::uintptr_t VirtualKeyFor(std::int32_t sdlKeycode) {
    if (sdlKeycode >= SDLK_a && sdlKeycode <= SDLK_z) {
        // SDL's letter codes are the lower-case characters in order, so SDLK_c gives 'A' + 2, that
        // is 'C'.
        return static_cast<std::uintptr_t>('A' + (sdlKeycode - SDLK_a));
    }
    if (sdlKeycode >= SDLK_0 && sdlKeycode <= SDLK_9) {
        return static_cast<std::uintptr_t>('0' + (sdlKeycode - SDLK_0));
    }
    if (sdlKeycode >= SDLK_F1 && sdlKeycode <= SDLK_F12) {
        // F1 to F12 take consecutive codes: F1 gives 0x70 and F5 gives 0x74.
        return static_cast<std::uintptr_t>(0x70 + (sdlKeycode - SDLK_F1));
    }
    // A linear search over the table; the first matching entry wins.
    for (const KeyPair& pair : namedKeys) {
        if (pair.sdl == sdlKeycode) {
            return pair.virtualKey;
        }
    }
    // Keys not covered above give 0, which callers take as no virtual key.
    return 0;
}

}  // namespace platform::sdl2
