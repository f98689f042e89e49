// platform/sdl2/SdlPresenter.h: shows finished frames in their SDL window, 4:3 with black bars, and follows the display mode.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/common/Presenter.h"
#include "platform/sdl2/SdlWindows.h"

namespace platform::sdl2 {

// The largest area of `output` with the picture's aspect ratio, centred; never distorts the picture.
[[nodiscard]] Rect FitPicture(std::int32_t outputWidth, std::int32_t outputHeight, std::int32_t pictureWidth,
                              std::int32_t pictureHeight);

// Exclusive full screen with a display mode becomes desktop full screen of the window, scaled;
// releasing the device takes the window back to how it was. Window thread only.
class SdlPresenter final : public common::Presenter {
public:
    explicit SdlPresenter(SdlWindows& windows);

    [[nodiscard]] Result ChangeDisplay(const common::DisplayState& state) override;
    [[nodiscard]] Result Present(const common::Frame& frame) override;

private:
    // The frame as RGB565 rows of `width` words, converting palette indices at 8 bits per pixel.
    [[nodiscard]] bool Upload(SdlWindowRecord& record, const common::Frame& frame);

    SdlWindows& windows;
    WindowHandle fullScreenWindow = 0;  // the window the display device took to full screen
    std::vector<std::uint16_t> converted;  // scratch for 8-bit frames
};

}  // namespace platform::sdl2
