// Debug output: stderr when QUILLON_DEBUG is set, nothing otherwise; no debugger attachment.
#include "platform/sdl2/StderrDebug.h"

#include <cstdio>
#include <cstdlib>

namespace platform::sdl2 {

StderrDebug::StderrDebug() : enabled(std::getenv("QUILLON_DEBUG") != nullptr) {}

void StderrDebug::Output(std::string_view text) {
    if (!enabled) {
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace platform::sdl2
