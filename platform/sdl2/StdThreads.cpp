// Threads: std::thread for creation and joining; SDL only for the priority request.
#include "platform/sdl2/StdThreads.h"

#include <system_error>
#include <thread>
#include <utility>

#include "platform/sdl2/SdlLibrary.h"

namespace platform::sdl2 {
namespace {

class StdThread final : public Thread {
public:
    explicit StdThread(std::thread started) : thread(std::move(started)) {}
    ~StdThread() override { Join(); }
    void Join() override {
        if (thread.joinable()) {
            thread.join();
        }
    }

private:
    std::thread thread;
};

}  // namespace

std::unique_ptr<Thread> StdThreads::Start(std::function<void()> body) {
    if (!body) {
        return nullptr;
    }
    // std::thread reports a refused creation by throwing; the platform interface reports it as null.
    try {
        return std::make_unique<StdThread>(std::thread(std::move(body)));
    } catch (const std::system_error&) {
        return nullptr;
    }
}

void StdThreads::RaiseCurrentPriority() {
    if (sdl.SetThreadPriority != nullptr) {
        sdl.SetThreadPriority(SDL_THREAD_PRIORITY_HIGH);
    }
}

}  // namespace platform::sdl2
