// Memory clock: virtual milliseconds that move only when a test, Sleep or a wait moves them; no real waiting.
#include "platform/memory/MemoryPlatform.h"

namespace platform::memory {

std::uint32_t VirtualClock::Milliseconds() const {
    const std::uint32_t step = stepPerReading.load();
    // fetch_add wraps modulo 2^32 like the real tick count.
    const std::uint32_t reading = step == 0 ? now.load() : now.fetch_add(step);
    lastReading.store(reading);
    return reading;
}

void VirtualClock::Sleep(std::uint32_t milliseconds) { Advance(milliseconds); }

void VirtualClock::Advance(std::uint32_t milliseconds) { lastReading.store(now.fetch_add(milliseconds) + milliseconds); }

void VirtualClock::Set(std::uint32_t milliseconds) {
    now.store(milliseconds);
    lastReading.store(milliseconds);
}

void VirtualClock::MoveForwardTo(std::uint32_t time) {
    std::uint32_t current = now.load();
    // The signed difference tells "later" from "earlier" across the 2^32 wrap.
    while (static_cast<std::int32_t>(time - current) > 0 && !now.compare_exchange_weak(current, time)) {
    }
    lastReading.store(now.load());
}

void VirtualClock::SetStepPerReading(std::uint32_t step) { stepPerReading.store(step); }

}  // namespace platform::memory
