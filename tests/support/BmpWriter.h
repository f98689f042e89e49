// tests/support/BmpWriter.h: small BMP files built in code, for tests of picture loading.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// An uncompressed 8-bit palette BMP, stored bottom-up as usual. `palette` holds 0xRRGGBB
// colours (at most 256); `indices` holds width x height palette indices, rows top to bottom.
std::vector<std::uint8_t> MakeBmp8(int width, int height, std::span<const std::uint32_t> palette,
                                   std::span<const std::uint8_t> indices);

// An uncompressed 24-bit BMP, bottom-up; `colors` holds width x height 0xRRGGBB pixels, rows top to bottom.
std::vector<std::uint8_t> MakeBmp24(int width, int height, std::span<const std::uint32_t> colors);

// Byte offsets of the header fields tests patch to craft broken files.
namespace bmpField {
constexpr std::size_t fileSize = 2;
constexpr std::size_t dataOffset = 10;
constexpr std::size_t infoSize = 14;
constexpr std::size_t width = 18;
constexpr std::size_t height = 22;
constexpr std::size_t bitsPerPixel = 28;
constexpr std::size_t compression = 30;
constexpr std::size_t colorsUsed = 46;
constexpr std::size_t palette = 54;
}  // namespace bmpField

// Overwrites the little-endian 32-bit field at `offset`.
void PatchU32(std::vector<std::uint8_t>& file, std::size_t offset, std::uint32_t value);
void PatchU16(std::vector<std::uint8_t>& file, std::size_t offset, std::uint16_t value);
