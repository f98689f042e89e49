// Canvas presenter: RGB565 widened to RGBA and put on the canvas; scaling and bars are the page's CSS.
#include "platform/web/CanvasPresenter.h"

#include <cstring>

#include "platform/web/PageCalls.h"

namespace platform::web {
namespace {

// Replicates each channel's top bits into its low bits to fill 8 bits; for example, red5 = 16
// gives (16 << 3) | (16 >> 2) = 128 | 4 = 132. Alpha is always opaque.
void PutRgb(std::uint8_t* out, std::uint32_t red5, std::uint32_t green6, std::uint32_t blue5) {
    out[0] = static_cast<std::uint8_t>((red5 << 3) | (red5 >> 2));
    out[1] = static_cast<std::uint8_t>((green6 << 2) | (green6 >> 4));
    out[2] = static_cast<std::uint8_t>((blue5 << 3) | (blue5 >> 2));
    out[3] = 255;
}

}  // namespace

void ToRgba(const common::Frame& frame, std::vector<std::uint8_t>& rgba) {
    const auto width = static_cast<std::size_t>(frame.width);
    const auto height = static_cast<std::size_t>(frame.height);
    // Every byte starts at 0, so pixels of any format other than paletted 8-bit or 16-bit stay all
    // zero, alpha included.
    rgba.assign(width * height * 4, 0);
    // With at least 256 entries, any index byte from 0 to 255 stays inside the palette.
    const bool paletted = frame.bitsPerPixel == 8 && frame.palette.size() >= 256;
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* row = frame.pixels + y * static_cast<std::size_t>(frame.pitch);
        std::uint8_t* out = rgba.data() + y * width * 4;
        for (std::size_t x = 0; x < width; ++x, out += 4) {
            if (paletted) {
                // The palette's 8-bit colour cut to RGB565 first, as the desktop presenter shows it.
                const PaletteEntry& entry = frame.palette[row[x]];
                PutRgb(out, static_cast<std::uint32_t>(entry.red) >> 3, static_cast<std::uint32_t>(entry.green) >> 2,
                       static_cast<std::uint32_t>(entry.blue) >> 3);
            } else if (frame.bitsPerPixel == 16) {
                // The low byte comes first: bytes 0x1F, 0xF8 give 0xF81F, which is red 31, green 0
                // and blue 31.
                const std::uint32_t word = static_cast<std::uint32_t>(row[2 * x]) | (static_cast<std::uint32_t>(row[2 * x + 1]) << 8);
                PutRgb(out, word >> 11, (word >> 5) & 0x3Fu, word & 0x1Fu);
            }
        }
    }
}

Result CanvasPresenter::ChangeDisplay(const common::DisplayState& /*state*/) { return result::ok; }

Result CanvasPresenter::Present(const common::Frame& frame) {
    // Frames without pixels or size are neither counted nor held.
    if (frame.pixels == nullptr || frame.width <= 0 || frame.height <= 0) {
        return result::ok;
    }
    ++frameCount;
    if (!hold) {
        ToRgba(frame, rgba);
        quillon_page_put_picture(rgba.data(), frame.width, frame.height);
        return result::ok;
    }
    // The copy takes pitch times height bytes, so the held frame keeps the caller's pitch.
    const std::size_t bytes = static_cast<std::size_t>(frame.pitch) * static_cast<std::size_t>(frame.height);
    heldPixels.assign(frame.pixels, frame.pixels + bytes);
    heldPalette.assign(frame.palette.begin(), frame.palette.end());
    held = frame;
    // The held frame points at its own copies, so it stays valid after the caller reuses its pixel
    // and palette buffers.
    held.pixels = heldPixels.data();
    held.palette = heldPalette;
    return result::ok;
}

bool CanvasPresenter::ShowHeld() {
    // The pixel pointer stays null until Present has held a frame.
    if (held.pixels == nullptr) {
        return false;
    }
    ToRgba(held, rgba);
    quillon_page_put_picture(rgba.data(), held.width, held.height);
    return true;
}

}  // namespace platform::web
