// platform/Window.h: one message queue, window classes and windows, as the shell uses them.
#pragma once
#include <cstdint>
#include <string>

#include "platform/Geometry.h"

namespace platform {

using WindowHandle = std::uint32_t;  // 0 is "no window"

// Message numbers, as the window procedure sees them.
namespace message {
constexpr std::uint32_t create = 0x0001;
constexpr std::uint32_t destroy = 0x0002;
constexpr std::uint32_t paint = 0x000F;
constexpr std::uint32_t close = 0x0010;
constexpr std::uint32_t quit = 0x0012;
constexpr std::uint32_t keyDown = 0x0100;
constexpr std::uint32_t keyUp = 0x0101;
constexpr std::uint32_t character = 0x0102;
constexpr std::uint32_t sysKeyDown = 0x0104;
constexpr std::uint32_t sysKeyUp = 0x0105;
constexpr std::uint32_t mouseMove = 0x0200;
constexpr std::uint32_t leftButtonDown = 0x0201;
}  // namespace message

// Virtual key codes carried in wParam of keyDown and keyUp.
namespace key {
constexpr std::uintptr_t enter = 0x0D;
constexpr std::uintptr_t escape = 0x1B;
constexpr std::uintptr_t space = 0x20;
constexpr std::uintptr_t f11 = 0x7A;
}  // namespace key

struct Message {
    WindowHandle window = 0;
    std::uint32_t id = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
};

using WindowProc = std::intptr_t (*)(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                     std::intptr_t lParam);

// Class style bits.
namespace classStyle {
constexpr std::uint32_t vRedraw = 0x0001;
constexpr std::uint32_t hRedraw = 0x0002;
constexpr std::uint32_t doubleClicks = 0x0008;
constexpr std::uint32_t ownDc = 0x0020;
}  // namespace classStyle

// Window style bits.
namespace windowStyle {
constexpr std::uint32_t popup = 0x80000000u;
constexpr std::uint32_t visible = 0x10000000u;
constexpr std::uint32_t overlapped = 0x00CF0000u;  // caption, border and system menu: the windowed variant
}  // namespace windowStyle

struct WindowClass {
    std::uint32_t style = 0;
    WindowProc procedure = nullptr;
    int iconResource = 0;         // icon group number in the program's resources; 0 for none
    bool arrowCursor = true;
    bool blackBackground = true;
    std::string name;
};

struct WindowDescription {
    std::uint32_t extendedStyle = 0;
    std::string className;
    std::string title;
    std::uint32_t style = 0;
    Rect area;  // position and size on the screen
};

class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    [[nodiscard]] virtual bool RegisterClass(const WindowClass& windowClass) = 0;
    // Creates the window and sends it message::create; 0 on failure.
    [[nodiscard]] virtual WindowHandle CreateWindow(const WindowDescription& description) = 0;
    // Sends message::destroy to the window's procedure, then forgets the window.
    virtual bool DestroyWindow(WindowHandle window) = 0;

    // Takes the oldest message of any window off the queue; never waits. False when none is queued.
    virtual bool PeekMessage(Message& out) = 0;
    // Blocks the calling thread until a message is queued or `milliseconds` have passed since the
    // call, whichever comes first; takes no message off the queue. Returns at once when a message is
    // already waiting. True when one is waiting on return. It may also return early without one
    // (an event of the system that makes no message): the caller checks its clock and waits again.
    virtual bool WaitForMessage(std::uint32_t milliseconds) = 0;
    virtual void TranslateMessage(const Message& message) = 0;
    // Calls the procedure of the message's window; 0 when the window is unknown.
    virtual std::intptr_t DispatchMessage(const Message& message) = 0;
    virtual bool PostMessage(WindowHandle window, std::uint32_t id, std::uintptr_t wParam, std::intptr_t lParam) = 0;
    // Queues message::quit with the exit code in wParam; the queue hands it out after the messages before it.
    virtual void PostQuitMessage(int exitCode) = 0;
    // Default processing: message::close destroys the window; everything else is ignored (result 0).
    virtual std::intptr_t DefWindowProc(WindowHandle window, std::uint32_t id, std::uintptr_t wParam,
                                        std::intptr_t lParam) = 0;

    // Returns the new display count, as the system's cursor counter does; the cursor shows while it is >= 0.
    virtual int ShowCursor(bool show) = 0;
    virtual bool GetClientRect(WindowHandle window, Rect& out) = 0;
    virtual bool ClientToScreen(WindowHandle window, Point& point) = 0;
};

}  // namespace platform
