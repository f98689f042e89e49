// platform/common/SoftVideo.h: the surface model with every pixel in memory; frames go to a Presenter.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/VideoDevice.h"
#include "platform/Window.h"
#include "platform/common/FaultInjector.h"
#include "platform/common/Presenter.h"

namespace platform::common {

struct VideoConfig {
    std::int32_t desktopWidth = 640;
    std::int32_t desktopHeight = 480;
    std::int32_t desktopBitsPerPixel = 16;  // 8 or 16; the depth of surfaces made before any mode is set
    std::int32_t rowPadding = 0;            // bytes added to every row of surfaces made from now on
};

struct SoftVideoShared;

// The video system of the software surface model: it makes SoftDevices (SoftDevice.h), which make
// SoftSurfaces (SoftSurface.h), SoftClippers and SoftPalettes. What they do together:
// - Surfaces are 16-bit RGB565, or 8-bit in an 8-bit mode. A surface without a pixel format takes
//   the depth of the display mode set last, or the desktop's before any.
// - Full screen (SetCooperativeLevel exclusive, SetDisplayMode, then a primary with caps
//   primary | flip | complex and one back buffer): Flip hands the back buffer to the presenter and
//   then swaps the two buffers, so afterwards the back buffer holds the frame shown before
//   (the primary holds the frame just shown). Callers clear or redraw it before the next frame.
// - Windowed (cooperative normal, primary with caps primary only): the primary is the desktop;
//   a copy onto it through a clipper bound to a window presents the window's client area.
// - Copies are cut to the destination's clipper and always to both surfaces; only the overlap is
//   drawn. Rectangles of different sizes stretch (nearest pixel).
// - Lost surfaces (LoseSurfaces, or the presenter reporting the display gone) refuse Lock, Blt,
//   Flip and GetDC with result::surfaceLost until Restore.
// Not thread-safe: one thread uses the video objects. The SoftVideo must outlive every object it made.
class SoftVideo : public VideoSystem {
public:
    SoftVideo(Presenter& presenter, WindowSystem& windows, FaultInjector& faults, const VideoConfig& config = {});
    ~SoftVideo() override;

    Result CreateDevice(std::unique_ptr<VideoDevice>& out) override;

    // Affects surfaces created afterwards.
    void SetRowPadding(std::int32_t bytes);
    void SetDesktop(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel);
    // Every surface alive now becomes lost.
    void LoseSurfaces();
    [[nodiscard]] const DisplayState& Display() const;
    [[nodiscard]] int SurfaceCount() const;  // surfaces alive, attached back buffers included

private:
    std::shared_ptr<SoftVideoShared> shared;
};

}  // namespace platform::common
