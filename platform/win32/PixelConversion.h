// platform/win32/PixelConversion.h: RGB565 rows widened to the 32-bit pixels of a true-colour desktop.
#pragma once
#include <cstdint>
#include <span>

namespace platform::win32 {

// One RGB565 pixel as X8R8G8B8 (blue in the low byte, top byte 0); each channel's high bits are
// repeated into its low bits, so 0 stays 0 and full intensity becomes 255.
constexpr std::uint32_t Rgb565ToXrgb8888(std::uint16_t pixel) {
    const std::uint32_t red = (pixel >> 11) & 0x1Fu;
    const std::uint32_t green = (pixel >> 5) & 0x3Fu;
    const std::uint32_t blue = pixel & 0x1Fu;
    return ((red << 3 | red >> 2) << 16) | ((green << 2 | green >> 4) << 8) | (blue << 3 | blue >> 2);
}

// Converts min(source.size(), destination.size()) pixels.
void ConvertRow(std::span<const std::uint16_t> source, std::span<std::uint32_t> destination);

}  // namespace platform::win32
