// engine3d/DemoSettings.h: the show's settings record; the shell owns the one instance.
#pragma once
#include <array>
#include <cstdint>

namespace engine3d {

// Every field is read at each use, so a change (cubeDepth during the fly-in) takes effect next frame.
struct DemoSettings {
    std::int32_t screenWidth = 640;   // pixels
    std::int32_t screenHeight = 480;  // pixels
    std::int32_t screenBits = 16;     // bits per pixel of the display mode
    std::int32_t logoWidth = 640;     // pixels
    std::int32_t logoHeight = 122;    // pixels
    std::int32_t cubeDepth = -2000;   // model units along z; the frame sequencer moves it to 0
    std::array<std::int32_t, 6> spinRates = {1, 2, 3, 3, 2, 1};  // degrees per frame for the six spin angles
};

}  // namespace engine3d
