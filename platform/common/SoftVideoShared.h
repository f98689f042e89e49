// platform/common/SoftVideoShared.h: the state every device, surface and clipper made by one SoftVideo shares.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/Window.h"
#include "platform/common/FaultInjector.h"
#include "platform/common/Presenter.h"
#include "platform/common/SoftVideo.h"

namespace platform::common {

class SoftSurface;

// Neither side of a surface, nor a display mode, may be longer than this.
inline constexpr std::int32_t maxSurfaceSide = 16384;

// Kept alive by the SoftVideo and by each object it made.
struct SoftVideoShared {
    Presenter& presenter;
    WindowSystem& windows;
    FaultInjector& faults;
    VideoConfig config;
    DisplayState display;
    std::vector<SoftSurface*> surfaces;  // alive now, for LoseAll

    // The depth of a surface made now: the display mode's once one is set, else the desktop's.
    [[nodiscard]] std::int32_t CurrentDepth() const {
        return display.modeSet ? display.bitsPerPixel : config.desktopBitsPerPixel;
    }
    // Every surface alive now becomes lost.
    void LoseAll();
};

}  // namespace platform::common
