/*
 * Decodes a BMP file held in memory into a Picture of 0xRRGGBB pixels, and scales a Picture by
 * nearest pixel. DecodeBmp runs three steps in order. ReadHeaders fills a Layout and checks size,
 * depth and compression. CheckExtents places the palette and every padded row and checks that they
 * lie inside the file. Only then does DecodePixels read pixels, so its loop needs no check but the
 * palette index. Each failure goes through Refuse, and DecodeBmp then returns no picture.
 */
#include "platform/common/BmpDecoder.h"

#include <cstddef>

namespace platform::common {
namespace {

constexpr std::size_t fileHeaderSize = 14;
constexpr std::uint32_t coreHeaderSize = 12;
constexpr std::uint32_t minInfoHeaderSize = 40;
constexpr std::uint32_t compressionRgb = 0;

// Little-endian. The caller keeps offset + 1 inside the span, whose indexing does not check.
std::uint32_t ReadU16Le(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(bytes[offset]) | (static_cast<std::uint32_t>(bytes[offset + 1]) << 8);
}

std::uint32_t ReadU32Le(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return ReadU16Le(bytes, offset) | (ReadU16Le(bytes, offset + 2) << 16);
}

// Reads the bits as two's complement, so bytes FF FF FF FF give -1; a negative height marks a
// top-down picture.
std::int32_t ReadS32Le(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::int32_t>(ReadU32Le(bytes, offset));
}

// Everything the header says, checked against the file before any pixel is read.
struct Layout {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool topDown = false;
    int bitsPerPixel = 0;
    std::size_t paletteOffset = 0;
    std::size_t paletteCount = 0;
    // Palettes after the larger header hold blue, green, red and a spare byte; ReadHeaders sets 3
    // for the 12-byte header.
    std::size_t paletteEntrySize = 4;
    std::size_t dataOffset = 0;
    std::size_t stride = 0;  // bytes per row, padded to 4
};

// Stores `text` only when a place was given, and returns false so callers can return its result
// directly.
bool Refuse(std::string* reason, const char* text) {
    if (reason != nullptr) {
        *reason = text;
    }
    return false;
}

bool ReadHeaders(std::span<const std::uint8_t> file, Layout& layout, std::string* reason) {
    // The 14-byte file header and the 4-byte info size must both be present before the size is
    // read.
    if (file.size() < fileHeaderSize + 4 || file[0] != 'B' || file[1] != 'M') {
        return Refuse(reason, "not a BMP file");
    }
    const std::uint32_t infoSize = ReadU32Le(file, fileHeaderSize);
    // 12 is the short header; any other size must be at least 40. Larger sizes pass, and their
    // extra fields are skipped because the palette starts after infoSize.
    if (infoSize != coreHeaderSize && infoSize < minInfoHeaderSize) {
        return Refuse(reason, "unknown header size");
    }
    // The file is at least 18 bytes here, so the subtraction cannot wrap.
    if (infoSize > file.size() - fileHeaderSize) {
        return Refuse(reason, "header beyond the end of the file");
    }
    // Kept in 64 bits so that negating the lowest 32-bit value does not overflow.
    std::int64_t height = 0;
    std::uint32_t compression = compressionRgb;
    std::uint32_t colorsUsed = 0;
    if (infoSize == coreHeaderSize) {
        layout.width = static_cast<std::int32_t>(ReadU16Le(file, fileHeaderSize + 4));
        height = ReadU16Le(file, fileHeaderSize + 6);
        layout.bitsPerPixel = static_cast<int>(ReadU16Le(file, fileHeaderSize + 10));
        layout.paletteEntrySize = 3;
    } else {
        layout.width = ReadS32Le(file, fileHeaderSize + 4);
        height = ReadS32Le(file, fileHeaderSize + 8);
        layout.bitsPerPixel = static_cast<int>(ReadU16Le(file, fileHeaderSize + 14));
        compression = ReadU32Le(file, fileHeaderSize + 16);
        colorsUsed = ReadU32Le(file, fileHeaderSize + 32);
    }
    layout.topDown = height < 0;
    if (height < 0) {
        height = -height;
    }
    // Each side is checked first. A picture of 16384 x 16384 still fails the pixel count below,
    // while 16384 x 512 (exactly 8,388,608) passes.
    if (layout.width <= 0 || height <= 0 || layout.width > maxPictureSide || height > maxPictureSide) {
        return Refuse(reason, "width or height 0 or above 16384");
    }
    if (static_cast<std::int64_t>(layout.width) * height > maxPicturePixels) {
        return Refuse(reason, "more than 8,388,608 pixels");
    }
    layout.height = static_cast<std::int32_t>(height);
    if (compression != compressionRgb) {
        return Refuse(reason, "compressed pictures are not supported");
    }
    if (layout.bitsPerPixel != 8 && layout.bitsPerPixel != 24 && layout.bitsPerPixel != 32) {
        return Refuse(reason, "only 8, 24 and 32 bits per pixel are supported");
    }
    // The palette follows the info header directly. For 24 and 32 bits paletteCount stays 0, so
    // the palette check that follows covers nothing.
    layout.paletteOffset = fileHeaderSize + infoSize;
    if (layout.bitsPerPixel == 8) {
        // A count of 0 in the header means the full 256 entries.
        layout.paletteCount = colorsUsed == 0 ? 256 : colorsUsed;
        if (colorsUsed > 256) {
            return Refuse(reason, "palette larger than 256 colours");
        }
    }
    return true;
}

bool CheckExtents(std::span<const std::uint8_t> file, Layout& layout, std::string* reason) {
    const std::uint64_t paletteEnd =
        static_cast<std::uint64_t>(layout.paletteOffset) + layout.paletteCount * layout.paletteEntrySize;
    if (paletteEnd > file.size()) {
        return Refuse(reason, "palette beyond the end of the file");
    }
    // Bytes 10 to 13 of the file header; the file holds at least 18 bytes, so they are present.
    layout.dataOffset = ReadU32Le(file, 10);
    // Row bytes are at most 16384 x 4, so the 64-bit products below cannot overflow.
    layout.stride = (static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(layout.bitsPerPixel) + 31) / 32 * 4;
    const std::uint64_t dataEnd = static_cast<std::uint64_t>(layout.dataOffset) +
                                  static_cast<std::uint64_t>(layout.stride) * static_cast<std::uint64_t>(layout.height);
    if (layout.dataOffset < fileHeaderSize || dataEnd > file.size()) {
        return Refuse(reason, "pixel data beyond the end of the file");
    }
    return true;
}

// The caller has checked index < paletteCount, so the entry lies inside the range CheckExtents
// checked.
std::uint32_t PaletteColor(std::span<const std::uint8_t> file, const Layout& layout, std::size_t index) {
    const std::size_t at = layout.paletteOffset + index * layout.paletteEntrySize;
    // Stored blue, green, red.
    return (static_cast<std::uint32_t>(file[at + 2]) << 16) | (static_cast<std::uint32_t>(file[at + 1]) << 8) |
           file[at];
}

bool DecodePixels(std::span<const std::uint8_t> file, const Layout& layout, Picture& picture, std::string* reason) {
    const auto width = static_cast<std::size_t>(layout.width);
    const auto height = static_cast<std::size_t>(layout.height);
    picture.width = layout.width;
    picture.height = layout.height;
    // If a bad index stops the loop, DecodeBmp drops the partly filled picture.
    picture.pixels.assign(width * height, 0);
    const std::size_t bytesPerPixel = static_cast<std::size_t>(layout.bitsPerPixel) / 8;
    for (std::size_t row = 0; row < height; ++row) {
        // Bottom-up files store the last row first, so picture row 0 reads file row height - 1.
        const std::size_t fileRow = layout.topDown ? row : height - 1 - row;
        const std::size_t rowStart = layout.dataOffset + fileRow * layout.stride;
        std::uint32_t* out = picture.pixels.data() + row * width;
        for (std::size_t x = 0; x < width; ++x) {
            const std::size_t at = rowStart + x * bytesPerPixel;
            if (layout.bitsPerPixel == 8) {
                const std::size_t index = file[at];
                if (index >= layout.paletteCount) {
                    return Refuse(reason, "pixel index beyond the palette");
                }
                out[x] = PaletteColor(file, layout, index);
            } else {
                // Both 24 and 32 bits keep blue, green and red in their first three bytes; the
                // fourth byte of a 32-bit pixel is ignored.
                out[x] = (static_cast<std::uint32_t>(file[at + 2]) << 16) |
                         (static_cast<std::uint32_t>(file[at + 1]) << 8) | file[at];
            }
        }
    }
    return true;
}

}  // namespace

std::optional<Picture> DecodeBmp(std::span<const std::uint8_t> file, std::string* reason) {
    Layout layout;
    if (!ReadHeaders(file, layout, reason) || !CheckExtents(file, layout, reason)) {
        return std::nullopt;
    }
    Picture picture;
    if (!DecodePixels(file, layout, picture, reason)) {
        return std::nullopt;
    }
    return picture;
}

Picture ScalePicture(const Picture& picture, std::int32_t width, std::int32_t height) {
    Picture scaled;
    // Any refused size returns the default Picture: 0 x 0 with no pixels.
    if (width <= 0 || height <= 0 || picture.width <= 0 || picture.height <= 0 ||
        static_cast<std::int64_t>(width) * height > maxPicturePixels) {
        return scaled;
    }
    scaled.width = width;
    scaled.height = height;
    scaled.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::int32_t y = 0; y < height; ++y) {
        // Division rounds down, so the source row stays below picture.height. Scaling 3 rows to 6
        // maps y = 0 to 5 onto rows 0, 0, 1, 1, 2, 2.
        const std::int64_t sourceY = static_cast<std::int64_t>(y) * picture.height / height;
        for (std::int32_t x = 0; x < width; ++x) {
            const std::int64_t sourceX = static_cast<std::int64_t>(x) * picture.width / width;
            scaled.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
                picture.pixels[static_cast<std::size_t>(sourceY * picture.width + sourceX)];
        }
    }
    return scaled;
}

}  // namespace platform::common
