/*
 * Implements the software video device on state it shares with its surfaces and clippers: the
 * display state, the presenter, the fault injector and the window system. Mode and
 * cooperative-level calls build a new DisplayState and commit it through ChangeDisplay only after
 * the presenter accepts it. Surfaces are made at the current depth; a flipping primary needs
 * exclusive mode with a mode set and gets exactly one attached back buffer. A device that changed
 * the display puts the desktop back when destroyed.
 */
#include "platform/common/SoftDevice.h"

#include <utility>

#include "platform/common/SoftClipper.h"
#include "platform/common/SoftPalette.h"
#include "platform/common/SoftSurface.h"
#include "platform/common/SoftVideoShared.h"

namespace platform::common {

SoftDevice::SoftDevice(std::shared_ptr<SoftVideoShared> owner) : shared(std::move(owner)) {}

SoftDevice::~SoftDevice() {
    // Only a device that committed a change resets the display; the presenter's answer to the
    // reset is discarded.
    if (changedDisplay) {
        shared->display = DisplayState{};
        (void)shared->presenter.ChangeDisplay(shared->display);
    }
}

Result SoftDevice::SetCooperativeLevel(WindowHandle window, std::uint32_t flags) {
    if (const auto fault = shared->faults.Check("SetCooperativeLevel")) {
        return *fault;
    }
    const bool fullScreen = (flags & cooperative::fullScreen) != 0;
    const bool exclusive = (flags & cooperative::exclusive) != 0;
    const bool normal = (flags & cooperative::normal) != 0;
    // Exactly two flag sets pass: exclusive with fullScreen and without normal, or normal alone;
    // e.g. exclusive without fullScreen, or normal with exclusive, is invalid.
    if (fullScreen != exclusive || normal == exclusive) {
        return result::invalidParams;
    }
    // Starting from the current state keeps a mode already set when only the window changes in
    // exclusive mode.
    DisplayState state = shared->display;
    state.window = window;
    state.exclusive = exclusive;
    if (!exclusive) {
        // Leaving exclusive mode puts the desktop's mode back.
        state.modeSet = false;
        state.width = 0;
        state.height = 0;
        state.bitsPerPixel = 0;
    }
    return ChangeDisplay(state);
}

Result SoftDevice::SetDisplayMode(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel,
                                  std::int32_t /*refreshRate*/, std::uint32_t /*flags*/) {
    if (const auto fault = shared->faults.Check("SetDisplayMode")) {
        return *fault;
    }
    // The mode can be set only after exclusive cooperation; otherwise wrongMode comes before the
    // sizes are checked.
    if (!shared->display.exclusive) {
        return result::wrongMode;
    }
    if (width <= 0 || height <= 0 || width > maxSurfaceSide || height > maxSurfaceSide) {
        return result::invalidParams;
    }
    // Depths other than 8 and 16 are reported unsupported, not invalid.
    if (bitsPerPixel != 8 && bitsPerPixel != 16) {
        return result::unsupported;
    }
    DisplayState state = shared->display;
    state.modeSet = true;
    state.width = width;
    state.height = height;
    state.bitsPerPixel = bitsPerPixel;
    return ChangeDisplay(state);
}

Result SoftDevice::CreateSurface(const SurfaceDescription& description, std::unique_ptr<VideoSurface>& out) {
    if (const auto fault = shared->faults.Check("CreateSurface")) {
        return *fault;
    }
    // caps is required for every surface; width and height only for surfaces other than the
    // primary.
    if ((description.flags & descriptionFlags::caps) == 0) {
        return result::invalidParams;
    }
    if ((description.caps & caps::primarySurface) != 0) {
        return CreatePrimary(description, out);
    }
    if ((description.flags & descriptionFlags::width) == 0 || (description.flags & descriptionFlags::height) == 0 ||
        description.width <= 0 || description.height <= 0 || description.width > maxSurfaceSide ||
        description.height > maxSurfaceSide) {
        return result::invalidParams;
    }
    // Off-screen surfaces take the depth the display currently has.
    out = std::make_unique<SoftSurface>(shared, description.caps, description.width, description.height,
                                        shared->CurrentDepth());
    return result::ok;
}

Result SoftDevice::CreateClipper(std::uint32_t /*flags*/, std::shared_ptr<Clipper>& out) {
    if (const auto fault = shared->faults.Check("CreateClipper")) {
        return *fault;
    }
    out = std::make_shared<SoftClipper>(shared);
    return result::ok;
}

Result SoftDevice::CreatePalette(std::uint32_t flags, const std::array<PaletteEntry, 256>& entries,
                                 std::shared_ptr<Palette>& out) {
    if (const auto fault = shared->faults.Check("CreatePalette")) {
        return *fault;
    }
    if ((flags & paletteCaps::eightBit) == 0) {
        return result::unsupported;
    }
    // Only 8-bit palettes are made; the 256 entries are passed to the palette as given.
    out = std::make_shared<SoftPalette>(entries);
    return result::ok;
}

Result SoftDevice::ChangeDisplay(const DisplayState& state) {
    // If the presenter refuses, the shared display and changedDisplay stay as they were and its
    // result is returned.
    if (const Result changed = shared->presenter.ChangeDisplay(state); Failed(changed)) {
        return changed;
    }
    shared->display = state;
    changedDisplay = true;
    return result::ok;
}

Result SoftDevice::CreatePrimary(const SurfaceDescription& description, std::unique_ptr<VideoSurface>& out) {
    const bool chain = (description.caps & caps::flip) != 0;
    if (!chain) {
        // A primary without flip is a single surface the size of the configured desktop.
        const std::int32_t depth = shared->CurrentDepth();
        out = std::make_unique<SoftSurface>(shared, description.caps, shared->config.desktopWidth,
                                            shared->config.desktopHeight, depth);
        return result::ok;
    }
    if ((description.caps & caps::complex) == 0 ||
        (description.flags & descriptionFlags::backBufferCount) == 0 || description.backBufferCount < 1) {
        return result::invalidParams;
    }
    // Exactly one back buffer is accepted: 0 is invalid, 2 or more unsupported.
    if (description.backBufferCount != 1) {
        return result::unsupported;
    }
    // The chain takes its size and depth from the display mode, so that mode must be set in
    // exclusive mode.
    if (!shared->display.exclusive || !shared->display.modeSet) {
        return result::wrongMode;
    }
    const DisplayState& mode = shared->display;
    auto primary = std::make_unique<SoftSurface>(shared, description.caps, mode.width, mode.height,
                                                 mode.bitsPerPixel);
    // The back buffer matches the primary's size and depth and is handed to the primary through
    // AttachBackBuffer.
    primary->AttachBackBuffer(std::make_unique<SoftSurface>(
        shared, caps::backBuffer | caps::flip | caps::complex | caps::videoMemory, mode.width, mode.height,
        mode.bitsPerPixel));
    out = std::move(primary);
    return result::ok;
}

}  // namespace platform::common
