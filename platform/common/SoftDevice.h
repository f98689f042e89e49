// platform/common/SoftDevice.h: the video device of the software surface model: cooperative level and
// display mode (passed on to the presenter), and the surfaces, clippers and palettes it makes.
#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "platform/VideoDevice.h"
#include "platform/common/Presenter.h"

namespace platform::common {

struct SoftVideoShared;

// Releasing the device gives the display back to the desktop as it was, if the device changed it.
class SoftDevice : public VideoDevice {
public:
    explicit SoftDevice(std::shared_ptr<SoftVideoShared> owner);
    ~SoftDevice() override;

    SoftDevice(const SoftDevice&) = delete;
    SoftDevice& operator=(const SoftDevice&) = delete;

    Result SetCooperativeLevel(WindowHandle window, std::uint32_t flags) override;
    Result SetDisplayMode(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel, std::int32_t refreshRate,
                          std::uint32_t flags) override;
    Result CreateSurface(const SurfaceDescription& description, std::unique_ptr<VideoSurface>& out) override;
    Result CreateClipper(std::uint32_t flags, std::shared_ptr<Clipper>& out) override;
    Result CreatePalette(std::uint32_t flags, const std::array<PaletteEntry, 256>& entries,
                         std::shared_ptr<Palette>& out) override;

private:
    // Asks the presenter first; the state is kept only when it agrees.
    Result ChangeDisplay(const DisplayState& state);
    // The primary of the desktop, or a flipping chain of a primary and one back buffer in the display mode.
    Result CreatePrimary(const SurfaceDescription& description, std::unique_ptr<VideoSurface>& out);

    std::shared_ptr<SoftVideoShared> shared;
    bool changedDisplay = false;
};

}  // namespace platform::common
