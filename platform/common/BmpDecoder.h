// platform/common/BmpDecoder.h: reads uncompressed BMP files, refusing any the bytes do not fully back.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform::common {

// Larger pictures are refused, in either direction.
constexpr std::int32_t maxPictureSide = 16384;

struct Picture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> pixels;  // 0xRRGGBB, rows top to bottom, width x height
};

// Accepts 8-bit palette, 24-bit and 32-bit BI_RGB pictures, bottom-up or top-down (negative
// height). Everything is checked before a pixel is read: sizes, depth, compression, palette
// count, that the headers, palette and every padded row lie inside the file, and every pixel's
// palette index. `reason`, when given, receives why a file was refused.
[[nodiscard]] std::optional<Picture> DecodeBmp(std::span<const std::uint8_t> file, std::string* reason = nullptr);

// Nearest-pixel scaling to width x height (both 1 to maxPictureSide).
[[nodiscard]] Picture ScalePicture(const Picture& picture, std::int32_t width, std::int32_t height);

}  // namespace platform::common
