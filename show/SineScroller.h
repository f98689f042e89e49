// show/SineScroller.h: one line of text, cut from a font picture, riding a sine wave from right to left.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "display/OffscreenSurface.h"
#include "display/Surface.h"
#include "platform/Debug.h"
#include "platform/Geometry.h"
#include "platform/Graphics.h"
#include "platform/Resources.h"
#include "platform/VideoDevice.h"

namespace show {

struct Point2D {
    float x = 0.0f;
    float y = 0.0f;
};

// First character code of the font picture; its glyphs follow in code order, row by row.
constexpr int firstGlyphCode = 32;
// String resource holding the scroller's text.
constexpr int scrollTextId = 1;
// Room for the text including its terminating zero.
constexpr int textCapacity = 512;

// User-interface thread only.
class SineScroller {
public:
    SineScroller();
    virtual ~SineScroller() = default;
    SineScroller(const SineScroller&) = delete;
    SineScroller& operator=(const SineScroller&) = delete;

    // Loads the font from `picture` (cells of cellWidth x cellHeight between one-pixel grid lines,
    // perRow x rows of them) and puts the text just beyond the right edge of a screen
    // `screenWidth` pixels wide. 1 when the font and its glyph table were made; on 0 the text
    // draws nothing.
    [[nodiscard]] int LoadFont(platform::VideoDevice& directDraw, platform::Graphics& graphics,
                               platform::Debug& debug, const platform::PictureName& picture, int newCellWidth,
                               int newCellHeight, int perRow, int rows, int newScreenWidth);
    // Reads the text from string resource 1, at most 511 characters. Needs the cell width, so it
    // comes after LoadFont. 1 when the string was found; 0 leaves the text empty.
    [[nodiscard]] int LoadText(const platform::Resources& resources);
    // `frequency`: sine periods across the screen width; `base` and `amplitude` in pixels;
    // `speed`: pixels the text moves left per Draw. Always 1.
    int SetWave(float frequency, int base, float amplitude, int speed);
    // Draws the visible glyphs onto `dest` and moves the text left, or, once the text has left
    // the screen, marks the scroller done and draws nothing. Always 1.
    int Draw(display::Surface& dest);
    // Non-zero once the whole text has left the screen.
    [[nodiscard]] std::int32_t IsDone() const { return done; }
    // Running again, with the text just beyond the right edge.
    void Restart();

    // Top-left corner of the glyph for `code` in the font picture; none for codes the font lacks.
    [[nodiscard]] std::optional<platform::Point> GlyphOrigin(char code) const;
    // Left edge of the text on screen, in pixels.
    float ScrollX() const { return scrollPosition.x; }
    int TextLength() const { return textLength; }
    int TextWidth() const { return textWidth; }
    const char* Text() const { return text.data(); }

private:
    display::OffscreenSurface font;
    Point2D scrollPosition;  // x is the text's left edge on screen; y is not used
    std::array<char, textCapacity> text{};
    std::int32_t textLength = 0;
    std::int32_t textWidth = 0;  // textLength x cellWidth - 1
    std::int32_t cellWidth = 0;
    std::int32_t cellHeight = 0;
    std::int32_t glyphCount = 0;                // entries in glyphX and glyphY
    std::unique_ptr<std::int32_t[]> glyphX;     // left edge in the font picture, by code - 32
    std::unique_ptr<std::int32_t[]> glyphY;     // top edge, same index
    float waveFrequency = 2.0f;
    std::int32_t baseY = 240;
    float waveAmplitude = 44.0f;
    std::int32_t scrollSpeed = 0;
    std::int32_t done = 0;
    std::int32_t screenWidth = 640;  // divisor of the wave and right edge of the screen
};

}  // namespace show
