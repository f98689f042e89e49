// Web clock: performance.now through emscripten, or virtual milliseconds; neither ever blocks.
#include "platform/web/WebClock.h"

#include <emscripten/emscripten.h>

#include <cmath>

namespace platform::web {

std::uint32_t WebClock::Milliseconds() const {
    if (virtualTime) {
        return now;
    }
    // Whole milliseconds modulo 2^32, like the tick count the show was written for.
    const double milliseconds = std::floor(emscripten_get_now());
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(milliseconds));
}

void WebClock::Sleep(std::uint32_t milliseconds) { Advance(milliseconds); }

void WebClock::Advance(std::uint32_t milliseconds) {
    if (virtualTime) {
        now += milliseconds;
    }
}

}  // namespace platform::web
