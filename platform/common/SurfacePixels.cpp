#include "platform/common/SurfacePixels.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/common/PixelRuns.h"

namespace platform::common {

SurfacePixels::SurfacePixels(std::int32_t pictureWidth, std::int32_t pictureHeight, std::int32_t depth,
                             std::int32_t rowPadding)
    : width(pictureWidth), height(pictureHeight), bitsPerPixel(depth),
      pitch(pictureWidth * (depth / 8) + std::max(rowPadding, 0)) {
    memory.assign(static_cast<std::size_t>(pitch) * static_cast<std::size_t>(height), 0);
}

const std::uint8_t* SurfacePixels::At(std::int32_t x, std::int32_t y) const {
    return memory.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch) +
           static_cast<std::size_t>(x) * static_cast<std::size_t>(bitsPerPixel / 8);
}

void SurfacePixels::Clear() { std::fill(memory.begin(), memory.end(), std::uint8_t{0}); }

void SurfacePixels::SwapMemory(SurfacePixels& other) { std::swap(memory, other.memory); }

// Copies `count` pixels, leaving out those whose value lies in low..high (an empty range when low > high).
void SurfacePixels::CopyRun(std::uint8_t* to, const std::uint8_t* from, std::size_t count, std::uint32_t low,
                            std::uint32_t high) const {
    if (bitsPerPixel == 8) {
        CopyKeyedPixels8(to, from, count, low, high);
    } else {
        CopyKeyedPixels16(to, from, count, low, high);
    }
}

// Writes `count` pixels of `color` from `to` on.
void SurfacePixels::FillRun(std::uint8_t* to, std::size_t count, std::uint32_t color) const {
    if (bitsPerPixel == 8) {
        std::memset(to, static_cast<int>(color & 0xFF), count);
    } else {
        FillPixels16(to, count, static_cast<std::uint16_t>(color & 0xFFFF));
    }
}

// First byte of row `y`; callers keep 0 <= y < height.
std::uint8_t* SurfacePixels::RowAt(std::int32_t y) {
    return memory.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch);
}

void SurfacePixels::Fill(const std::vector<Rect>& areas, std::uint32_t color) {
    const auto bytesPerPixel = static_cast<std::size_t>(bitsPerPixel / 8);
    for (const Rect& area : areas) {
        const auto rowPixels = static_cast<std::size_t>(area.Width());
        // Whole rows without padding lie end to end: the whole back buffer, every frame, is one run.
        if (area.left == 0 && area.right == width && static_cast<std::size_t>(pitch) == rowPixels * bytesPerPixel) {
            FillRun(RowAt(area.top), rowPixels * static_cast<std::size_t>(area.Height()), color);
            continue;
        }
        for (std::int32_t y = area.top; y < area.bottom; ++y) {
            FillRun(RowAt(y) + static_cast<std::size_t>(area.left) * bytesPerPixel, rowPixels, color);
        }
    }
}

// A copy within one picture whose source overlaps what it writes reads from a snapshot, so
// overlapping rectangles come out right; every other copy reads the source itself.
const std::uint8_t* SurfacePixels::SourceMemory(const std::vector<Rect>& areas, const SurfacePixels& source,
                                                const Rect& sourceArea) {
    if (&source != this) {
        return source.memory.data();
    }
    const Rect read = Intersect(sourceArea, Bounds());
    const bool overlaps =
        std::any_of(areas.begin(), areas.end(), [&read](const Rect& area) { return !Intersect(area, read).IsEmpty(); });
    if (!overlaps) {
        return memory.data();
    }
    snapshot.assign(memory.begin(), memory.end());
    return snapshot.data();
}

// One row of a copy whose width changes: pixel by pixel through `columns`.
void SurfacePixels::CopyStretchedRow(std::uint8_t* row, const std::uint8_t* sourceRow, const Rect& area,
                                     std::uint32_t low, std::uint32_t high) const {
    const auto bytesPerPixel = static_cast<std::size_t>(bitsPerPixel / 8);
    for (std::size_t i = 0; i < static_cast<std::size_t>(area.Width()); ++i) {
        if (columns[i] >= 0) {
            CopyRun(row + i * bytesPerPixel, sourceRow + static_cast<std::size_t>(columns[i]) * bytesPerPixel, 1, low,
                    high);
        }
    }
}

Result SurfacePixels::Copy(const std::vector<Rect>& areas, const Rect& destination, const SurfacePixels& source,
                           const Rect& sourceArea, std::uint32_t low, std::uint32_t high) {
    if (source.bitsPerPixel != bitsPerPixel) {
        return result::unsupported;
    }
    const std::uint8_t* sourceMemory = SourceMemory(areas, source, sourceArea);
    // 64-bit, so rectangles anywhere in the 32-bit range neither overflow nor wrap.
    const std::int64_t destinationWidth = static_cast<std::int64_t>(destination.right) - destination.left;
    const std::int64_t destinationHeight = static_cast<std::int64_t>(destination.bottom) - destination.top;
    const std::int64_t sourceWidth = static_cast<std::int64_t>(sourceArea.right) - sourceArea.left;
    const std::int64_t sourceHeight = static_cast<std::int64_t>(sourceArea.bottom) - sourceArea.top;
    // Unscaled, the source column (row) is the destination's moved by a fixed offset.
    const bool sameWidth = sourceWidth == destinationWidth;
    const bool sameHeight = sourceHeight == destinationHeight;
    const std::int64_t columnOffset = static_cast<std::int64_t>(sourceArea.left) - destination.left;
    const std::int64_t rowOffset = static_cast<std::int64_t>(sourceArea.top) - destination.top;
    const auto bytesPerPixel = static_cast<std::size_t>(bitsPerPixel / 8);
    for (const Rect& area : areas) {
        // Columns of the area that read inside the source: one run when unscaled, else through `columns`.
        std::int64_t firstColumn = std::max<std::int64_t>(area.left, -columnOffset);
        std::int64_t endColumn = std::min<std::int64_t>(area.right, source.width - columnOffset);
        if (!sameWidth) {
            // Nearest pixel: the source column whose span holds this column's start.
            columns.assign(static_cast<std::size_t>(area.Width()), -1);
            firstColumn = area.right;
            endColumn = area.left;
            for (std::int32_t x = area.left; x < area.right; ++x) {
                const std::int64_t sourceX =
                    sourceArea.left + (static_cast<std::int64_t>(x) - destination.left) * sourceWidth / destinationWidth;
                if (sourceX >= 0 && sourceX < source.width) {
                    columns[static_cast<std::size_t>(x - area.left)] = static_cast<std::int32_t>(sourceX);
                    firstColumn = std::min<std::int64_t>(firstColumn, x);
                    endColumn = x + 1;
                }
            }
        }
        if (firstColumn >= endColumn) {
            continue;
        }
        const auto runPixels = static_cast<std::size_t>(endColumn - firstColumn);
        const std::int64_t firstRow = sameHeight ? std::max<std::int64_t>(area.top, -rowOffset) : area.top;
        const std::int64_t endRow = sameHeight ? std::min<std::int64_t>(area.bottom, source.height - rowOffset) : area.bottom;
        for (std::int64_t y = firstRow; y < endRow; ++y) {
            const std::int64_t sourceY =
                sameHeight ? y + rowOffset : sourceArea.top + (y - destination.top) * sourceHeight / destinationHeight;
            if (sourceY < 0 || sourceY >= source.height) {
                continue;
            }
            const std::uint8_t* sourceRow =
                sourceMemory + static_cast<std::size_t>(sourceY) * static_cast<std::size_t>(source.pitch);
            std::uint8_t* row = RowAt(static_cast<std::int32_t>(y));
            if (sameWidth) {
                CopyRun(row + static_cast<std::size_t>(firstColumn) * bytesPerPixel,
                        sourceRow + static_cast<std::size_t>(firstColumn + columnOffset) * bytesPerPixel, runPixels, low,
                        high);
            } else {
                CopyStretchedRow(row + static_cast<std::size_t>(area.left) * bytesPerPixel, sourceRow, area, low, high);
            }
        }
    }
    return result::ok;
}

}  // namespace platform::common
