// platform/Geometry.h: rectangles as the platform calls take them.
#pragma once
#include <algorithm>
#include <cstdint>

namespace platform {

// (left, top) inside, (right, bottom) the first column and row outside.
struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    constexpr std::int32_t Width() const { return right - left; }
    constexpr std::int32_t Height() const { return bottom - top; }
    constexpr bool IsEmpty() const { return right <= left || bottom <= top; }
    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// The part of `a` inside `b`; empty (perhaps inverted) when they do not overlap.
constexpr Rect Intersect(const Rect& a, const Rect& b) {
    return Rect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

}  // namespace platform
