// Memory backend: every platform service in memory for tests and offline tools; no window, screen, sound or real time.
#include "platform/memory/MemoryPlatform.h"

#include <algorithm>
#include <thread>

#include "platform/common/EmbeddedResources.h"
#include "platform/common/SoftGraphics.h"

namespace platform::memory {
namespace {

// Runs the body on a std::thread started at construction; the destructor joins it, so dropping a
// Thread without calling Join still waits for the body to finish.
class JoiningThread : public Thread {
public:
    explicit JoiningThread(std::function<void()> body) : thread(std::move(body)) {}
    ~JoiningThread() override { Join(); }
    // A second Join, or the destructor after one, finds the thread no longer joinable and returns
    // at once.
    void Join() override {
        if (thread.joinable()) {
            thread.join();
        }
    }

private:
    std::thread thread;
};

}  // namespace

// Events waiting for their virtual time; handed to the queue when PeekMessage or WaitForMessage runs.
class MemoryEvents : public common::WindowBackend {
public:
    explicit MemoryEvents(VirtualClock& virtualClock) : clock(virtualClock) {}

    // An immediate event is due at the next pump whatever `at` holds; `count` copies of the
    // message are posted, none when count is zero or negative.
    void Add(bool immediate, std::uint32_t at, std::uint32_t id, std::uintptr_t wParam, int count) {
        const std::lock_guard lock(mutex);
        pending.push_back(Pending{immediate, at, id, wParam, count});
    }

    void PumpEvents(common::MessageQueue& queue) override {
        std::vector<Pending> due;
        {
            const std::lock_guard lock(mutex);
            const std::uint32_t now = clock.Peek();
            // Due when `at` is not after now, reckoned across the 2^32 wrap.
            auto firstLater = std::stable_partition(pending.begin(), pending.end(), [now](const Pending& event) {
                // Example across the wrap: now 5 and at 0xFFFFFFF0 give now - at = 21, positive as
                // int32, so the event is due.
                return event.immediate || static_cast<std::int32_t>(now - event.at) >= 0;
            });
            // stable_partition keeps the due events in the order they were added, so they are
            // posted in that order, and the later ones stay pending in their order too.
            due.assign(pending.begin(), firstLater);
            pending.erase(pending.begin(), firstLater);
        }
        // The lock is already released here, so posting into the queue does not hold up an Add
        // from another thread.
        const WindowHandle window = queue.MainWindow();
        for (const Pending& event : due) {
            for (int i = 0; i < event.count; ++i) {
                (void)queue.PostMessage(window, event.id, event.wParam, 0);
            }
        }
    }

    // No real waiting: the virtual clock moves to the end of the wait, or to the first pending event
    // due before it, which a real wait would have woken for.
    void WaitForEvents(common::MessageQueue& queue, std::uint32_t milliseconds) override {
        // Something already queued would end a real wait at once, so the clock is left where it
        // is.
        if (queue.QueuedMessages() != 0) {
            return;
        }
        const std::uint32_t now = clock.Peek();
        // The end counts from the last reading rather than now: reading 100 with a step of 10
        // leaves now at 110, and a 50 ms wait then ends at 150, not 160.
        std::uint32_t until = clock.LastReading() + milliseconds;
        {
            const std::lock_guard lock(mutex);
            for (const Pending& event : pending) {
                // An immediate event would wake a real wait at once, so time does not move at all.
                if (event.immediate) {
                    return;
                }
                // Only events strictly after now and strictly before the end pull the end in,
                // keeping the earliest: now 100, until 150, events at 130 and 120 leave until at
                // 120.
                if (static_cast<std::int32_t>(event.at - now) > 0 && static_cast<std::int32_t>(event.at - until) < 0) {
                    until = event.at;
                }
            }
        }
        // When until is not after now, for instance because a reading's step already passed it,
        // the clock stays put.
        clock.MoveForwardTo(until);
    }

private:
    struct Pending {
        bool immediate;
        std::uint32_t at;
        std::uint32_t id;
        std::uintptr_t wParam;
        int count;
    };

    VirtualClock& clock;
    std::mutex mutex;
    std::vector<Pending> pending;
};

void MemoryDebug::Output(std::string_view text) {
    const std::lock_guard lock(mutex);
    lines.emplace_back(text);
}

std::vector<std::string> MemoryDebug::Lines() const {
    const std::lock_guard lock(mutex);
    return lines;
}

MemoryThreads::MemoryThreads(common::FaultInjector& faultInjector) : faults(faultInjector) {}

std::unique_ptr<Thread> MemoryThreads::Start(std::function<void()> body) {
    // A fault injected for "Start", or an empty body, gives nullptr and starts no thread.
    if (faults.Check("Start") || !body) {
        return nullptr;
    }
    return std::make_unique<JoiningThread>(std::move(body));
}

// Members are built in declaration order: events needs clock, windows takes events, graphics takes
// resources, and Services comes last because it refers to the other services.
MemoryPlatform::MemoryPlatform(std::span<const ResourceEntry> table, const common::VideoConfig& config)
    : events(std::make_unique<MemoryEvents>(clock)), windows(faults, events.get()),
      video(presenter, windows, faults, config),
      resources(std::make_unique<common::EmbeddedResources>(table)),
      graphics(std::make_unique<common::SoftGraphics>(*resources, faults)), wave(faults), threads(faults),
      services(std::make_unique<platform::Services>(
          platform::Services{clock, windows, video, *graphics, *resources, wave, threads, debug})) {}

MemoryPlatform::~MemoryPlatform() = default;

void MemoryPlatform::PressKey(std::uintptr_t key, int repeats) {
    // Immediate, so the time 0 is ignored and the key reaches the queue at the next pump.
    events->Add(true, 0, message::keyDown, key, repeats);
}

void MemoryPlatform::PressKeyAt(std::uint32_t at, std::uintptr_t key, int repeats) {
    events->Add(false, at, message::keyDown, key, repeats);
}

void MemoryPlatform::RequestClose() { events->Add(true, 0, message::close, 0, 1); }

void MemoryPlatform::RequestCloseAt(std::uint32_t at) { events->Add(false, at, message::close, 0, 1); }

std::unique_ptr<MemoryPlatform> CreateMemoryPlatform(std::span<const ResourceEntry> resources,
                                                     const common::VideoConfig& config) {
    return std::make_unique<MemoryPlatform>(resources, config);
}

}  // namespace platform::memory
