#include "display/DisplayDevice.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace display {

namespace {

// The bounding rectangle starts inverted so that the first rectangle sets it; with no
// rectangles it stays (64000, 64000, -64000, -64000).
platform::Rect BoundingRect(const std::vector<platform::Rect>& rects) {
    platform::Rect bounds{64000, 64000, -64000, -64000};
    for (const platform::Rect& rect : rects) {
        bounds.left = std::min(bounds.left, rect.left);
        bounds.top = std::min(bounds.top, rect.top);
        bounds.right = std::max(bounds.right, rect.right);
        bounds.bottom = std::max(bounds.bottom, rect.bottom);
    }
    return bounds;
}

}  // namespace

DisplayDevice::~DisplayDevice() {
    Shutdown();
}

int DisplayDevice::Init(platform::VideoSystem& videoSystem, platform::WindowSystem& windowSystem,
                        platform::WindowHandle targetWindow, int modeWidth, int modeHeight, int modeBits,
                        int windowedFlag) {
    // A second Init starts from nothing instead of leaking the first device.
    Shutdown();
    video = &videoSystem;
    windows = &windowSystem;
    window = targetWindow;
    width = modeWidth;
    height = modeHeight;
    windowed = windowedFlag == 1;
    // Windowed: the bits per pixel are read from the desktop's primary during set-up.
    bitsPerPixel = windowed ? -1 : modeBits;

    int result = OpenDirectDraw();
    if (result == 1) {
        result = SetUpSurfaces();
    }
    return result;
}

int DisplayDevice::OpenDirectDraw() {
    if (video == nullptr) {
        return 0;
    }
    std::unique_ptr<platform::VideoDevice> device;
    if (platform::Failed(video->CreateDevice(device)) || device == nullptr) {
        return 0;
    }
    directDraw = std::move(device);
    return 1;
}

int DisplayDevice::SetUpSurfaces() {
    if (directDraw == nullptr) {
        return 0;
    }
    return windowed ? SetUpWindowed() : SetUpFullScreen();
}

int DisplayDevice::SetUpFullScreen() {
    using namespace platform;
    const std::uint32_t level =
        cooperative::fullScreen | cooperative::allowReboot | cooperative::exclusive | cooperative::allowModeX;
    if (Failed(directDraw->SetCooperativeLevel(window, level))) {
        return AbandonSetUp();
    }
    if (Failed(directDraw->SetDisplayMode(width, height, bitsPerPixel, 0, 0))) {
        return AbandonSetUp();
    }

    SurfaceDescription description;
    description.flags = descriptionFlags::caps | descriptionFlags::backBufferCount;
    description.backBufferCount = 1;
    description.caps = caps::primarySurface | caps::flip | caps::complex;
    if (Failed(directDraw->CreateSurface(description, primary)) || primary == nullptr) {
        return AbandonSetUp();
    }
    VideoSurface* backBuffer = nullptr;
    if (Failed(primary->GetAttachedSurface(caps::backBuffer, backBuffer)) || backBuffer == nullptr) {
        return AbandonSetUp();
    }
    surface = backBuffer;

    if (bitsPerPixel == 8 && InstallPaletteRamp(*directDraw, *primary) == 0) {
        return AbandonSetUp();
    }

    // A failed fill only leaves the first picture on an uncleared screen.
    BlitEffects black;
    black.fillColor = 0;
    (void)primary->Blt(nullptr, nullptr, nullptr, blit::colorFill | blit::wait, &black);
    Clear(0);
    return 1;
}

int DisplayDevice::SetUpWindowed() {
    using namespace platform;
    if (Failed(directDraw->SetCooperativeLevel(window, cooperative::normal))) {
        return AbandonSetUp();
    }

    SurfaceDescription primaryDescription;
    primaryDescription.flags = descriptionFlags::caps;
    primaryDescription.caps = caps::primarySurface;
    if (Failed(directDraw->CreateSurface(primaryDescription, primary)) || primary == nullptr) {
        return AbandonSetUp();
    }

    // Copies onto the desktop's primary must stay inside the window.
    if (Failed(directDraw->CreateClipper(0, clipper)) || clipper == nullptr) {
        return AbandonSetUp();
    }
    if (Failed(clipper->SetWindow(window)) || Failed(primary->SetClipper(clipper))) {
        return AbandonSetUp();
    }

    PixelFormat format;
    if (Failed(primary->GetPixelFormat(format))) {
        return AbandonSetUp();
    }
    bitsPerPixel = format.bitsPerPixel;

    SurfaceDescription backDescription;
    backDescription.flags = descriptionFlags::caps | descriptionFlags::height | descriptionFlags::width;
    backDescription.width = width;
    backDescription.height = height;
    backDescription.caps = caps::offscreenPlain | caps::videoMemory;
    if (Failed(directDraw->CreateSurface(backDescription, windowedBackBuffer)) || windowedBackBuffer == nullptr) {
        return AbandonSetUp();
    }
    surface = windowedBackBuffer.get();
    Clear(0);
    return 1;
}

int DisplayDevice::AbandonSetUp() {
    Shutdown();
    return 0;
}

int DisplayDevice::SetClipRects(int count, const platform::Rect* rects) {
    if (directDraw == nullptr || surface == nullptr || count < 0 || (count > 0 && rects == nullptr)) {
        return 0;
    }
    std::shared_ptr<platform::Clipper> created;
    if (platform::Failed(directDraw->CreateClipper(0, created)) || created == nullptr) {
        return 0;
    }
    // The replaced clipper is let go here; a surface it is set on keeps its own reference.
    clipper = std::move(created);

    // The clipper copies the list, so it only has to live until SetClipList returns.
    const std::vector<platform::Rect> block(rects, rects + count);
    platform::RegionData region;
    region.headerSize = 32;
    region.type = 1;
    region.count = static_cast<std::uint32_t>(count);
    region.rectBytes = static_cast<std::uint32_t>(count) * 16u;
    region.bounds = BoundingRect(block);
    region.rects = block;
    if (platform::Failed(clipper->SetClipList(region))) {
        return 0;
    }
    return platform::Failed(surface->SetClipper(clipper)) ? 0 : 1;
}

int DisplayDevice::Present() {
    if (primary == nullptr || surface == nullptr) {
        return 0;
    }
    return windowed ? PresentWindowed() : PresentFullScreen();
}

int DisplayDevice::PresentWindowed() {
    if (windows == nullptr) {
        return 0;
    }
    platform::Point origin{0, 0};
    platform::Rect client;
    if (!windows->ClientToScreen(window, origin) || !windows->GetClientRect(window, client)) {
        return 0;
    }
    client.left += origin.x;
    client.right += origin.x;
    client.top += origin.y;
    client.bottom += origin.y;
    const platform::Rect source{0, 0, width, height};
    // Stretched when the client area has another size; a failed copy only loses this frame.
    (void)primary->Blt(&client, surface, &source, platform::blit::wait, nullptr);
    return 1;
}

int DisplayDevice::PresentFullScreen() {
    if (pixels != nullptr) {
        return 0;
    }
    for (int attempt = 0; attempt < flipAttempts; ++attempt) {
        if (!platform::Failed(primary->Flip(nullptr, platform::flipFlags::wait))) {
            return 1;
        }
    }
    return 0;
}

int DisplayDevice::Shutdown() {
    // The back buffer goes first: in full screen it belongs to the primary.
    ForgetLock();
    surface = nullptr;
    palette.reset();
    windowedBackBuffer.reset();
    clipper.reset();
    primary.reset();
    // Releasing the device gives the display back to the desktop's mode.
    directDraw.reset();
    return 1;
}

}  // namespace display
