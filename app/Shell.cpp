#include "app/Shell.h"

#include <string>

namespace app {
namespace {

// The window procedure has no context argument: it reaches the window system and the main window
// through this state, which RunMain sets before creating the window and clears before returning.
// Window thread only.
struct ShellState {
    platform::WindowSystem* windows = nullptr;
    platform::WindowHandle mainWindow = 0;
};
ShellState shell;

constexpr std::uint32_t classStyle = platform::classStyle::vRedraw | platform::classStyle::hRedraw |
                                     platform::classStyle::doubleClicks | platform::classStyle::ownDc;
static_assert(classStyle == 0x2b);

// Takes the messages as they come and runs a frame as soon as more than frameThreshold ms have
// passed since the previous frame ended; returns the quit message's wParam. Between the two it
// waits for the next message or the moment the frame is due, so frames start on the same clock
// readings as they would if the loop polled the clock without pause.
std::uintptr_t RunMessageLoop(platform::Services& services, Show& show, bool framesAllowed) {
    platform::WindowSystem& windows = services.windows;
    std::uint32_t lastFrameTime = services.clock.Milliseconds();
    for (;;) {
        platform::Message message;
        const bool tookMessage = windows.PeekMessage(message);
        if (tookMessage) {
            if (message.id == platform::message::quit) {
                return message.wParam;
            }
            windows.TranslateMessage(message);
            windows.DispatchMessage(message);
        }
        // Unsigned 32-bit difference: stays right across the wrap of the tick count.
        const std::uint32_t elapsed = framesAllowed ? services.clock.Milliseconds() - lastFrameTime : 0;
        if (elapsed > frameThreshold) {
            show.RunFrame();
            // Measured from the end of the frame: a long frame does not make the next one come sooner.
            lastFrameTime = services.clock.Milliseconds();
        } else if (!tookMessage) {
            // The frame is due when the clock reads lastFrameTime + frameThreshold + 1. Without frames
            // the loop only waits for its quit message.
            (void)windows.WaitForMessage(frameThreshold + 1 - elapsed);
        }
    }
}

}  // namespace

std::intptr_t MainWindowProc(platform::WindowHandle window, std::uint32_t id, std::uintptr_t wParam,
                             std::intptr_t lParam) {
    platform::WindowSystem* windows = shell.windows;
    if (windows == nullptr) {
        return 0;
    }
    switch (id) {
    case platform::message::create:
    case platform::message::paint:
        return 0;
    case platform::message::destroy:
        windows->PostQuitMessage(0);
        return 0;
    case platform::message::keyDown:
        // Esc only asks for the end; every auto-repeat asks again, and the first quit message wins.
        if (wParam == platform::key::escape) {
            windows->PostMessage(shell.mainWindow, platform::message::destroy, 0, 0);
        }
        return windows->DefWindowProc(window, id, wParam, lParam);
    default:
        return windows->DefWindowProc(window, id, wParam, lParam);
    }
}

platform::WindowHandle OpenShowWindow(platform::WindowSystem& windows, bool windowed) {
    platform::WindowClass windowClass;
    windowClass.style = classStyle;
    windowClass.procedure = MainWindowProc;
    windowClass.iconResource = iconResource;
    windowClass.arrowCursor = true;
    windowClass.blackBackground = true;
    windowClass.name = windowClassName;
    if (!windows.RegisterClass(windowClass)) {
        return 0;
    }
    platform::WindowDescription description;
    description.className = windowClassName;
    description.title = windowTitle;
    // The windowed variant gets caption and border so it can be moved, resized and closed.
    description.style = (windowed ? platform::windowStyle::overlapped : platform::windowStyle::popup) |
                        platform::windowStyle::visible;
    description.area = {0, 0, windowWidth, windowHeight};
    return windows.CreateWindow(description);
}

int RunMain(platform::Services& services, Show& show, bool windowed, std::ostream& errors, bool sound) {
    shell = {&services.windows, 0};
    const platform::WindowHandle window = OpenShowWindow(services.windows, windowed);
    if (window == 0) {
        shell = {};
        errors << "quillon: cannot create the window\n";
        return exitSetUpFailed;
    }
    shell.mainWindow = window;

    std::string failure;
    const bool setUp = show.SetUp({services, window, windowed, sound}, failure);
    if (!setUp) {
        errors << "quillon: " << (failure.empty() ? std::string("the show could not be set up") : failure) << '\n';
        services.windows.PostQuitMessage(exitSetUpFailed);
    }
    const std::uintptr_t quitCode = RunMessageLoop(services, show, setUp);
    show.TearDown();
    shell = {};
    // A failed set-up ends with its own code even if an earlier message queued another quit.
    return setUp ? static_cast<int>(quitCode) : exitSetUpFailed;
}

}  // namespace app
