/*
 * Emulates a window system in process: classes registered under upper-cased names, windows
 * numbered from 1, and one FIFO deque of posted messages shared by every window. State sits behind
 * one mutex that is released before a window procedure or backend hook runs, so procedures may
 * call back into the queue. An optional backend hears of window creation and destruction, cursor
 * visibility changes and posts, and feeds OS events in through PumpEvents and WaitForEvents. Many
 * calls first ask the fault injector under their own name and fail when it answers.
 */
#include "platform/common/MessageQueue.h"

#include <algorithm>
#include <cctype>

namespace platform::common {
namespace {

// Class names are stored and looked up upper-cased, so "Main" and "MAIN" name the same class.
std::string UpperCase(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    return upper;
}

}  // namespace

MessageQueue::MessageQueue(FaultInjector& faultInjector, WindowBackend* windowBackend)
    : faults(faultInjector), backend(windowBackend) {}

void MessageQueue::SetBackend(WindowBackend* windowBackend) {
    const std::lock_guard lock(mutex);
    backend = windowBackend;
}

bool MessageQueue::SetClientArea(WindowHandle window, const Rect& screenArea) {
    const std::lock_guard lock(mutex);
    const auto found = windows.find(window);
    if (found == windows.end()) {
        return false;
    }
    found->second.clientArea = screenArea;
    return true;
}

bool MessageQueue::IsWindow(WindowHandle window) const {
    const std::lock_guard lock(mutex);
    return windows.contains(window);
}

WindowHandle MessageQueue::MainWindow() const {
    const std::lock_guard lock(mutex);
    // Handles only grow and the map is ordered, so the smallest live handle belongs to the
    // earliest window still alive.
    return windows.empty() ? 0 : windows.begin()->first;
}

int MessageQueue::CursorCount() const {
    const std::lock_guard lock(mutex);
    return cursorCount;
}

std::size_t MessageQueue::QueuedMessages() const {
    const std::lock_guard lock(mutex);
    return queue.size();
}

bool MessageQueue::RegisterClass(const WindowClass& windowClass) {
    if (faults.Check("RegisterClass")) {
        return false;
    }
    if (windowClass.procedure == nullptr || windowClass.name.empty()) {
        return false;
    }
    const std::lock_guard lock(mutex);
    // emplace keeps an existing entry, so registering a name twice fails and the first
    // registration stays.
    return classes.emplace(UpperCase(windowClass.name), windowClass).second;
}

WindowHandle MessageQueue::CreateWindow(const WindowDescription& description) {
    if (faults.Check("CreateWindow")) {
        return 0;
    }
    WindowHandle window = 0;
    WindowClass windowClass;
    WindowBackend* windowBackend = nullptr;
    {
        const std::lock_guard lock(mutex);
        const auto found = classes.find(UpperCase(description.className));
        if (found == classes.end()) {
            return 0;
        }
        windowClass = found->second;
        // The handle is taken and the class copied under the lock, which is then dropped so the
        // backend and the procedure run without it.
        window = nextHandle++;
        windowBackend = backend;
    }
    // A backend refusal leaves no record and sends no create message; the handle just taken is not
    // reused.
    if (windowBackend != nullptr && !windowBackend->WindowCreated(window, description, windowClass)) {
        return 0;
    }
    {
        const std::lock_guard lock(mutex);
        // The record goes in before create is sent, so the procedure can already query the window,
        // e.g. with GetClientRect, while handling create.
        windows.emplace(window, WindowRecord{windowClass, description, description.area});
    }
    // A procedure that answers create with -1 refuses the window, as the system's windows do.
    if (windowClass.procedure(window, message::create, 0, 0) == -1) {
        {
            const std::lock_guard lock(mutex);
            // Undoing a refused window removes its record and tells the backend, so the backend
            // sees a destroy for each window it accepted.
            windows.erase(window);
        }
        if (windowBackend != nullptr) {
            windowBackend->WindowDestroyed(window);
        }
        return 0;
    }
    return window;
}

bool MessageQueue::DestroyWindow(WindowHandle window) {
    if (faults.Check("DestroyWindow")) {
        return false;
    }
    // The procedure is fetched under the lock and called without it, since the destroy handler may
    // call back into the queue.
    const WindowProc procedure = ProcedureOf(window);
    if (procedure == nullptr) {
        return false;
    }
    procedure(window, message::destroy, 0, 0);
    WindowBackend* windowBackend = nullptr;
    {
        const std::lock_guard lock(mutex);
        // The destroy handler may already have destroyed the window itself.
        if (windows.erase(window) == 0) {
            return true;
        }
        // Messages still queued for it would reach a procedure that no longer has a window.
        std::erase_if(queue, [window](const Message& queued) { return queued.window == window; });
        // The backend pointer is read while the lock is held; its hook is called only after the
        // lock is released.
        windowBackend = backend;
    }
    if (windowBackend != nullptr) {
        windowBackend->WindowDestroyed(window);
    }
    return true;
}

bool MessageQueue::PeekMessage(Message& out) {
    // Backend events are pumped before the fault check, so an injected failure still lets OS
    // events enter the queue.
    WindowBackend* windowBackend = Backend();
    if (windowBackend != nullptr) {
        windowBackend->PumpEvents(*this);
    }
    if (faults.Check("PeekMessage")) {
        return false;
    }
    const std::lock_guard lock(mutex);
    if (queue.empty()) {
        return false;
    }
    // The oldest queued message comes out first, whatever window it is for.
    out = queue.front();
    queue.pop_front();
    return true;
}

bool MessageQueue::WaitForMessage(std::uint32_t milliseconds) {
    WindowBackend* windowBackend = Backend();
    if (windowBackend == nullptr) {
        // Without a backend there is nothing to wait on, so it returns at once with whether a
        // message is queued and ignores milliseconds.
        return QueuedMessages() != 0;
    }
    windowBackend->PumpEvents(*this);
    if (QueuedMessages() != 0) {
        return true;
    }
    // The wait runs only when pumping left the queue empty; the second pump turns whatever ended
    // the wait into messages.
    windowBackend->WaitForEvents(*this, milliseconds);
    windowBackend->PumpEvents(*this);
    return QueuedMessages() != 0;
}

void MessageQueue::TranslateMessage(const Message& /*message*/) {
    // Character messages are not used by the program, so key messages are not translated into them.
}

std::intptr_t MessageQueue::DispatchMessage(const Message& message) {
    // Messages for a window destroyed since posting, and thread messages with window 0, find no
    // procedure and give 0.
    const WindowProc procedure = ProcedureOf(message.window);
    if (procedure == nullptr) {
        return 0;
    }
    return procedure(message.window, message.id, message.wParam, message.lParam);
}

bool MessageQueue::PostMessage(WindowHandle window, std::uint32_t id, std::uintptr_t wParam, std::intptr_t lParam) {
    if (faults.Check("PostMessage")) {
        return false;
    }
    WindowBackend* windowBackend = nullptr;
    {
        const std::lock_guard lock(mutex);
        // Window 0 posts to the thread's queue; any other window must exist.
        if (window != 0 && !windows.contains(window)) {
            return false;
        }
        queue.push_back(Message{window, id, wParam, lParam});
        windowBackend = backend;
    }
    if (windowBackend != nullptr) {
        // MessagePosted runs after the lock is dropped, so a WaitForEvents blocked on another
        // thread can be ended.
        windowBackend->MessagePosted();
    }
    return true;
}

void MessageQueue::PostQuitMessage(int exitCode) {
    WindowBackend* windowBackend = nullptr;
    {
        const std::lock_guard lock(mutex);
        // The exit code travels in wParam sign-extended through intptr_t, so a negative code such
        // as -1 comes back intact when cast back.
        queue.push_back(
            Message{0, message::quit, static_cast<std::uintptr_t>(static_cast<std::intptr_t>(exitCode)), 0});
        windowBackend = backend;
    }
    if (windowBackend != nullptr) {
        windowBackend->MessagePosted();
    }
}

std::intptr_t MessageQueue::DefWindowProc(WindowHandle window, std::uint32_t id, std::uintptr_t /*wParam*/,
                                          std::intptr_t /*lParam*/) {
    if (id == message::close) {
        // Close destroys the window by default; every message is answered with 0.
        DestroyWindow(window);
    }
    return 0;
}

int MessageQueue::ShowCursor(bool show) {
    WindowBackend* windowBackend = nullptr;
    bool wasVisible = false;
    bool visible = false;
    int count = 0;
    {
        const std::lock_guard lock(mutex);
        // The counter starts at 0, shown; one hide takes it to -1, hidden, a second to -2, and one
        // show then leaves it hidden at -1.
        wasVisible = cursorCount >= 0;
        cursorCount += show ? 1 : -1;
        visible = cursorCount >= 0;
        count = cursorCount;
        windowBackend = backend;
    }
    // The backend hears only of crossings between shown and hidden, not of every change of the
    // count.
    if (windowBackend != nullptr && wasVisible != visible) {
        windowBackend->CursorVisibilityChanged(visible);
    }
    return count;
}

bool MessageQueue::GetClientRect(WindowHandle window, Rect& out) {
    if (faults.Check("GetClientRect")) {
        return false;
    }
    const std::lock_guard lock(mutex);
    const auto found = windows.find(window);
    if (found == windows.end()) {
        return false;
    }
    const Rect& area = found->second.clientArea;
    // The client rect is reported with its origin at 0,0; a width or height below 0 becomes 0.
    out = Rect{0, 0, std::max(area.Width(), 0), std::max(area.Height(), 0)};
    return true;
}

bool MessageQueue::ClientToScreen(WindowHandle window, Point& point) {
    if (faults.Check("ClientToScreen")) {
        return false;
    }
    const std::lock_guard lock(mutex);
    const auto found = windows.find(window);
    if (found == windows.end()) {
        return false;
    }
    // Client coordinates become screen ones by adding the client area's top-left corner, e.g.
    // (5,5) in an area at (100,50) becomes (105,55).
    point.x += found->second.clientArea.left;
    point.y += found->second.clientArea.top;
    return true;
}

WindowBackend* MessageQueue::Backend() const {
    const std::lock_guard lock(mutex);
    return backend;
}

WindowProc MessageQueue::ProcedureOf(WindowHandle window) const {
    const std::lock_guard lock(mutex);
    const auto found = windows.find(window);
    return found == windows.end() ? nullptr : found->second.windowClass.procedure;
}

}  // namespace platform::common
