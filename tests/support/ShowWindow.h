// tests/support/ShowWindow.h: the show's main window on a test backend, made the way the shell
// makes it, for tests that set the show up without the shell.
#pragma once
#include "platform/Window.h"

namespace testsupport {

// Registers the show's window class with a procedure that ignores every message and creates the
// visible 640 x 480 pop-up window; 0 when either step fails.
[[nodiscard]] platform::WindowHandle OpenShowWindow(platform::WindowSystem& windows);

}  // namespace testsupport
