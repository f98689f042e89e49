// platform/common/SurfaceContext.h: the drawing context a software surface hands out, as the picture copy writes into it.
#pragma once
#include <cstdint>
#include <span>

#include "platform/Graphics.h"
#include "platform/VideoDevice.h"

namespace platform::common {

// Pixels a drawing context writes to; valid between GetDC and ReleaseDC.
struct PixelTarget {
    std::uint8_t* pixels = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t pitch = 0;          // bytes from one row to the next
    std::int32_t bitsPerPixel = 16;  // 16: RGB565; 8: palette indices
    std::span<const PaletteEntry> palette;  // the surface's palette at 8 bits per pixel; may be empty
};

class SurfaceContext : public DeviceContext {
public:
    [[nodiscard]] virtual PixelTarget Target() = 0;
};

}  // namespace platform::common
