// Windows platform: builds the services over the executable's module.
#include "platform/win32/Win32Platform.h"

namespace platform::win32 {

Win32Platform::Win32Platform(HINSTANCE program)
    : resources(program),
      windows(program),
      graphics(program),
      services{clock, windows, video, graphics, resources, wave, threads, debug} {}

std::unique_ptr<Win32Platform> CreateWin32Platform(HINSTANCE program) {
    return std::make_unique<Win32Platform>(program);
}

}  // namespace platform::win32
