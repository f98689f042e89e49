/*
 * Builds uncompressed BMP files in memory for picture-loading tests. MakeHeaders sizes a
 * zero-filled buffer and writes the file and info headers. MakeBmp8 then fills in the palette and
 * index rows, and MakeBmp24 fills in colour triples. Both find each row through RowStart, which
 * reads the data offset back out of the headers just written. Callers give pixels top row first,
 * and the file stores them bottom row first. PatchU16 and PatchU32 overwrite fields afterwards, so
 * tests can break a file.
 */
#include "tests/support/BmpWriter.h"

#include <algorithm>

namespace {

constexpr std::size_t fileHeaderBytes = 14;
constexpr std::size_t infoHeaderBytes = 40;

// Little-endian, low byte first; only the low 16 bits of `value` are stored.
void PutU16(std::vector<std::uint8_t>& file, std::size_t offset, std::uint32_t value) {
    file[offset] = static_cast<std::uint8_t>(value & 0xFF);
    file[offset + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

// Two 16-bit halves, low half first: 0x12345678 becomes the bytes 78 56 34 12.
void PutU32(std::vector<std::uint8_t>& file, std::size_t offset, std::uint32_t value) {
    PutU16(file, offset, value & 0xFFFF);
    PutU16(file, offset + 2, value >> 16);
}

// Headers of a bottom-up BI_RGB picture; the palette and pixel bytes follow, zeroed.
std::vector<std::uint8_t> MakeHeaders(int width, int height, int bitsPerPixel, std::size_t paletteCount) {
    // Each row is padded to a multiple of 4 bytes. For example, width 3 at 24 bits gives (72 + 31)
    // / 32 * 4 = 12 bytes: 9 bytes of pixels and 3 of padding.
    const std::size_t stride = (static_cast<std::size_t>(width) * static_cast<std::size_t>(bitsPerPixel) + 31) / 32 * 4;
    // Palette entries take 4 bytes each and begin right after the two headers, at byte 54.
    const std::size_t dataOffset = fileHeaderBytes + infoHeaderBytes + paletteCount * 4;
    const std::size_t fileSize = dataOffset + stride * static_cast<std::size_t>(height);
    // Zero fill leaves row padding, the fourth byte of each palette entry and every unwritten
    // header field at 0, including compression.
    std::vector<std::uint8_t> file(fileSize, 0);
    file[0] = 'B';
    file[1] = 'M';
    PutU32(file, bmpField::fileSize, static_cast<std::uint32_t>(fileSize));
    PutU32(file, bmpField::dataOffset, static_cast<std::uint32_t>(dataOffset));
    PutU32(file, bmpField::infoSize, infoHeaderBytes);
    PutU32(file, bmpField::width, static_cast<std::uint32_t>(width));
    PutU32(file, bmpField::height, static_cast<std::uint32_t>(height));
    // The plane count, which is always 1 here.
    PutU16(file, 26, 1);  // planes
    PutU16(file, bmpField::bitsPerPixel, static_cast<std::uint32_t>(bitsPerPixel));
    // Image data size in bytes: stride times height.
    PutU32(file, 34, static_cast<std::uint32_t>(stride * static_cast<std::size_t>(height)));
    PutU32(file, bmpField::colorsUsed, static_cast<std::uint32_t>(paletteCount));
    return file;
}

std::size_t RowStart(const std::vector<std::uint8_t>& file, int height, int bitsPerPixel, int width, int row) {
    const std::size_t stride = (static_cast<std::size_t>(width) * static_cast<std::size_t>(bitsPerPixel) + 31) / 32 * 4;
    // Only the low two bytes of the offset are read. That is enough here, because with at most 256
    // palette entries the offset is at most 54 + 1024.
    const std::size_t dataOffset = file[bmpField::dataOffset] | (static_cast<std::size_t>(file[bmpField::dataOffset + 1]) << 8);
    // Bottom-up order puts row 0 last. For a height of 122, row 0 starts 121 strides past the data
    // offset.
    return dataOffset + static_cast<std::size_t>(height - 1 - row) * stride;
}

}  // namespace

std::vector<std::uint8_t> MakeBmp8(int width, int height, std::span<const std::uint32_t> palette,
                                   std::span<const std::uint8_t> indices) {
    // Palette entries past 256 are dropped, and colorsUsed records the kept count.
    const std::size_t count = std::min<std::size_t>(palette.size(), 256);
    std::vector<std::uint8_t> file = MakeHeaders(width, height, 8, count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = bmpField::palette + i * 4;
        // 0xRRGGBB is stored as blue, green, red.
        file[at] = static_cast<std::uint8_t>(palette[i] & 0xFF);
        file[at + 1] = static_cast<std::uint8_t>((palette[i] >> 8) & 0xFF);
        file[at + 2] = static_cast<std::uint8_t>((palette[i] >> 16) & 0xFF);
    }
    for (int row = 0; row < height; ++row) {
        const std::size_t start = RowStart(file, height, 8, width, row);
        for (int x = 0; x < width; ++x) {
            const std::size_t index = static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
            // Pixels beyond the end of `indices` get index 0.
            file[start + static_cast<std::size_t>(x)] = index < indices.size() ? indices[index] : 0;
        }
    }
    return file;
}

std::vector<std::uint8_t> MakeBmp24(int width, int height, std::span<const std::uint32_t> colors) {
    std::vector<std::uint8_t> file = MakeHeaders(width, height, 24, 0);
    for (int row = 0; row < height; ++row) {
        const std::size_t start = RowStart(file, height, 24, width, row);
        for (int x = 0; x < width; ++x) {
            const std::size_t index = static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
            // Pixels beyond the end of `colors` are black.
            const std::uint32_t color = index < colors.size() ? colors[index] : 0;
            const std::size_t at = start + static_cast<std::size_t>(x) * 3;
            file[at] = static_cast<std::uint8_t>(color & 0xFF);
            file[at + 1] = static_cast<std::uint8_t>((color >> 8) & 0xFF);
            file[at + 2] = static_cast<std::uint8_t>((color >> 16) & 0xFF);
        }
    }
    return file;
}

void PatchU32(std::vector<std::uint8_t>& file, std::size_t offset, std::uint32_t value) {
    // A write that would run past the end of the file is skipped silently, so patching a truncated
    // file cannot overrun it.
    if (offset + 4 <= file.size()) {
        PutU32(file, offset, value);
    }
}

void PatchU16(std::vector<std::uint8_t>& file, std::size_t offset, std::uint16_t value) {
    if (offset + 2 <= file.size()) {
        PutU16(file, offset, value);
    }
}
