#include "show/Starfield.h"

#include <limits>
#include <new>

namespace show {

int RunTimeRandom::Next() {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFFu);
}

int LayerSpeed(std::int32_t layer) {
    switch (layer) {
        case 0: return 4;
        case 1: return 3;
        case 2: return 2;
        case 3: return 1;
        default: return 0;
    }
}

std::uint16_t LayerColour(std::int32_t layer) {
    switch (layer) {
        case 0: return 0xFFFF;
        case 1: return 0xD6BA;
        case 2: return 0xAD75;
        case 3: return 0x8430;
        default: return 0;
    }
}

int Starfield::CreateStars(platform::VideoDevice& directDraw, int count, int width, int height) {
    if (MakeCanvas(directDraw, count, width, height) == 0) {
        return 0;
    }
    RunTimeRandom random;
    for (int i = 0; i < starCount; ++i) {
        Star& star = stars[static_cast<std::size_t>(i)];
        star.x = random.Next() % width;
        star.y = random.Next() % height;
        star.layer = random.Next() % 5;
    }
    return 1;
}

int Starfield::CreateStars(platform::VideoDevice& directDraw, std::span<const Star> chosen, int width,
                           int height) {
    if (chosen.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) ||
        MakeCanvas(directDraw, static_cast<int>(chosen.size()), width, height) == 0) {
        return 0;
    }
    for (int i = 0; i < starCount; ++i) {
        stars[static_cast<std::size_t>(i)] = chosen[static_cast<std::size_t>(i)];
    }
    return 1;
}

// Makes the cleared canvas and room for `count` stars. On any failure the field stays empty
// (no stars), which leaves the stars out of the show rather than plotting into nothing.
int Starfield::MakeCanvas(platform::VideoDevice& directDraw, int count, int width, int height) {
    stars.reset();
    starCount = 0;
    fieldWidth = width;
    fieldHeight = height;
    if (count < 0 || width <= 0 || height <= 0) {
        return 0;
    }
    if (canvas.Create(directDraw, width, height, platform::caps::videoMemory) == 0) {
        return 0;
    }
    // A new surface is not guaranteed black; the first frame must not show its old contents.
    canvas.Clear(0);
    stars.reset(new (std::nothrow) Star[static_cast<std::size_t>(count)]);
    if (stars == nullptr && count > 0) {
        return 0;
    }
    starCount = count;
    return 1;
}

int Starfield::Update() {
    MoveStars();
    return 1;
}

int Starfield::Draw(display::Surface& dest, int x, int y, int w, int h, int srcX, int srcY) {
    MoveStars();
    (void)StoreStars(true);
    canvas.BlitTo(dest, x, y, w, h, srcX, srcY);
    // The canvas is black but for the stars just plotted, so black stored at each of them leaves it
    // as a full clear would, for a few hundred writes instead of the whole surface.
    if (!StoreStars(false)) {
        canvas.Clear(0);
    }
    return 1;
}

void Starfield::MoveStars() {
    for (int i = 0; i < starCount; ++i) {
        Star& star = stars[static_cast<std::size_t>(i)];
        const int speed = LayerSpeed(star.layer);
        if (speed == 0) {
            continue;
        }
        star.x += speed;
        // Re-enter at the left edge; the overshoot is dropped.
        if (star.x >= fieldWidth) {
            star.x = 0;
        }
    }
}

bool Starfield::StoreStars(bool lit) {
    std::uint8_t* pixels = canvas.Lock();
    if (pixels == nullptr) {
        return false;
    }
    const int pitch = canvas.Pitch();
    const int columns = canvas.Width();
    const int rows = canvas.Height();
    for (int i = 0; i < starCount; ++i) {
        const Star& star = stars[static_cast<std::size_t>(i)];
        const std::uint16_t colour = LayerColour(star.layer);
        if (colour == 0 || star.x < 0 || star.x >= columns || star.y < 0 || star.y >= rows) {
            continue;
        }
        display::PutPixel(pixels, pitch, star.x, star.y, lit ? colour : std::uint16_t{0});
    }
    canvas.Unlock();
    return true;
}

}  // namespace show
