// platform/sdl2/StdThreads.h: threads on std::thread, priority raised through SDL.
#pragma once
#include <functional>
#include <memory>

#include "platform/Threads.h"

namespace platform::sdl2 {

class StdThreads final : public Threads {
public:
    std::unique_ptr<Thread> Start(std::function<void()> body) override;
    // SDL_THREAD_PRIORITY_HIGH; silently stays at normal priority when the system refuses, or
    // when SDL is not loaded.
    void RaiseCurrentPriority() override;
};

}  // namespace platform::sdl2
