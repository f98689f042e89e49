// platform/win32/Win32Windows.h: window classes, windows and the message queue on user32.
#pragma once
#include <array>
#include <string>

#include "platform/Window.h"
#include "platform/win32/WindowsApi.h"

namespace platform::win32 {

// Each registered class gets the same system window procedure, which passes every message on to
// the class's platform procedure, found by the class atom. One instance per process (the system
// procedure has no context); window thread only.
class Win32Windows final : public WindowSystem {
public:
    explicit Win32Windows(HINSTANCE program);
    ~Win32Windows() override;
    Win32Windows(const Win32Windows&) = delete;
    Win32Windows& operator=(const Win32Windows&) = delete;

    [[nodiscard]] bool RegisterClass(const WindowClass& windowClass) override;
    [[nodiscard]] WindowHandle CreateWindow(const WindowDescription& description) override;
    bool DestroyWindow(WindowHandle window) override;
    bool PeekMessage(Message& out) override;
    // MsgWaitForMultipleObjectsEx on the thread's queue, counting input already seen by an earlier
    // peek; waits at most until the next timer interrupt, when the tick count may move.
    bool WaitForMessage(std::uint32_t milliseconds) override;
    void TranslateMessage(const Message& message) override;
    std::intptr_t DispatchMessage(const Message& message) override;
    bool PostMessage(WindowHandle window, std::uint32_t id, std::uintptr_t wParam, std::intptr_t lParam) override;
    void PostQuitMessage(int exitCode) override;
    std::intptr_t DefWindowProc(WindowHandle window, std::uint32_t id, std::uintptr_t wParam,
                                std::intptr_t lParam) override;
    int ShowCursor(bool show) override;
    bool GetClientRect(WindowHandle window, Rect& out) override;
    bool ClientToScreen(WindowHandle window, Point& point) override;

    // The platform procedure of the class `atom`; null for classes registered elsewhere.
    WindowProc ProcedureOf(ATOM atom) const;

private:
    struct RegisteredClass {
        ATOM atom = 0;
        WindowProc procedure = nullptr;
    };

    // The system's record of the message last taken, so that translation and dispatch get its
    // time and cursor position too.
    MSG Native(const Message& message) const;

    HINSTANCE instance;
    std::array<RegisteredClass, 8> classes{};
    MSG last{};
};

}  // namespace platform::win32
