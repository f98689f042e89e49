/*
 * Owns the state shared by every device and surface it makes, and lets the host set the desktop
 * and row padding, and lose all surfaces, through that state.
 */
#include "platform/common/SoftVideo.h"

#include <algorithm>

#include "platform/common/SoftDevice.h"
#include "platform/common/SoftVideoShared.h"

namespace platform::common {

// The shared state takes the host objects and the config, with its other two members
// value-initialized; each device made later holds a reference to it.
SoftVideo::SoftVideo(Presenter& presenter, WindowSystem& windows, FaultInjector& faults, const VideoConfig& config)
    : shared(std::make_shared<SoftVideoShared>(SoftVideoShared{presenter, windows, faults, config, {}, {}})) {}

SoftVideo::~SoftVideo() = default;

Result SoftVideo::CreateDevice(std::unique_ptr<VideoDevice>& out) {
    if (const auto fault = shared->faults.Check("CreateDevice")) {
        return *fault;
    }
    out = std::make_unique<SoftDevice>(shared);
    return result::ok;
}

// Negative padding counts as none.
void SoftVideo::SetRowPadding(std::int32_t bytes) { shared->config.rowPadding = std::max(bytes, 0); }

void SoftVideo::SetDesktop(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel) {
    // Sides are clamped to 1 through maxSurfaceSide, and any depth other than 8 becomes 16.
    shared->config.desktopWidth = std::clamp(width, 1, maxSurfaceSide);
    shared->config.desktopHeight = std::clamp(height, 1, maxSurfaceSide);
    shared->config.desktopBitsPerPixel = bitsPerPixel == 8 ? 8 : 16;
}

void SoftVideo::LoseSurfaces() { shared->LoseAll(); }

const DisplayState& SoftVideo::Display() const { return shared->display; }

// Counts the surfaces registered in the shared list, back buffers included.
int SoftVideo::SurfaceCount() const { return static_cast<int>(shared->surfaces.size()); }

}  // namespace platform::common
