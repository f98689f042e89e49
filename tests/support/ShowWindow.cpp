/*
 * Opens the show's window on the given window system. It registers "WINCLASS1" with a procedure
 * that answers 0 to every message, then creates a visible 640 x 480 pop-up at the origin. It
 * returns 0 if registration fails.
 */
#include "tests/support/ShowWindow.h"

#include <cstdint>

namespace testsupport {
namespace {

std::intptr_t IgnoreMessages(platform::WindowHandle, std::uint32_t, std::uintptr_t, std::intptr_t) {
    return 0;
}

}  // namespace

platform::WindowHandle OpenShowWindow(platform::WindowSystem& windows) {
    platform::WindowClass windowClass;
    windowClass.procedure = IgnoreMessages;
    windowClass.name = "WINCLASS1";
    if (!windows.RegisterClass(windowClass)) {
        return 0;
    }
    platform::WindowDescription description;
    // Must name the class registered above, or the window cannot be created from it.
    description.className = "WINCLASS1";
    description.style = platform::windowStyle::popup | platform::windowStyle::visible;
    description.area = {0, 0, 640, 480};
    return windows.CreateWindow(description);
}

}  // namespace testsupport
