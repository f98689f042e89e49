// platform/win32/Win32System.h: the small kernel services: tick count, threads, debug string.
#pragma once
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/Threads.h"

namespace platform::win32 {

// GetTickCount and Sleep.
class Win32Clock final : public Clock {
public:
    std::uint32_t Milliseconds() const override;
    void Sleep(std::uint32_t milliseconds) override;
};

// CreateThread with the default stack; the priority is raised by the thread itself to
// THREAD_PRIORITY_TIME_CRITICAL.
class Win32Threads final : public Threads {
public:
    std::unique_ptr<Thread> Start(std::function<void()> body) override;
    void RaiseCurrentPriority() override;
};

// OutputDebugStringA: seen only by an attached debugger.
class Win32Debug final : public Debug {
public:
    void Output(std::string_view text) override;
};

}  // namespace platform::win32
