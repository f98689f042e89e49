// Memory clock: virtual milliseconds that move only when a test (or Sleep) moves them; no real waiting.
#include "platform/memory/MemoryPlatform.h"

namespace platform::memory {

std::uint32_t VirtualClock::Milliseconds() const {
    const std::uint32_t step = stepPerReading.load();
    // fetch_add wraps modulo 2^32 like the real tick count.
    return step == 0 ? now.load() : now.fetch_add(step);
}

void VirtualClock::Sleep(std::uint32_t milliseconds) { Advance(milliseconds); }

void VirtualClock::Advance(std::uint32_t milliseconds) { now.fetch_add(milliseconds); }

void VirtualClock::Set(std::uint32_t milliseconds) { now.store(milliseconds); }

void VirtualClock::SetStepPerReading(std::uint32_t step) { stepPerReading.store(step); }

}  // namespace platform::memory
