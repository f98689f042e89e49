// SDL presenter: an RGB565 streaming texture per window, scaled to fit; no real display mode change.
#include "platform/sdl2/SdlPresenter.h"

#include <algorithm>

#include "platform/sdl2/SdlLibrary.h"

namespace platform::sdl2 {
namespace {

std::uint16_t ToRgb565(const PaletteEntry& entry) {
    return static_cast<std::uint16_t>(((entry.red >> 3) << 11) | ((entry.green >> 2) << 5) | (entry.blue >> 3));
}

}  // namespace

Rect FitPicture(std::int32_t outputWidth, std::int32_t outputHeight, std::int32_t pictureWidth,
                std::int32_t pictureHeight) {
    if (outputWidth <= 0 || outputHeight <= 0 || pictureWidth <= 0 || pictureHeight <= 0) {
        return {};
    }
    // Compare outputWidth / outputHeight with pictureWidth / pictureHeight without rounding.
    const std::int64_t wide = std::int64_t{outputWidth} * pictureHeight;
    const std::int64_t tall = std::int64_t{outputHeight} * pictureWidth;
    std::int32_t width = outputWidth;
    std::int32_t height = outputHeight;
    if (wide > tall) {
        width = static_cast<std::int32_t>(tall / pictureHeight);  // bars left and right
    } else {
        height = static_cast<std::int32_t>(wide / pictureWidth);  // bars above and below
    }
    const std::int32_t left = (outputWidth - width) / 2;
    const std::int32_t top = (outputHeight - height) / 2;
    return {left, top, left + width, top + height};
}

SdlPresenter::SdlPresenter(SdlWindows& sdlWindows) : windows(sdlWindows) {}

Result SdlPresenter::ChangeDisplay(const common::DisplayState& state) {
    const bool fullScreen = state.exclusive && state.window != 0;
    if (fullScreen && state.window != fullScreenWindow) {
        if (fullScreenWindow != 0) {
            windows.SetFullScreen(fullScreenWindow, false);
        }
        windows.SetFullScreen(state.window, true);
        fullScreenWindow = state.window;
    } else if (!fullScreen && fullScreenWindow != 0) {
        windows.SetFullScreen(fullScreenWindow, false);
        fullScreenWindow = 0;
    }
    return result::ok;
}

Result SdlPresenter::Present(const common::Frame& frame) {
    SdlWindowRecord* record = windows.Find(frame.window);
    // A window already destroyed (closing) has nowhere to show the frame; that is not the device's fault.
    if (record == nullptr || frame.pixels == nullptr || frame.width <= 0 || frame.height <= 0) {
        return result::ok;
    }
    // Nobody sees a minimised or hidden window: the frame is dropped before the conversion and the
    // copy to the display, the bulk of a frame's cost. The show goes on at its pace all the same.
    if ((sdl.GetWindowFlags(record->window) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0) {
        return result::ok;
    }
    if (!Upload(*record, frame)) {
        return result::ok;
    }
    int outputWidth = 0;
    int outputHeight = 0;
    sdl.GetRendererOutputSize(record->renderer, &outputWidth, &outputHeight);
    const Rect area = FitPicture(outputWidth, outputHeight, frame.width, frame.height);
    const SDL_Rect destination{area.left, area.top, area.Width(), area.Height()};
    // Bars only where the picture leaves some of the window uncovered.
    if (area.Width() != outputWidth || area.Height() != outputHeight) {
        sdl.SetRenderDrawColor(record->renderer, 0, 0, 0, 255);
        sdl.RenderClear(record->renderer);
    }
    sdl.RenderCopy(record->renderer, record->texture, nullptr, &destination);
    sdl.RenderPresent(record->renderer);
    return result::ok;
}

bool SdlPresenter::Upload(SdlWindowRecord& record, const common::Frame& frame) {
    if (record.texture == nullptr || record.textureWidth != frame.width || record.textureHeight != frame.height) {
        if (record.texture != nullptr) {
            sdl.DestroyTexture(record.texture);
        }
        record.texture = sdl.CreateTexture(record.renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING,
                                           frame.width, frame.height);
        record.textureWidth = record.texture != nullptr ? frame.width : 0;
        record.textureHeight = record.texture != nullptr ? frame.height : 0;
        if (record.texture == nullptr) {
            return false;
        }
    }
    if (frame.bitsPerPixel == 16) {
        return sdl.UpdateTexture(record.texture, nullptr, frame.pixels, frame.pitch) == 0;
    }
    if (frame.bitsPerPixel != 8 || frame.palette.size() < 256) {
        return false;
    }
    converted.resize(static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height));
    for (std::int32_t y = 0; y < frame.height; ++y) {
        const std::uint8_t* row = frame.pixels + static_cast<std::ptrdiff_t>(y) * frame.pitch;
        std::uint16_t* out = converted.data() + static_cast<std::ptrdiff_t>(y) * frame.width;
        std::transform(row, row + frame.width, out, [&](std::uint8_t index) { return ToRgb565(frame.palette[index]); });
    }
    return sdl.UpdateTexture(record.texture, nullptr, converted.data(), frame.width * 2) == 0;
}

}  // namespace platform::sdl2
