// Kernel services of the Windows backend.
#include "platform/win32/Win32System.h"

#include <string>
#include <utility>

#include "platform/win32/WindowsApi.h"

namespace platform::win32 {
namespace {

class Win32Thread final : public Thread {
public:
    explicit Win32Thread(HANDLE started) : handle(started) {}
    // Destroying a thread that was not joined blocks until its body returns.
    ~Win32Thread() override { Join(); }
    Win32Thread(const Win32Thread&) = delete;
    Win32Thread& operator=(const Win32Thread&) = delete;

    void Join() override {
        if (handle != nullptr) {
            WaitForSingleObject(handle, INFINITE);
            CloseHandle(handle);
            handle = nullptr;
        }
    }

private:
    HANDLE handle;
};

DWORD WINAPI RunBody(LPVOID parameter) {
    // The thread takes over the heap copy of the body and deletes it once the body returns.
    const std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(parameter));
    (*body)();
    return 0;
}

}  // namespace

std::uint32_t Win32Clock::Milliseconds() const {
    return GetTickCount();
}

void Win32Clock::Sleep(std::uint32_t milliseconds) {
    ::Sleep(milliseconds);
}

std::unique_ptr<Thread> Win32Threads::Start(std::function<void()> body) {
    // An empty function would throw bad_function_call on the new thread, so it is refused here.
    if (!body) {
        return nullptr;
    }
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    DWORD id = 0;
    HANDLE handle = CreateThread(nullptr, 0, RunBody, owned.get(), 0, &id);
    if (handle == nullptr) {
        // If CreateThread fails, owned still holds the body and frees it on return.
        return nullptr;
    }
    owned.release();  // the thread owns the body now
    return std::make_unique<Win32Thread>(handle);
}

void Win32Threads::RaiseCurrentPriority() {
    // This applies only to the calling thread, which is why the thread's own body has to call it.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
}

void Win32Debug::Output(std::string_view text) {
    // The copy supplies the terminator that a string_view may lack.
    OutputDebugStringA(std::string(text).c_str());
}

}  // namespace platform::win32
