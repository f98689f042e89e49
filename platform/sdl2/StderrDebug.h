// platform/sdl2/StderrDebug.h: developer output on stderr, only when QUILLON_DEBUG is set.
#pragma once
#include <string_view>

#include "platform/Debug.h"

namespace platform::sdl2 {

class StderrDebug final : public Debug {
public:
    // Reads QUILLON_DEBUG once: any value, even empty, switches the output on.
    StderrDebug();
    void Output(std::string_view text) override;
    bool Enabled() const { return enabled; }

private:
    bool enabled = false;
};

}  // namespace platform::sdl2
