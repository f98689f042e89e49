// quillon-icon-png: the show's icon (an uncompressed BMP) scaled to one size as a PNG, for the
// desktop's icon theme. Pure black is transparent, as everywhere in the show. Each output pixel
// averages the part of the picture it covers, so whole multiples of the size come out as sharp
// blocks and other sizes blend at the block edges.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/common/BmpDecoder.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace {

constexpr const char* usage =
    "usage: quillon-icon-png INPUT.bmp SIZE OUTPUT.png\n"
    "Writes INPUT scaled to SIZE x SIZE pixels (1 to 1024) as an RGBA PNG, pure black transparent.\n";
constexpr int largestSize = 1024;

// The part of source pixel `index` (0 to sourceSize - 1) covered by output pixel `at` of `size`,
// in units of 1 / size of a source pixel.
long Overlap(int index, int at, int sourceSize, int size) {
    const long begin = static_cast<long>(at) * sourceSize;  // in 1 / size source pixels
    const long end = begin + sourceSize;
    const long pixelBegin = static_cast<long>(index) * size;
    const long pixelEnd = pixelBegin + size;
    const long overlap = std::min(end, pixelEnd) - std::max(begin, pixelBegin);
    return overlap > 0 ? overlap : 0;
}

std::vector<std::uint8_t> Scaled(const platform::common::Picture& picture, int size) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            long sums[3] = {0, 0, 0};  // colours times their weight and opacity
            long opaque = 0;           // weight of the opaque pixels
            long weights = 0;
            for (int sy = y * picture.height / size; sy < picture.height && sy * size < (y + 1) * picture.height; ++sy) {
                const long wy = Overlap(sy, y, picture.height, size);
                for (int sx = x * picture.width / size; sx < picture.width && sx * size < (x + 1) * picture.width;
                     ++sx) {
                    const long weight = wy * Overlap(sx, x, picture.width, size);
                    const std::uint32_t pixel =
                        picture.pixels[static_cast<std::size_t>(sy) * static_cast<std::size_t>(picture.width) +
                                       static_cast<std::size_t>(sx)];
                    weights += weight;
                    if (pixel == 0) {
                        continue;
                    }
                    opaque += weight;
                    sums[0] += weight * static_cast<long>((pixel >> 16) & 0xFFu);
                    sums[1] += weight * static_cast<long>((pixel >> 8) & 0xFFu);
                    sums[2] += weight * static_cast<long>(pixel & 0xFFu);
                }
            }
            std::uint8_t* out = &rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(size) +
                                       static_cast<std::size_t>(x)) * 4];
            for (int c = 0; c < 3; ++c) {
                out[c] = static_cast<std::uint8_t>(opaque > 0 ? (sums[c] + opaque / 2) / opaque : 0);
            }
            out[3] = static_cast<std::uint8_t>(weights > 0 ? (255 * opaque + weights / 2) / weights : 0);
        }
    }
    return rgba;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc != 4) {
        std::fputs(usage, stderr);
        return 2;
    }
    const int size = std::atoi(argv[2]);
    if (size < 1 || size > largestSize) {
        std::fprintf(stderr, "quillon-icon-png: size %s is not 1 to %d\n", argv[2], largestSize);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string reason;
    const auto picture = platform::common::DecodeBmp(bytes, &reason);
    if (!in.good() && !in.eof()) {
        reason = "cannot be read";
    }
    if (!picture) {
        std::fprintf(stderr, "%s: %s\n", argv[1], reason.empty() ? "cannot be read" : reason.c_str());
        return 1;
    }
    const std::vector<std::uint8_t> rgba = Scaled(*picture, size);
    if (stbi_write_png(argv[3], size, size, 4, rgba.data(), size * 4) == 0) {
        std::fprintf(stderr, "%s: cannot be written\n", argv[3]);
        return 1;
    }
    return 0;
}
