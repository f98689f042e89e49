#include "tests/support/BmpWriter.h"

#include <algorithm>
#include <cstddef>

namespace {

constexpr std::size_t fileHeaderBytes = 14;
constexpr std::size_t infoHeaderBytes = 40;

void PutU16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}

std::size_t RowStride(int width, int bitsPerPixel) {
    return (static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(bitsPerPixel) + 31) / 32 * 4;
}

// File header and BITMAPINFOHEADER; the pixel rows follow `paletteCount` four-byte palette entries.
std::vector<std::uint8_t> Headers(int width, int height, int bitsPerPixel, std::size_t paletteCount) {
    const std::size_t dataOffset = fileHeaderBytes + infoHeaderBytes + 4 * paletteCount;
    const std::size_t imageBytes = RowStride(width, bitsPerPixel) * static_cast<std::size_t>(std::max(height, 0));
    std::vector<std::uint8_t> out;
    out.reserve(dataOffset + imageBytes);
    out.push_back('B');
    out.push_back('M');
    PutU32(out, static_cast<std::uint32_t>(dataOffset + imageBytes));
    PutU32(out, 0);
    PutU32(out, static_cast<std::uint32_t>(dataOffset));
    PutU32(out, static_cast<std::uint32_t>(infoHeaderBytes));
    PutU32(out, static_cast<std::uint32_t>(width));
    PutU32(out, static_cast<std::uint32_t>(height));  // positive: rows stored bottom-up
    PutU16(out, 1);
    PutU16(out, static_cast<std::uint32_t>(bitsPerPixel));
    PutU32(out, 0);  // BI_RGB
    PutU32(out, static_cast<std::uint32_t>(imageBytes));
    PutU32(out, 2835);  // 72 dots per inch
    PutU32(out, 2835);
    PutU32(out, static_cast<std::uint32_t>(paletteCount));
    PutU32(out, 0);
    return out;
}

void PutColorBgr(std::vector<std::uint8_t>& out, std::uint32_t rgb) {
    out.push_back(static_cast<std::uint8_t>(rgb & 0xFF));
    out.push_back(static_cast<std::uint8_t>((rgb >> 8) & 0xFF));
    out.push_back(static_cast<std::uint8_t>((rgb >> 16) & 0xFF));
}

}  // namespace

std::vector<std::uint8_t> MakeBmp8(int width, int height, std::span<const std::uint32_t> palette,
                                   std::span<const std::uint8_t> indices) {
    const std::size_t paletteCount = std::min<std::size_t>(palette.size(), 256);
    std::vector<std::uint8_t> out = Headers(width, height, 8, paletteCount);
    for (std::size_t i = 0; i < paletteCount; ++i) {
        PutColorBgr(out, palette[i]);
        out.push_back(0);
    }
    const std::size_t stride = RowStride(width, 8);
    for (int row = height - 1; row >= 0; --row) {
        const std::size_t rowStart = out.size();
        for (int x = 0; x < width; ++x) {
            const std::size_t at = static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
                                   static_cast<std::size_t>(x);
            out.push_back(at < indices.size() ? indices[at] : std::uint8_t{0});
        }
        out.resize(rowStart + stride, 0);
    }
    return out;
}

std::vector<std::uint8_t> MakeBmp24(int width, int height, std::span<const std::uint32_t> colors) {
    std::vector<std::uint8_t> out = Headers(width, height, 24, 0);
    const std::size_t stride = RowStride(width, 24);
    for (int row = height - 1; row >= 0; --row) {
        const std::size_t rowStart = out.size();
        for (int x = 0; x < width; ++x) {
            const std::size_t at = static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
                                   static_cast<std::size_t>(x);
            PutColorBgr(out, at < colors.size() ? colors[at] : 0u);
        }
        out.resize(rowStart + stride, 0);
    }
    return out;
}

void PatchU32(std::vector<std::uint8_t>& file, std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4 && offset + i < file.size(); ++i) {
        file[offset + i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
    }
}

void PatchU16(std::vector<std::uint8_t>& file, std::size_t offset, std::uint16_t value) {
    for (std::size_t i = 0; i < 2 && offset + i < file.size(); ++i) {
        file[offset + i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
    }
}
