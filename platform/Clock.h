// platform/Clock.h: time as the show sees it, a millisecond tick count.
#pragma once
#include <cstdint>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start; unsigned 32-bit, wraps after about 49.7 days.
    virtual std::uint32_t Milliseconds() const = 0;
    // Blocks the calling thread (a virtual clock just moves on instead).
    virtual void Sleep(std::uint32_t milliseconds) = 0;
};

}  // namespace platform
