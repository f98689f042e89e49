// platform/common/MessageQueue.h: the window system as one FIFO message queue; a backend adds its windows and OS events.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "platform/Window.h"
#include "platform/common/FaultInjector.h"

namespace platform::common {

class MessageQueue;

// What a backend adds to the queue. Every hook has a harmless default.
class WindowBackend {
public:
    virtual ~WindowBackend() = default;
    // A window is being made; false refuses it (CreateWindow then returns 0 without sending create).
    [[nodiscard]] virtual bool WindowCreated(WindowHandle /*window*/, const WindowDescription& /*description*/,
                                             const WindowClass& /*windowClass*/) {
        return true;
    }
    virtual void WindowDestroyed(WindowHandle /*window*/) {}
    // The cursor counter crossed between shown (>= 0) and hidden.
    virtual void CursorVisibilityChanged(bool /*visible*/) {}
    // Runs at the start of every PeekMessage and around every wait: post pending OS events (keys,
    // close requests) here.
    virtual void PumpEvents(MessageQueue& /*queue*/) {}
    // Blocks until the system has an event, a message is posted (MessagePosted), or `milliseconds`
    // pass. Called by WaitForMessage on the window thread when `queue` held no message; returns at
    // once if one has been posted since. The default returns at once.
    virtual void WaitForEvents(MessageQueue& /*queue*/, std::uint32_t /*milliseconds*/) {}
    // A message has just been queued, perhaps by another thread: a WaitForEvents in progress must end.
    virtual void MessagePosted() {}
};

// Messages posted from any thread are queued under a lock; procedures are called on the
// thread that calls CreateWindow, DestroyWindow, DispatchMessage or DefWindowProc.
class MessageQueue : public WindowSystem {
public:
    explicit MessageQueue(FaultInjector& faults, WindowBackend* backend = nullptr);

    void SetBackend(WindowBackend* backend);
    // The window's client area in screen coordinates; CreateWindow starts it at the description's area.
    bool SetClientArea(WindowHandle window, const Rect& screenArea);
    [[nodiscard]] bool IsWindow(WindowHandle window) const;
    // The first window made of those still alive; 0 when there is none.
    [[nodiscard]] WindowHandle MainWindow() const;
    [[nodiscard]] int CursorCount() const;
    [[nodiscard]] std::size_t QueuedMessages() const;

    bool RegisterClass(const WindowClass& windowClass) override;
    WindowHandle CreateWindow(const WindowDescription& description) override;
    bool DestroyWindow(WindowHandle window) override;
    bool PeekMessage(Message& out) override;
    // Pumps the backend's events; when that queues nothing, lets the backend wait, then pumps again.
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

private:
    struct WindowRecord {
        WindowClass windowClass;
        WindowDescription description;
        Rect clientArea;  // screen coordinates
    };

    [[nodiscard]] WindowProc ProcedureOf(WindowHandle window) const;
    [[nodiscard]] WindowBackend* Backend() const;

    FaultInjector& faults;
    WindowBackend* backend;
    mutable std::mutex mutex;  // guards everything below; never held while a procedure runs
    std::map<std::string, WindowClass> classes;  // by upper-case name
    std::map<WindowHandle, WindowRecord> windows;
    std::deque<Message> queue;
    WindowHandle nextHandle = 1;
    int cursorCount = 0;
};

}  // namespace platform::common
