// platform/web/CanvasPresenter.h: finished frames onto the page's canvas as RGBA.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "platform/common/Presenter.h"

namespace platform::web {

// Widens RGB565 (or 8-bit palette indices) to RGBA with bit replication: 5 bits v become
// (v << 3) | (v >> 2), 6 bits (v << 2) | (v >> 4), so black stays 0 and white 255. `rgba` gets
// width * height * 4 bytes.
void ToRgba(const common::Frame& frame, std::vector<std::uint8_t>& rgba);

// Live: every frame goes to the canvas at once. Held: frames are only kept (a raw copy) until
// ShowHeld, so a run of many frames pays for one conversion. The display mode is the page's
// business (full screen is asked for by the page in a key or click handler).
class CanvasPresenter : public common::Presenter {
public:
    explicit CanvasPresenter(bool holdFrames = false) : hold(holdFrames) {}

    Result ChangeDisplay(const common::DisplayState& state) override;
    Result Present(const common::Frame& frame) override;
    // Puts the last held frame on the canvas; false when none was presented.
    bool ShowHeld();
    [[nodiscard]] int FrameCount() const { return frameCount; }

private:
    bool hold;
    int frameCount = 0;
    std::vector<std::uint8_t> rgba;
    common::Frame held;
    std::vector<std::uint8_t> heldPixels;
    std::vector<PaletteEntry> heldPalette;
};

}  // namespace platform::web
