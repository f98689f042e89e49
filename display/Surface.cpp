/*
 * Wraps one platform surface for drawing: locking it for direct pixel access, colour-filling it,
 * keyed copies between surfaces and an 8-bit palette. Lock caches the pointer and pitch in
 * `pixels`/`pitch` until Unlock or ForgetLock clears them. Derived classes set `surface` and use
 * InstallPaletteRamp when their format is 8 bits per pixel. PutPixel writes one 16-bit pixel into
 * memory returned by Lock.
 */
#include "display/Surface.h"

#include <cstddef>
#include <cstring>

namespace display {

std::array<platform::PaletteEntry, 256> MakePaletteRamp() {
    std::array<platform::PaletteEntry, 256> entries{};
    for (int i = 0; i < 256; ++i) {
        platform::PaletteEntry& entry = entries[static_cast<std::size_t>(i)];
        // Splits 256 entries into four bands of 64: red, green, blue, then grey, each at 4 * (i %
        // 64). Entry 130, for example, is blue at level 8.
        const auto level = static_cast<std::uint8_t>(4 * (i % 64));
        switch (i / 64) {
            case 0: entry.red = level; break;
            case 1: entry.green = level; break;
            case 2: entry.blue = level; break;
            default:
                entry.red = level;
                entry.green = level;
                entry.blue = level;
                break;
        }
        entry.flags = platform::paletteEntryFlags::noCollapse;
    }
    return entries;
}

Surface::~Surface() {
    palette.reset();
    surface = nullptr;
    pixels = nullptr;
}

std::uint8_t* Surface::Lock() {
    // A second Lock while one is held returns the same pointer without locking again, so one
    // Unlock ends both.
    if (pixels != nullptr) {
        return pixels;
    }
    if (surface == nullptr) {
        return nullptr;
    }
    platform::LockedArea area;
    if (platform::Failed(surface->Lock(area)) || area.pixels == nullptr) {
        return nullptr;
    }
    pitch = area.pitch;
    pixels = area.pixels;
    return pixels;
}

int Surface::Unlock() {
    if (pixels == nullptr || surface == nullptr) {
        return 0;
    }
    if (platform::Failed(surface->Unlock())) {
        return 0;
    }
    ForgetLock();
    return 1;
}

int Surface::Clear(std::uint32_t colour) {
    if (surface == nullptr) {
        // Having no surface counts as success.
        return 1;
    }
    platform::BlitEffects fillEffects;
    fillEffects.fillColor = colour;
    // A failed fill leaves last frame's pixels; the next frame clears again.
    (void)surface->Blt(nullptr, nullptr, nullptr, platform::blit::colorFill | platform::blit::wait, &fillEffects);
    return 1;
}

int Surface::BlitTo(Surface& dest, int x, int y, int w, int h, int srcX, int srcY) {
    if (surface == nullptr || dest.surface == nullptr) {
        return 0;
    }
    // Source and destination use the same w x h, so the copy is never stretched.
    const platform::Rect destination{x, y, x + w, y + h};
    const platform::Rect source{srcX, srcY, srcX + w, srcY + h};
    const platform::Result result = dest.surface->Blt(&destination, surface, &source,
                                                      platform::blit::keySource | platform::blit::wait, nullptr);
    return platform::Failed(result) ? 0 : 1;
}

int Surface::InstallPaletteRamp(platform::VideoDevice& directDraw, platform::VideoSurface& target) {
    // The entries are kept in a member that outlives this call.
    paletteEntries = MakePaletteRamp();
    const std::uint32_t caps = platform::paletteCaps::eightBit | platform::paletteCaps::allow256;
    if (platform::Failed(directDraw.CreatePalette(caps, paletteEntries, palette)) || palette == nullptr) {
        palette.reset();
        return 0;
    }
    if (platform::Failed(target.SetPalette(palette))) {
        palette.reset();
        return 0;
    }
    return 1;
}

void Surface::ForgetLock() {
    pixels = nullptr;
    pitch = 0;
}

int PutPixel(std::uint8_t* pixels, int pitch, int x, int y, std::uint16_t colour) {
    // The offset is in bytes, 2 per pixel. At x = 3, y = 2 with pitch 640 it is 1286.
    const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(y) * pitch + static_cast<std::ptrdiff_t>(2) * x;
    // memcpy: the row pitch need not keep 16-bit words aligned.
    std::memcpy(pixels + offset, &colour, sizeof colour);
    return 1;
}

}  // namespace display
