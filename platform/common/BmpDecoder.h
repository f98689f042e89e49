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
// Larger pictures are refused, whether decoded or asked for by scaling: at 4 bytes a pixel, no
// picture takes more than 32 MB (the show's largest, the logo, has 78,080 pixels).
constexpr std::int64_t maxPicturePixels = std::int64_t{1} << 23;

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

// Nearest-pixel scaling to width x height (both 1 to maxPictureSide, at most maxPicturePixels in
// all); an empty picture for any other size.
[[nodiscard]] Picture ScalePicture(const Picture& picture, std::int32_t width, std::int32_t height);

}  // namespace platform::common
