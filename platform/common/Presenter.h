// platform/common/Presenter.h: what a backend does with finished frames and with the display mode.
#pragma once
#include <cstdint>
#include <span>

#include "platform/VideoDevice.h"
#include "platform/Window.h"

namespace platform::common {

// The display as the video device last set it. Everything zero/false is the desktop as it was.
struct DisplayState {
    WindowHandle window = 0;  // the window given to SetCooperativeLevel
    bool exclusive = false;   // exclusive full screen (cooperative::exclusive | fullScreen)
    bool modeSet = false;     // SetDisplayMode ran since the device was made
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bitsPerPixel = 0;
};

// One finished frame. The pixels belong to the video device and are valid only during Present.
struct Frame {
    WindowHandle window = 0;        // full screen: the exclusive window; windowed: the clipper's window
    const std::uint8_t* pixels = nullptr;  // first pixel of the top row
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t pitch = 0;         // bytes from one row to the next
    std::int32_t bitsPerPixel = 16; // 16: RGB565 words; 8: indices into `palette`
    std::span<const PaletteEntry> palette;  // 256 entries at 8 bits per pixel, empty otherwise
};

// The presentation side of a backend. Called on the thread that uses the video device.
class Presenter {
public:
    virtual ~Presenter() = default;
    // The device changed the cooperative level or the mode, or was released (state all zero).
    // A failure result makes the video call that caused it fail with that result.
    [[nodiscard]] virtual Result ChangeDisplay(const DisplayState& state) = 0;
    // Shows a flipped back buffer or a windowed copy. result::surfaceLost means the display was
    // taken away: every surface is then lost until restored.
    [[nodiscard]] virtual Result Present(const Frame& frame) = 0;
};

}  // namespace platform::common
