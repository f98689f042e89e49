// display/Surface.h: a wrapped video surface: lock for software drawing, colour fill, keyed copy.
#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "platform/VideoDevice.h"

namespace display {

// The 256-entry palette used by 8-bit surfaces and 8-bit display modes: ramps of red, green,
// blue and grey, 64 steps each in units of 4, every entry marked no-collapse.
std::array<platform::PaletteEntry, 256> MakePaletteRamp();

// Owns none of the platform surface it wraps (derived classes decide who does), but releases
// its palette. Results are 1 for success and 0 for failure. User-interface thread only.
class Surface {
public:
    Surface() = default;
    virtual ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    // Address of the first pixel, or null when the surface is missing or cannot be locked.
    // A second Lock while locked returns the same address; one Unlock ends the lock.
    [[nodiscard]] std::uint8_t* Lock();
    // 0 when not locked, or when the platform refuses (the surface then stays locked).
    int Unlock();
    // Fills the whole surface with `colour` (an RGB565 word on 16-bit surfaces). Always 1.
    int Clear(std::uint32_t colour);
    // Copies the w x h area at (srcX, srcY) of this surface to (x, y) of `dest`, leaving out
    // pixels equal to this surface's colour key. Cutting to the destination is done by the
    // destination's clipper and by the platform, not here.
    int BlitTo(Surface& dest, int x, int y, int w, int h, int srcX, int srcY);

    int Width() const { return width; }
    int Height() const { return height; }
    int BitsPerPixel() const { return bitsPerPixel; }
    // Bytes from one row to the next while locked; 0 when not locked.
    int Pitch() const { return pitch; }
    std::uint8_t* Pixels() const { return pixels; }
    bool IsLocked() const { return pixels != nullptr; }
    bool HasSurface() const { return surface != nullptr; }
    platform::VideoSurface* PlatformSurface() const { return surface; }
    const platform::Palette* CurrentPalette() const { return palette.get(); }

protected:
    // Makes the ramp palette and sets it on `target`; 0 when either step fails (the palette is
    // then dropped again).
    int InstallPaletteRamp(platform::VideoDevice& directDraw, platform::VideoSurface& target);
    // Drops the lock state without calling the platform, for when the surface itself goes away.
    void ForgetLock();

    platform::VideoSurface* surface = nullptr;
    std::shared_ptr<platform::Palette> palette;
    std::array<platform::PaletteEntry, 256> paletteEntries{};
    int pitch = 0;
    int bitsPerPixel = 0;
    int width = 0;
    int height = 0;
    std::uint8_t* pixels = nullptr;  // non-null exactly while locked
};

// Stores one RGB565 pixel at pixels + y x pitch + 2 x x of locked memory. The caller keeps
// (x, y) inside the locked surface; nothing is checked. Always 1.
int PutPixel(std::uint8_t* pixels, int pitch, int x, int y, std::uint16_t colour);

}  // namespace display
