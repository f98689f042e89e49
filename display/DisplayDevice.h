// display/DisplayDevice.h: the screen: display mode, primary surface and back buffer, clipping, presentation.
#pragma once
#include <cstdint>
#include <memory>

#include "display/Surface.h"
#include "platform/Geometry.h"
#include "platform/VideoDevice.h"
#include "platform/Window.h"

namespace display {

// The Surface part is the back buffer: frames are cleared and blitted onto it, then Present
// shows it. Full screen flips a chain of primary and back buffer; windowed copies the back
// buffer into the window's client area. Results are 1 for success and 0 for failure.
// User-interface thread only.
class DisplayDevice : public Surface {
public:
    // A Present gives up the frame after this many failed flips (the surfaces may be lost
    // for good when another program holds the display), so the frame loop never hangs.
    static constexpr int flipAttempts = 3;

    DisplayDevice() = default;
    ~DisplayDevice() override;

    // Windowed when `windowed` is 1: the desktop's mode and bits per pixel are kept.
    // Any other value takes the display to width x height x bitsPerPixel in full screen.
    [[nodiscard]] int Init(platform::VideoSystem& video, platform::WindowSystem& windows,
                           platform::WindowHandle window, int width, int height, int bitsPerPixel, int windowed);
    [[nodiscard]] int OpenDirectDraw();
    // On failure everything made so far, the device included, is released again.
    [[nodiscard]] int SetUpSurfaces();
    // Blits onto the back buffer are cut to the union of the `count` rectangles at `rects`.
    int SetClipRects(int count, const platform::Rect* rects);
    // 0 when the frame was not shown: not set up, back buffer locked (full screen), or every flip failed.
    int Present();
    // Releases every object the device holds; harmless when repeated or after a failed Init. Always 1.
    int Shutdown();

    // Null until OpenDirectDraw succeeds and after Shutdown; off-screen surfaces are made from it.
    platform::VideoDevice* DirectDraw() const { return directDraw.get(); }
    platform::VideoSurface* Primary() const { return primary.get(); }
    platform::Clipper* Clipper() const { return clipper.get(); }
    platform::WindowHandle Window() const { return window; }
    bool IsWindowed() const { return windowed; }

private:
    int SetUpFullScreen();
    int SetUpWindowed();
    int PresentWindowed();
    int PresentFullScreen();
    // Releases what a failed set-up made, the device included; always 0.
    int AbandonSetUp();

    platform::VideoSystem* video = nullptr;
    platform::WindowSystem* windows = nullptr;
    // Declared before the surfaces and the clipper, so it is released after them.
    std::unique_ptr<platform::VideoDevice> directDraw;
    std::unique_ptr<platform::VideoSurface> primary;
    // Windowed mode only; in full screen the back buffer belongs to `primary`.
    std::unique_ptr<platform::VideoSurface> windowedBackBuffer;
    // The clipper made last: windowed, the one bound to the window; after SetClipRects, the back buffer's.
    std::shared_ptr<platform::Clipper> clipper;
    platform::WindowHandle window = 0;
    bool windowed = false;
};

}  // namespace display
