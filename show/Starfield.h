// show/Starfield.h: the drifting background of single-pixel stars in four depth layers.
#pragma once
#include <cstdint>
#include <memory>
#include <span>

#include "display/OffscreenSurface.h"
#include "display/Surface.h"
#include "platform/VideoDevice.h"

namespace show {

// The C run-time's linear congruential generator in its default state, so that the star field
// is the same on every platform and every run.
class RunTimeRandom {
public:
    // The next value, 0 to 32767.
    [[nodiscard]] int Next();

private:
    std::uint32_t state = 1;
};

struct Star {
    std::int32_t x = 0;      // column, 0 to fieldWidth - 1
    std::int32_t y = 0;      // row, 0 to fieldHeight - 1; never changes
    std::int32_t layer = 0;  // 0 (nearest, fastest) to 3 move and show; 4 never does
};

// Pixels a star of this layer moves per step, 0 for layers that stay put and stay unseen.
[[nodiscard]] int LayerSpeed(std::int32_t layer);
// RGB565 colour of a star of this layer; 0 for layers that are not drawn.
[[nodiscard]] std::uint16_t LayerColour(std::int32_t layer);

// Stars are plotted into a canvas of their own and copied onto the destination with black
// transparent. The canvas is the starfield's alone: it is kept black between frames by blacking out
// the stars it plotted, so anything else drawn into it may stay. User-interface thread only.
class Starfield {
public:
    Starfield() = default;
    Starfield(const Starfield&) = delete;
    Starfield& operator=(const Starfield&) = delete;

    // `count` stars scattered over width x height by RunTimeRandom: x, y and layer from three
    // values each, star after star. 1 when the canvas and the stars were made; 0 leaves the field
    // empty, so the show goes on without stars.
    [[nodiscard]] int CreateStars(platform::VideoDevice& directDraw, int count, int width, int height);
    // The same with stars chosen by the caller; stars outside the field move but are never plotted.
    [[nodiscard]] int CreateStars(platform::VideoDevice& directDraw, std::span<const Star> chosen, int width,
                                  int height);

    // Moves every star once. Always 1.
    int Update();
    // Moves every star once more, plots them, copies the w x h area at (srcX, srcY) of the canvas
    // to (x, y) of `dest`, then clears the canvas for the next frame. Always 1.
    int Draw(display::Surface& dest, int x, int y, int w, int h, int srcX, int srcY);

    std::span<const Star> Stars() const { return {stars.get(), static_cast<std::size_t>(starCount)}; }
    int FieldWidth() const { return fieldWidth; }
    int FieldHeight() const { return fieldHeight; }
    display::OffscreenSurface& Canvas() { return canvas; }

private:
    [[nodiscard]] int MakeCanvas(platform::VideoDevice& directDraw, int count, int width, int height);
    void MoveStars();
    // Stores every visible star's colour (`lit`) or black at its place in the canvas; false when the
    // canvas cannot be locked.
    [[nodiscard]] bool StoreStars(bool lit);

    display::OffscreenSurface canvas;
    std::int32_t starCount = 0;
    std::unique_ptr<Star[]> stars;
    std::int32_t fieldWidth = 0;
    std::int32_t fieldHeight = 0;
};

}  // namespace show
