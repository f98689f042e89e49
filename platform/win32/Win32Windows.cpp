// user32 window system: RegisterClassExA, CreateWindowExA, PeekMessageA and the other calls the
// shell makes, with the platform's message numbers passed through unchanged (they are the system's).
#include "platform/win32/Win32Windows.h"

#include "platform/win32/Win32Video.h"

namespace platform::win32 {
namespace {

Win32Windows* current = nullptr;  // the instance the system window procedure reports to

static_assert(message::quit == WM_QUIT && message::destroy == WM_DESTROY && message::keyDown == WM_KEYDOWN &&
              message::close == WM_CLOSE && message::paint == WM_PAINT && message::create == WM_CREATE);
static_assert(key::escape == VK_ESCAPE && key::enter == VK_RETURN);
static_assert(windowStyle::popup == WS_POPUP && windowStyle::visible == WS_VISIBLE);
static_assert(classStyle::vRedraw == CS_VREDRAW && classStyle::hRedraw == CS_HREDRAW &&
              classStyle::doubleClicks == CS_DBLCLKS && classStyle::ownDc == CS_OWNDC);

WindowHandle FromHwnd(HWND window) {
    return static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(window));
}

LRESULT CALLBACK SystemWindowProc(HWND window, UINT id, WPARAM wParam, LPARAM lParam) {
    const auto atom = static_cast<ATOM>(GetClassWord(window, GCW_ATOM));
    const WindowProc procedure = current != nullptr ? current->ProcedureOf(atom) : nullptr;
    if (procedure == nullptr) {
        return DefWindowProcA(window, id, wParam, lParam);
    }
    return procedure(FromHwnd(window), id, wParam, lParam);
}

}  // namespace

Win32Windows::Win32Windows(HINSTANCE program) : instance(program) {
    current = this;
}

Win32Windows::~Win32Windows() {
    if (current == this) {
        current = nullptr;
    }
}

WindowProc Win32Windows::ProcedureOf(ATOM atom) const {
    for (const RegisteredClass& entry : classes) {
        if (entry.atom != 0 && entry.atom == atom) {
            return entry.procedure;
        }
    }
    return nullptr;
}

bool Win32Windows::RegisterClass(const WindowClass& windowClass) {
    RegisteredClass* slot = nullptr;
    for (RegisteredClass& entry : classes) {
        if (entry.atom == 0) {
            slot = &entry;
            break;
        }
    }
    if (slot == nullptr || windowClass.procedure == nullptr) {
        return false;
    }
    WNDCLASSEXA record{};
    record.cbSize = sizeof record;
    record.style = windowClass.style;
    record.lpfnWndProc = SystemWindowProc;
    record.hInstance = instance;
    if (windowClass.iconResource != 0) {
        record.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(windowClass.iconResource));
        record.hIconSm = record.hIcon;
    }
    record.hCursor = windowClass.arrowCursor ? LoadCursorA(nullptr, IDC_ARROW) : nullptr;
    record.hbrBackground = windowClass.blackBackground ? static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)) : nullptr;
    record.lpszClassName = windowClass.name.c_str();
    const ATOM atom = RegisterClassExA(&record);
    if (atom == 0) {
        return false;
    }
    *slot = {atom, windowClass.procedure};
    return true;
}

WindowHandle Win32Windows::CreateWindow(const WindowDescription& description) {
    HWND window = CreateWindowExA(description.extendedStyle, description.className.c_str(), description.title.c_str(),
                                  description.style, description.area.left, description.area.top,
                                  description.area.Width(), description.area.Height(), nullptr, nullptr, instance,
                                  nullptr);
    return FromHwnd(window);
}

bool Win32Windows::DestroyWindow(WindowHandle window) {
    return ::DestroyWindow(ToHwnd(window)) != FALSE;
}

bool Win32Windows::PeekMessage(Message& out) {
    MSG taken{};
    if (PeekMessageA(&taken, nullptr, 0, 0, PM_REMOVE) == FALSE) {
        return false;
    }
    last = taken;
    out = {FromHwnd(taken.hwnd), taken.message, taken.wParam, taken.lParam};
    return true;
}

bool Win32Windows::WaitForMessage(std::uint32_t milliseconds) {
    // The tick count frames are paced on (GetTickCount) moves in steps of the system timer, 10 to
    // 16 ms, while a wait may end at any millisecond when a program has made the timer finer. A
    // reading can thus be up to a step old, and a long wait worked out from it could end up to a
    // step after the tick on which the frame falls due. Waits of one millisecond end at the next
    // timer interrupt, the moment the tick count moves: the caller looks at it then and waits on.
    // That is one wake-up per timer step, a thousand a second at the finest timer.
    const DWORD timeout = milliseconds < 1 ? 0 : 1;
    // MWMO_INPUTAVAILABLE: also ends at once for messages that were already in the queue.
    const DWORD woken = MsgWaitForMultipleObjectsEx(0, nullptr, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    return woken == WAIT_OBJECT_0;
}

MSG Win32Windows::Native(const Message& message) const {
    if (FromHwnd(last.hwnd) == message.window && last.message == message.id && last.wParam == message.wParam &&
        last.lParam == message.lParam) {
        return last;
    }
    MSG built{};
    built.hwnd = ToHwnd(message.window);
    built.message = message.id;
    built.wParam = message.wParam;
    built.lParam = message.lParam;
    return built;
}

void Win32Windows::TranslateMessage(const Message& message) {
    const MSG native = Native(message);
    ::TranslateMessage(&native);
}

std::intptr_t Win32Windows::DispatchMessage(const Message& message) {
    const MSG native = Native(message);
    return DispatchMessageA(&native);
}

bool Win32Windows::PostMessage(WindowHandle window, std::uint32_t id, std::uintptr_t wParam, std::intptr_t lParam) {
    return PostMessageA(ToHwnd(window), id, wParam, lParam) != FALSE;
}

void Win32Windows::PostQuitMessage(int exitCode) {
    ::PostQuitMessage(exitCode);
}

std::intptr_t Win32Windows::DefWindowProc(WindowHandle window, std::uint32_t id, std::uintptr_t wParam,
                                          std::intptr_t lParam) {
    return DefWindowProcA(ToHwnd(window), id, wParam, lParam);
}

int Win32Windows::ShowCursor(bool show) {
    return ::ShowCursor(show ? TRUE : FALSE);
}

bool Win32Windows::GetClientRect(WindowHandle window, Rect& out) {
    RECT area{};
    if (::GetClientRect(ToHwnd(window), &area) == FALSE) {
        return false;
    }
    out = {area.left, area.top, area.right, area.bottom};
    return true;
}

bool Win32Windows::ClientToScreen(WindowHandle window, Point& point) {
    POINT native{point.x, point.y};
    if (::ClientToScreen(ToHwnd(window), &native) == FALSE) {
        return false;
    }
    point = {native.x, native.y};
    return true;
}

}  // namespace platform::win32
