/*
 * Builds a synthetic 8-bit font picture whose glyph columns each have their own palette colour,
 * registers it as bitmap 102 in a memory platform with padded surface rows, and creates a device
 * and a 640 x 480 screen from it. ScrollTextResources serves only string 1. Every pixel probe goes
 * through VisitPixels, which clamps the area to the surface, reads 16-bit words by pitch under one
 * lock and restores the lock state it found.
 */
#include "tests/show/ShowRig.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include <gtest/gtest.h>

#include "tests/support/BmpWriter.h"

namespace {

constexpr int fontWidth = 320;
constexpr int fontHeight = 200;
constexpr std::uint8_t gridIndex = 20;
constexpr std::uint8_t cellEdgeIndex = 21;

// Palette index of the test font at (x, y), y from the top.
std::uint8_t FontIndexAt(int x, int y) {
    // Grid lines sit at every multiple of 19 but are lit only within the 16 x 6 block of cells, up
    // to x = 304 and y = 114.
    if (x % 19 == 0 || y % 19 == 0) {
        return x <= 16 * 19 && y <= 6 * 19 ? gridIndex : 0;
    }
    const int column = x / 19;
    const int row = y / 19;
    if (column >= 16 || row >= 6) {
        return 0;
    }
    const int inCellX = x % 19 - 1;
    const int inCellY = y % 19 - 1;
    // inCellX and inCellY run 0 to 17; 17 is the cell's 18th column or row, which the scroller
    // must never copy.
    if (inCellX == 17 || inCellY == 17) {
        return cellEdgeIndex;
    }
    const int code = 32 + row * 16 + column;
    // Glyph column c gets index 1 + c, so x = 20, column 0 of code 33, gets index 1.
    return code == 32 ? 0 : static_cast<std::uint8_t>(1 + inCellX);
}

}  // namespace

std::vector<std::uint8_t> MakeTestFontPicture() {
    std::vector<std::uint32_t> palette(22, 0);
    // Glyph columns 0 to 16 get indices 1 to 17, colours that stay apart in RGB565.
    for (std::uint32_t i = 1; i <= 17; ++i) {
        // i = 1 gives red 15, green 247, blue 128; each further step adds 15 to red and takes 8
        // from green.
        palette[i] = (15 * i) << 16 | (255 - 8 * i) << 8 | 128;
    }
    palette[gridIndex] = 0xFF00FF;
    palette[cellEdgeIndex] = 0x00FF00;
    std::vector<std::uint8_t> indices;
    indices.reserve(static_cast<std::size_t>(fontWidth * fontHeight));
    for (int y = 0; y < fontHeight; ++y) {
        for (int x = 0; x < fontWidth; ++x) {
            indices.push_back(FontIndexAt(x, y));
        }
    }
    return MakeBmp8(fontWidth, fontHeight, palette, indices);
}

// fontPicture is declared first, so it is built before table takes a pointer to its bytes, and
// members are destroyed in reverse so the platform goes before the picture it reads.
ShowRig::ShowRig() : fontPicture(MakeTestFontPicture()) {
    table.push_back({nullptr, testFontPicture, "BITMAP", fontPicture.data(), fontPicture.size()});
    platform::common::VideoConfig config;
    config.rowPadding = 6;
    memory = platform::memory::CreateMemoryPlatform(table, config);
    EXPECT_FALSE(platform::Failed(memory->Video().CreateDevice(device)));
    EXPECT_EQ(screen.Create(*device, 640, 480, platform::caps::videoMemory), 1);
    screen.Clear(0);
}

ShowRig::~ShowRig() = default;

std::optional<std::span<const std::uint8_t>> ScrollTextResources::Find(std::string_view, std::string_view) const {
    return std::nullopt;
}

std::optional<std::span<const std::uint8_t>> ScrollTextResources::Find(int, std::string_view) const {
    return std::nullopt;
}

std::optional<std::string> ScrollTextResources::LoadString(int id) const {
    if (id != 1) {
        return std::nullopt;
    }
    return text;
}

std::uint16_t ShowRig::FontPixel(char code, int column, int row) {
    display::OffscreenSurface font;
    // The picture is loaded through the same device and graphics the scroller uses, so the colour
    // matches what a copy puts on screen; a failed load gives 0, which reads as black.
    if (font.CreateFromPicture(*device, Graphics(), Debug(), testFontPicture, platform::caps::systemMemory) == 0) {
        return 0;
    }
    const int index = static_cast<unsigned char>(code) - 32;
    return PixelAt(font, 1 + index % 16 * 19 + column, 1 + index / 16 * 19 + row);
}

// Calls `visit(x, y, colour)` for every pixel of `area` inside the surface, under one lock.
template <typename Visit>
void VisitPixels(display::Surface& surface, const platform::Rect& area, Visit visit) {
    // A caller that already holds the lock keeps it; a failed Lock visits nothing.
    const bool wasLocked = surface.IsLocked();
    const std::uint8_t* pixels = surface.Lock();
    if (pixels == nullptr) {
        return;
    }
    for (int y = std::max(area.top, 0); y < std::min(area.bottom, surface.Height()); ++y) {
        for (int x = std::max(area.left, 0); x < std::min(area.right, surface.Width()); ++x) {
            std::uint16_t colour = 0;
            // Rows are Pitch() bytes apart, which includes the rig's padding, and memcpy reads the
            // 2-byte pixel without assuming alignment.
            std::memcpy(&colour, pixels + static_cast<std::ptrdiff_t>(y) * surface.Pitch() + 2 * x, sizeof colour);
            visit(x, y, colour);
        }
    }
    if (!wasLocked) {
        surface.Unlock();
    }
}

std::uint16_t PixelAt(display::Surface& surface, int x, int y) {
    std::uint16_t value = 0;
    VisitPixels(surface, platform::Rect{x, y, x + 1, y + 1}, [&](int, int, std::uint16_t colour) { value = colour; });
    return value;
}

int CountLitPixels(display::Surface& surface, const platform::Rect& area) {
    int lit = 0;
    VisitPixels(surface, area, [&](int, int, std::uint16_t colour) { lit += colour != 0 ? 1 : 0; });
    return lit;
}

int CountLitPixels(display::Surface& surface) {
    return CountLitPixels(surface, platform::Rect{0, 0, surface.Width(), surface.Height()});
}

std::optional<platform::Rect> LitArea(display::Surface& surface) {
    std::optional<platform::Rect> area;
    VisitPixels(surface, platform::Rect{0, 0, surface.Width(), surface.Height()},
                [&](int x, int y, std::uint16_t colour) {
                    if (colour == 0) {
                        return;
                    }
                    if (!area) {
                        // Rectangles are half open: one lit pixel at (5, 7) gives {5, 7, 6, 8},
                        // width and height 1.
                        area = platform::Rect{x, y, x + 1, y + 1};
                    }
                    area->left = std::min(area->left, x);
                    area->top = std::min(area->top, y);
                    area->right = std::max(area->right, x + 1);
                    area->bottom = std::max(area->bottom, y + 1);
                });
    return area;
}
