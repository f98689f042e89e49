// Byte counter: the unsigned 32-bit step from the last reading is added, so one wrap is one step.
#include "platform/win32/ByteCounter.h"

namespace platform::win32 {

std::uint64_t ByteCounter::Update(std::uint32_t reading) noexcept {
    const auto last = static_cast<std::uint32_t>(total);
    // A reading below the last one is taken as a wrap, never as the device going backwards.
    total += static_cast<std::uint32_t>(reading - last);
    return total;
}

}  // namespace platform::win32
