// platform/common/SurfacePixels.h: the pixel memory of one software surface, and the fills and copies
// a blit makes in it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/VideoDevice.h"

namespace platform::common {

// Rows of 16-bit RGB565 pixels (low byte first) or 8-bit palette indices, top row first. Fill and
// Copy take areas already cut to this picture; they allocate nothing once their buffers are warm.
class SurfacePixels {
public:
    // An all-zero picture; every row is `rowPadding` bytes (0 when negative) longer than its pixels.
    SurfacePixels(std::int32_t pictureWidth, std::int32_t pictureHeight, std::int32_t depth, std::int32_t rowPadding);

    [[nodiscard]] std::int32_t Width() const { return width; }
    [[nodiscard]] std::int32_t Height() const { return height; }
    [[nodiscard]] std::int32_t BitsPerPixel() const { return bitsPerPixel; }
    [[nodiscard]] std::int32_t Pitch() const { return pitch; }  // bytes from one row to the next
    [[nodiscard]] Rect Bounds() const { return Rect{0, 0, width, height}; }
    [[nodiscard]] std::uint8_t* Data() { return memory.data(); }
    // First byte of pixel (x, y); callers keep it inside the picture.
    [[nodiscard]] const std::uint8_t* At(std::int32_t x, std::int32_t y) const;

    // Every byte back to 0.
    void Clear();
    // Trades memory with `other`, a picture of the same size and depth.
    void SwapMemory(SurfacePixels& other);

    // Writes `color` (its low 8 or 16 bits) into every area.
    void Fill(const std::vector<Rect>& areas, std::uint32_t color);
    // Copies `sourceArea` of `source` onto `destination` in this picture, writing only inside `areas`;
    // rectangles of different sizes stretch (nearest pixel). Source pixels whose value lies in
    // low..high are left out (none when low > high). result::unsupported when the depths differ.
    // `source` may be this picture, overlapping or not.
    [[nodiscard]] Result Copy(const std::vector<Rect>& areas, const Rect& destination, const SurfacePixels& source,
                              const Rect& sourceArea, std::uint32_t low, std::uint32_t high);

private:
    void CopyRun(std::uint8_t* to, const std::uint8_t* from, std::size_t count, std::uint32_t low,
                 std::uint32_t high) const;
    void FillRun(std::uint8_t* to, std::size_t count, std::uint32_t color) const;
    [[nodiscard]] std::uint8_t* RowAt(std::int32_t y);
    [[nodiscard]] const std::uint8_t* SourceMemory(const std::vector<Rect>& areas, const SurfacePixels& source,
                                                   const Rect& sourceArea);
    void CopyStretchedRow(std::uint8_t* row, const std::uint8_t* sourceRow, const Rect& area, std::uint32_t low,
                          std::uint32_t high) const;

    std::int32_t width;
    std::int32_t height;
    std::int32_t bitsPerPixel;  // 16 or 8
    std::int32_t pitch;
    std::vector<std::uint8_t> memory;
    // Kept between calls so that blits, which run many times a frame, allocate nothing once warm.
    std::vector<std::int32_t> columns;  // source column of each destination column of a stretched area; -1 outside
    std::vector<std::uint8_t> snapshot;
};

}  // namespace platform::common
