// platform/Threads.h: starting a thread at the highest priority the system grants, and joining it.
#pragma once
#include <functional>
#include <memory>

namespace platform {

class Thread {
public:
    virtual ~Thread() = default;  // joins if still joinable
    virtual void Join() = 0;
};

class Threads {
public:
    virtual ~Threads() = default;
    // Starts `body` on a new thread; null when the thread cannot be created.
    virtual std::unique_ptr<Thread> Start(std::function<void()> body) = 0;
    // Raises the calling thread to the highest non-real-time priority allowed; best effort.
    virtual void RaiseCurrentPriority() = 0;
};

}  // namespace platform
