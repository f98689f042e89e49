// app/Shell.h: the main routine: window class and window, set-up, the paced message loop, tear-down.
#pragma once
#include <cstdint>
#include <ostream>

#include "app/Show.h"
#include "platform/Services.h"
#include "platform/Window.h"

namespace app {

inline constexpr char windowClassName[] = "WINCLASS1";
inline constexpr char windowTitle[] = "Quillon DirectDraw Wrapper";
inline constexpr int iconResource = 107;
inline constexpr std::int32_t windowWidth = 640;
inline constexpr std::int32_t windowHeight = 480;
// A frame starts only when more than this many milliseconds passed since the previous one ended.
inline constexpr std::uint32_t frameThreshold = 25;
// Milliseconds from one frame to the next when frames take no time: the show's pace, which tools and
// tests that run frames on a virtual clock keep to.
inline constexpr std::uint32_t framePeriod = frameThreshold + 1;

// Exit codes besides the quit message's own.
inline constexpr int exitSetUpFailed = 1;

// Runs the whole program on the calling thread and returns the process exit code: the quit
// message's wParam after a normal end (0 on Esc or close), 1 when the window or the show could not
// be set up, after one line naming the failure on `errors`. Frames are paced on services.clock.
// `sound` false runs the show without its music.
[[nodiscard]] int RunMain(platform::Services& services, Show& show, bool windowed, std::ostream& errors,
                          bool sound = true);

// Registers the show's window class and creates its 640 x 480 window, a pop-up or, `windowed`, one with
// caption and border; 0 when either step fails. Outside RunMain its procedure ignores every message,
// so tools and tests that run the show's frames themselves open the same window.
[[nodiscard]] platform::WindowHandle OpenShowWindow(platform::WindowSystem& windows, bool windowed = false);

// The window procedure of the main window class; uses the window system RunMain is running on.
std::intptr_t MainWindowProc(platform::WindowHandle window, std::uint32_t id, std::uintptr_t wParam,
                             std::intptr_t lParam);

}  // namespace app
