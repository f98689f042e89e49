#include "show/SineScroller.h"

#include <cmath>
#include <limits>
#include <new>

namespace show {
namespace {

// The circle constant of the wave: the single-precision value 0x40490FDA, one step below the
// single-precision value nearest to pi. The wave's exact rows depend on it.
constexpr float wavePi = 3.1415925f;
// Cells larger than this are no font at all; the limit also keeps text widths far from overflow.
constexpr int largestCell = 1024;

// Screen row of a glyph's top edge at column `sx`: the wave is fixed to the screen, `frequency`
// periods across `width` pixels, computed in double and truncated toward zero. None when a wave
// set to absurd values puts the row beyond any screen.
std::optional<int> WaveRow(int sx, double width, float frequency, float amplitude, int base) {
    const double angle = static_cast<double>(sx) / width * static_cast<double>(wavePi) * 2.0 *
                         static_cast<double>(frequency);
    const double row = std::trunc(std::sin(angle) * static_cast<double>(amplitude) + static_cast<double>(base));
    if (!(row >= static_cast<double>(std::numeric_limits<int>::min()) &&
          row <= static_cast<double>(std::numeric_limits<int>::max()))) {
        return std::nullopt;
    }
    return static_cast<int>(row);
}

}  // namespace

SineScroller::SineScroller() {
    scrollPosition.x = 0.0f;
    scrollPosition.y = 240.0f;
}

int SineScroller::LoadFont(platform::VideoDevice& directDraw, platform::Graphics& graphics, platform::Debug& debug,
                           const platform::PictureName& picture, int newCellWidth, int newCellHeight, int perRow,
                           int rows, int newScreenWidth) {
    screenWidth = newScreenWidth;
    scrollPosition.x = static_cast<float>(screenWidth);
    glyphX.reset();
    glyphY.reset();
    glyphCount = 0;
    const bool sensible = newScreenWidth > 0 && newCellWidth > 0 && newCellWidth <= largestCell && newCellHeight > 0 &&
                          newCellHeight <= largestCell && perRow > 0 && perRow <= largestCell && rows > 0 &&
                          rows <= largestCell;
    // Without sensible cells there is no font: the text is then empty on screen.
    cellWidth = sensible ? newCellWidth : 0;
    cellHeight = sensible ? newCellHeight : 0;
    if (!sensible) {
        return 0;
    }

    const int loaded = font.CreateFromPicture(directDraw, graphics, debug, picture, platform::caps::videoMemory);
    const auto count = static_cast<std::size_t>(perRow) * static_cast<std::size_t>(rows);
    glyphX.reset(new (std::nothrow) std::int32_t[count]);
    glyphY.reset(new (std::nothrow) std::int32_t[count]);
    if (glyphX == nullptr || glyphY == nullptr) {
        glyphX.reset();
        glyphY.reset();
        return 0;
    }
    for (int r = 0; r < rows; ++r) {
        for (int k = 0; k < perRow; ++k) {
            const auto index = static_cast<std::size_t>(r * perRow + k);
            glyphX[index] = 1 + k * (cellWidth + 1);
            glyphY[index] = 1 + r * (cellHeight + 1);
        }
    }
    glyphCount = perRow * rows;
    return loaded;
}

int SineScroller::LoadText(const platform::Resources& resources) {
    text.fill('\0');
    textLength = 0;
    const std::optional<std::string> loaded = resources.LoadString(scrollTextId);
    if (loaded) {
        // Like the string table's loader: cut to the buffer, and a zero byte ends the text.
        for (std::size_t i = 0; i < loaded->size() && i + 1 < text.size() && (*loaded)[i] != '\0'; ++i) {
            text[i] = (*loaded)[i];
            ++textLength;
        }
    }
    textWidth = textLength * cellWidth - 1;
    return loaded ? 1 : 0;
}

int SineScroller::SetWave(float frequency, int base, float amplitude, int speed) {
    waveFrequency = frequency;
    baseY = base;
    waveAmplitude = amplitude;
    scrollSpeed = speed;
    return 1;
}

std::optional<platform::Point> SineScroller::GlyphOrigin(char code) const {
    // Read as a signed byte: codes above 127 come out negative and, like control codes, have no glyph.
    const int index = static_cast<signed char>(code) - firstGlyphCode;
    if (index < 0 || index >= glyphCount) {
        return std::nullopt;
    }
    const auto slot = static_cast<std::size_t>(index);
    return platform::Point{glyphX[slot], glyphY[slot]};
}

int SineScroller::Draw(display::Surface& dest) {
    if (!(static_cast<float>(textWidth) + scrollPosition.x > 0.0f)) {
        done = 1;
        return 1;
    }
    for (int i = 0; i < textLength; ++i) {
        // The first glyph sits 2 pixels left of the text's edge. Truncated in double before the
        // range test, so that no position far off screen is ever turned into an int.
        const float left = static_cast<float>(i * cellWidth) + scrollPosition.x;
        const double position = std::trunc(static_cast<double>(left) - 2.0);
        if (position < -static_cast<double>(cellWidth) || position >= static_cast<double>(screenWidth)) {
            continue;
        }
        const std::optional<platform::Point> origin = GlyphOrigin(text[static_cast<std::size_t>(i)]);
        if (!origin) {
            continue;
        }
        const int sx = static_cast<int>(position);
        const std::optional<int> sy =
            WaveRow(sx, static_cast<double>(screenWidth), waveFrequency, waveAmplitude, baseY);
        if (!sy) {
            continue;
        }
        // The destination's clipper trims glyphs that stick out of the screen.
        font.BlitTo(dest, sx, *sy, cellWidth - 1, cellHeight - 1, origin->x, origin->y);
    }
    scrollPosition.x -= static_cast<float>(scrollSpeed);
    return 1;
}

void SineScroller::Restart() {
    done = 0;
    scrollPosition.x = static_cast<float>(screenWidth);
}

}  // namespace show
