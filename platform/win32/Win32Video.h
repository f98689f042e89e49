// platform/win32/Win32Video.h: the surface model on DirectDraw 7: device, surfaces, clippers, palettes.
#pragma once
#include <memory>

#include "platform/VideoDevice.h"
#include "platform/win32/Win32Graphics.h"
#include "platform/win32/WindowsApi.h"

namespace platform::win32 {

class Win32Clipper final : public Clipper {
public:
    explicit Win32Clipper(IDirectDrawClipper* created) : clipper(created) {}
    ~Win32Clipper() override;
    Win32Clipper(const Win32Clipper&) = delete;
    Win32Clipper& operator=(const Win32Clipper&) = delete;

    Result SetWindow(WindowHandle window) override;
    Result SetClipList(const RegionData& region) override;
    IDirectDrawClipper* Get() const { return clipper; }

private:
    IDirectDrawClipper* clipper;  // owned
};

class Win32Palette final : public Palette {
public:
    explicit Win32Palette(IDirectDrawPalette* created) : palette(created) {}
    ~Win32Palette() override;
    Win32Palette(const Win32Palette&) = delete;
    Win32Palette& operator=(const Win32Palette&) = delete;

    std::array<PaletteEntry, 256> Entries() const override;
    IDirectDrawPalette* Get() const { return palette; }

private:
    IDirectDrawPalette* palette;  // owned
};

// One DirectDraw surface. A copy from a surface of another pixel depth (the 16-bit back buffer onto
// a 32-bit windowed desktop) is converted in software through a staging surface of the
// destination's format; DirectDraw itself only copies between equal formats.
class Win32Surface final : public VideoSurface {
public:
    explicit Win32Surface(IDirectDrawSurface7* created) : surface(created) {}
    ~Win32Surface() override;
    Win32Surface(const Win32Surface&) = delete;
    Win32Surface& operator=(const Win32Surface&) = delete;

    Result Lock(LockedArea& out) override;
    Result Unlock() override;
    Result Blt(const Rect* destination, VideoSurface* source, const Rect* sourceArea, std::uint32_t flags,
               const BlitEffects* effects) override;
    Result Flip(VideoSurface* target, std::uint32_t flags) override;
    Result GetAttachedSurface(std::uint32_t caps, VideoSurface*& out) override;
    Result GetPixelFormat(PixelFormat& out) override;
    Result GetSurfaceDescription(SurfaceDescription& out) override;
    Result SetColorKey(std::uint32_t flags, std::uint32_t low, std::uint32_t high) override;
    Result SetClipper(std::shared_ptr<Clipper> clipper) override;
    Result SetPalette(std::shared_ptr<Palette> palette) override;
    Result Restore() override;
    Result GetDC(DeviceContext*& out) override;
    Result ReleaseDC(DeviceContext* context) override;

    IDirectDrawSurface7* Get() const { return surface; }

private:
    [[nodiscard]] int Depth();
    // Copies `sourceArea` of a 16-bit source into a 32-bit staging surface, then blits that.
    Result ConvertingBlt(const Rect* destination, Win32Surface& source, const Rect* sourceArea, std::uint32_t flags);

    IDirectDrawSurface7* surface;                 // owned
    std::unique_ptr<Win32Surface> attached;       // the back buffer of a flipping chain
    std::unique_ptr<Win32Surface> staging;        // destination-format copy of converted sources
    SurfaceContext context;                       // handed out by GetDC
    std::shared_ptr<Clipper> clipperInUse;        // kept alive while set
    std::shared_ptr<Palette> paletteInUse;
    int depth = 0;                                // bits per pixel, read once
};

class Win32VideoDevice final : public VideoDevice {
public:
    explicit Win32VideoDevice(IDirectDraw7* opened) : directDraw(opened) {}
    ~Win32VideoDevice() override;
    Win32VideoDevice(const Win32VideoDevice&) = delete;
    Win32VideoDevice& operator=(const Win32VideoDevice&) = delete;

    Result SetCooperativeLevel(WindowHandle window, std::uint32_t flags) override;
    Result SetDisplayMode(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel,
                          std::int32_t refreshRate, std::uint32_t flags) override;
    Result CreateSurface(const SurfaceDescription& description, std::unique_ptr<VideoSurface>& out) override;
    Result CreateClipper(std::uint32_t flags, std::shared_ptr<Clipper>& out) override;
    Result CreatePalette(std::uint32_t flags, const std::array<PaletteEntry, 256>& entries,
                         std::shared_ptr<Palette>& out) override;

private:
    IDirectDraw7* directDraw;  // owned; releasing it gives the display mode back
};

class Win32VideoSystem final : public VideoSystem {
public:
    // DirectDrawCreate for the default driver, then QueryInterface for IDirectDraw7.
    Result CreateDevice(std::unique_ptr<VideoDevice>& out) override;
};

// The window handle as the window system gives it out.
HWND ToHwnd(WindowHandle window);

}  // namespace platform::win32
