// Memory presenter: keeps a copy of the last frame instead of showing it; no window, no scaling.
#include "platform/memory/MemoryPlatform.h"

#include <cstring>

namespace platform::memory {

// Bytes are found through pitch; a 16-bit pixel is read low byte first, so bytes 0x34 then 0x12
// give 0x1234.
std::uint16_t PresentedFrame::Pixel(std::int32_t x, std::int32_t y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return 0;
    }
    const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch) +
                           static_cast<std::size_t>(x) * static_cast<std::size_t>(bitsPerPixel / 8);
    if (bitsPerPixel == 8) {
        return pixels[at];
    }
    return static_cast<std::uint16_t>(pixels[at] | (pixels[at + 1] << 8));
}

std::uint64_t PresentedFrame::Hash() const {
    // The standard 64-bit FNV-1a offset basis and prime.
    constexpr std::uint64_t offsetBasis = 14695981039346656037ull;
    constexpr std::uint64_t prime = 1099511628211ull;
    std::uint64_t hash = offsetBasis;
    // The size goes in first, so frames holding the same bytes in another shape hash apart.
    for (const std::int32_t dimension : {width, height, bitsPerPixel}) {
        // Each dimension goes in as four bytes, lowest first, through an unsigned cast so negative
        // values hash as well.
        for (int shift = 0; shift < 32; shift += 8) {
            hash = (hash ^ ((static_cast<std::uint32_t>(dimension) >> shift) & 0xFF)) * prime;
        }
    }
    // Only the visible bytes of each row are hashed; any bytes past rowBytes within pitch are
    // skipped.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(bitsPerPixel / 8);
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch);
        for (std::size_t i = 0; i < rowBytes; ++i) {
            hash = (hash ^ row[i]) * prime;
        }
    }
    return hash;
}

Result MemoryPresenter::ChangeDisplay(const common::DisplayState& state) {
    // A failure set by SetChangeDisplayResult is returned and the stored display stays unchanged.
    if (changeResult != result::ok) {
        return changeResult;
    }
    display = state;
    return result::ok;
}

Result MemoryPresenter::Present(const common::Frame& frame) {
    // While the display is taken, the last frame and the frame count stay as they were.
    if (displayTaken) {
        return result::surfaceLost;
    }
    lastFrame.window = frame.window;
    lastFrame.width = frame.width;
    lastFrame.height = frame.height;
    lastFrame.bitsPerPixel = frame.bitsPerPixel;
    // Kept without the source's padding: pitch is exactly the visible row.
    lastFrame.pitch = frame.width * (frame.bitsPerPixel / 8);
    const auto rowBytes = static_cast<std::size_t>(lastFrame.pitch);
    // resize keeps the existing storage when the frame size repeats, so steady frames do not
    // reallocate.
    lastFrame.pixels.resize(rowBytes * static_cast<std::size_t>(frame.height));
    for (std::int32_t y = 0; y < frame.height; ++y) {
        std::memcpy(lastFrame.pixels.data() + static_cast<std::size_t>(y) * rowBytes,
                    frame.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.pitch), rowBytes);
    }
    // Counted only once the frame has been copied.
    ++frameCount;
    return result::ok;
}

}  // namespace platform::memory
