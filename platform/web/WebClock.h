// platform/web/WebClock.h: the page's millisecond clock, or a virtual one that moves only when told.
#pragma once
#include <cstdint>

#include "platform/Clock.h"

namespace platform::web {

// Real: the page's monotonic clock (performance.now) cut to 32 bits. Virtual: time moves only by
// Advance and Sleep, for the test mode that runs frames without waiting. Sleep on the real clock
// returns at once: the page's only thread must never block.
class WebClock final : public Clock {
public:
    explicit WebClock(bool isVirtual = false) : virtualTime(isVirtual) {}

    std::uint32_t Milliseconds() const override;
    void Sleep(std::uint32_t milliseconds) override;
    // Moves a virtual clock on; ignored by the real one.
    void Advance(std::uint32_t milliseconds);

private:
    bool virtualTime;
    std::uint32_t now = 0;
};

}  // namespace platform::web
