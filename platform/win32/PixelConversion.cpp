// Pixel conversion for the windowed presentation onto a desktop that is not 16 bits per pixel.
#include "platform/win32/PixelConversion.h"

#include <algorithm>

namespace platform::win32 {

void ConvertRow(std::span<const std::uint16_t> source, std::span<std::uint32_t> destination) {
    const std::size_t count = std::min(source.size(), destination.size());
    for (std::size_t i = 0; i < count; ++i) {
        destination[i] = Rgb565ToXrgb8888(source[i]);
    }
}

}  // namespace platform::win32
