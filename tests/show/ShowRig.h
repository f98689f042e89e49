// tests/show/ShowRig.h: a memory platform with a test font, a 640 x 480 screen, and pixel probes.
// Surface rows carry padding, so code that takes the row length for the pitch draws visibly wrong.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "display/OffscreenSurface.h"
#include "display/Surface.h"
#include "platform/Geometry.h"
#include "platform/Resources.h"
#include "platform/Services.h"
#include "platform/memory/MemoryPlatform.h"

// Resource number of the test font, as the show's font.
constexpr int testFontPicture = 102;

// An 8-bit font picture laid out like the show's: 16 x 6 cells of 18 x 18 between grid lines.
// Every glyph from 33 to 127 is a solid 17 x 17 block whose columns have 17 different colours;
// the grid lines and each cell's 18th column and row are lit too, so a copy that takes any pixel
// outside the 17 x 17 shows it. Code 32 is empty.
std::vector<std::uint8_t> MakeTestFontPicture();

// Resources holding only the scroller's text, when it has one.
class ScrollTextResources : public platform::Resources {
public:
    std::optional<std::string> text;

    std::optional<std::span<const std::uint8_t>> Find(std::string_view name, std::string_view type) const override;
    std::optional<std::span<const std::uint8_t>> Find(int number, std::string_view type) const override;
    std::optional<std::string> LoadString(int id) const override;
};

class ShowRig {
public:
    ShowRig();
    ~ShowRig();

    platform::VideoDevice& Device() { return *device; }
    platform::Graphics& Graphics() { return memory->Services().graphics; }
    platform::Debug& Debug() { return memory->Services().debug; }
    const platform::Resources& Resources() const { return text; }
    // 640 x 480, black.
    display::OffscreenSurface& Screen() { return screen; }

    void SetScrollText(std::string value) { text.text = std::move(value); }
    // The screen colour of pixel (column, row) of the test font's glyph for `code`.
    std::uint16_t FontPixel(char code, int column, int row);

private:
    std::vector<std::uint8_t> fontPicture;
    std::vector<platform::ResourceEntry> table;
    std::unique_ptr<platform::memory::MemoryPlatform> memory;
    std::unique_ptr<platform::VideoDevice> device;
    display::OffscreenSurface screen;
    ScrollTextResources text;
};

// The RGB565 word at (x, y); locks and unlocks the surface around the read.
std::uint16_t PixelAt(display::Surface& surface, int x, int y);
// Pixels other than black, in the whole surface or in `area`.
int CountLitPixels(display::Surface& surface);
int CountLitPixels(display::Surface& surface, const platform::Rect& area);
// The smallest rectangle holding every pixel other than black; none when all are black.
std::optional<platform::Rect> LitArea(display::Surface& surface);
