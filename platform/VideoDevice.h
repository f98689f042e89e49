// platform/VideoDevice.h: the surface model: a display device, surfaces, clippers and palettes.
// A result below zero is a failure; pixels always live in memory the caller can lock.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/Geometry.h"
#include "platform/Window.h"

namespace platform {

using Result = std::int32_t;

namespace result {
constexpr Result ok = 0;
constexpr Result failed = -1;            // unspecified failure
constexpr Result invalidParams = -2;
constexpr Result outOfMemory = -3;       // no room for the surface in the asked placement
constexpr Result surfaceLost = -4;       // the surface's memory was taken away; Restore brings it back
constexpr Result unsupported = -5;       // mode or format the device cannot do
constexpr Result locked = -6;            // the surface is locked
constexpr Result notLocked = -7;
constexpr Result noClipList = -8;
constexpr Result wrongMode = -9;         // the call needs exclusive mode or a flipping chain
}  // namespace result

constexpr bool Failed(Result value) { return value < 0; }

namespace cooperative {
constexpr std::uint32_t fullScreen = 0x01;
constexpr std::uint32_t allowReboot = 0x02;
constexpr std::uint32_t normal = 0x08;
constexpr std::uint32_t exclusive = 0x10;
constexpr std::uint32_t allowModeX = 0x40;
}  // namespace cooperative

// Surface capabilities.
namespace caps {
constexpr std::uint32_t backBuffer = 0x0004;
constexpr std::uint32_t complex = 0x0008;
constexpr std::uint32_t flip = 0x0010;
constexpr std::uint32_t offscreenPlain = 0x0040;
constexpr std::uint32_t primarySurface = 0x0200;
constexpr std::uint32_t systemMemory = 0x0800;
constexpr std::uint32_t videoMemory = 0x4000;
}  // namespace caps

// Which fields of a SurfaceDescription are set.
namespace descriptionFlags {
constexpr std::uint32_t caps = 0x01;
constexpr std::uint32_t height = 0x02;
constexpr std::uint32_t width = 0x04;
constexpr std::uint32_t backBufferCount = 0x20;
}  // namespace descriptionFlags

namespace blit {
constexpr std::uint32_t colorFill = 0x00000400;
constexpr std::uint32_t keySource = 0x00008000;
constexpr std::uint32_t wait = 0x01000000;
}  // namespace blit

namespace flipFlags {
constexpr std::uint32_t wait = 0x00000001;
}  // namespace flipFlags

namespace colorKey {
constexpr std::uint32_t sourceBlit = 0x00000008;
}  // namespace colorKey

namespace paletteCaps {
constexpr std::uint32_t eightBit = 0x04;
constexpr std::uint32_t allow256 = 0x40;
}  // namespace paletteCaps

struct SurfaceDescription {
    std::uint32_t flags = 0;  // descriptionFlags
    std::uint32_t caps = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t backBufferCount = 0;
};

struct PixelFormat {
    std::int32_t bitsPerPixel = 0;
    std::uint32_t redMask = 0;
    std::uint32_t greenMask = 0;
    std::uint32_t blueMask = 0;
};

struct LockedArea {
    std::uint8_t* pixels = nullptr;
    std::int32_t pitch = 0;  // bytes from one row to the next, at least width x bytes per pixel
};

struct BlitEffects {
    std::uint32_t fillColor = 0;
};

struct PaletteEntry {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t flags = 0;
};

namespace paletteEntryFlags {
constexpr std::uint8_t noCollapse = 0x04;
}  // namespace paletteEntryFlags

// A clip list: rectangles with a header as the region record has it.
struct RegionData {
    std::uint32_t headerSize = 32;
    std::uint32_t type = 1;  // rectangles
    std::uint32_t count = 0;
    std::uint32_t rectBytes = 0;  // count x 16
    Rect bounds;
    std::span<const Rect> rects;
};

class Clipper {
public:
    virtual ~Clipper() = default;
    // Blits into a surface carrying this clipper are cut to the window's client area.
    virtual Result SetWindow(WindowHandle window) = 0;
    // Blits are cut to the union of these rectangles; the clipper keeps its own copy.
    virtual Result SetClipList(const RegionData& region) = 0;
};

class Palette {
public:
    virtual ~Palette() = default;
    virtual std::array<PaletteEntry, 256> Entries() const = 0;
};

class DeviceContext;  // see Graphics.h

class VideoSurface {
public:
    virtual ~VideoSurface() = default;

    // Locks the whole surface, waiting while it is busy. A second lock without an unlock fails.
    virtual Result Lock(LockedArea& out) = 0;
    virtual Result Unlock() = 0;
    // Colour fill (blit::colorFill with `effects`), or a copy from `source`, keyed with blit::keySource.
    // A null rectangle means the whole surface. Copies are cut to this surface's clipper, if it has
    // one, and always to both surfaces: nothing is ever read or written outside them. Rectangles
    // of different sizes stretch the copy (nearest pixel).
    virtual Result Blt(const Rect* destination, VideoSurface* source, const Rect* sourceArea, std::uint32_t flags,
                       const BlitEffects* effects) = 0;
    // Primary of a flipping chain only: its back buffer becomes visible and the presenter gets it.
    virtual Result Flip(VideoSurface* target, std::uint32_t flags) = 0;
    // The attached surface with these caps; owned by this surface.
    virtual Result GetAttachedSurface(std::uint32_t caps, VideoSurface*& out) = 0;
    virtual Result GetPixelFormat(PixelFormat& out) = 0;
    virtual Result GetSurfaceDescription(SurfaceDescription& out) = 0;
    virtual Result SetColorKey(std::uint32_t flags, std::uint32_t low, std::uint32_t high) = 0;
    virtual Result SetClipper(std::shared_ptr<Clipper> clipper) = 0;
    virtual Result SetPalette(std::shared_ptr<Palette> palette) = 0;
    // Brings back the memory of a lost surface (its contents are undefined afterwards).
    virtual Result Restore() = 0;
    // A drawing context that writes into this surface, for the picture copy; give it back with ReleaseDC.
    virtual Result GetDC(DeviceContext*& out) = 0;
    virtual Result ReleaseDC(DeviceContext* context) = 0;
};

// The display device object: cooperative level, display mode, creation of the other objects.
class VideoDevice {
public:
    virtual ~VideoDevice() = default;
    virtual Result SetCooperativeLevel(WindowHandle window, std::uint32_t flags) = 0;
    virtual Result SetDisplayMode(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel,
                                  std::int32_t refreshRate, std::uint32_t flags) = 0;
    virtual Result CreateSurface(const SurfaceDescription& description, std::unique_ptr<VideoSurface>& out) = 0;
    virtual Result CreateClipper(std::uint32_t flags, std::shared_ptr<Clipper>& out) = 0;
    virtual Result CreatePalette(std::uint32_t flags, const std::array<PaletteEntry, 256>& entries,
                                 std::shared_ptr<Palette>& out) = 0;
};

class VideoSystem {
public:
    virtual ~VideoSystem() = default;
    // Opens the default display driver. Releasing the device gives the display back to the desktop.
    virtual Result CreateDevice(std::unique_ptr<VideoDevice>& out) = 0;
};

}  // namespace platform
