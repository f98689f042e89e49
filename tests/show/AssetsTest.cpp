// The pictures, text and icon the program carries, read straight from the embedded table.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "display/OffscreenSurface.h"
#include "platform/memory/MemoryPlatform.h"
#include "quillon_resources.h"
#include "show/SineScroller.h"
#include "tests/show/ShowRig.h"

namespace {

// Scans the embedded table in order and returns the first entry with no name, the given number and
// the given type, as a span over the table's own bytes; no match gives nullopt.
std::optional<std::span<const std::uint8_t>> FindEntry(int number, std::string_view type) {
    for (const platform::ResourceEntry& entry : quillon_resources_table()) {
        if (entry.name == nullptr && entry.number == number && type == entry.type) {
            return std::span<const std::uint8_t>(entry.data, entry.size);
        }
    }
    return std::nullopt;
}

// Little-endian, the byte at `at` lowest: 0x36 0x00 0x00 0x00 gives 54. The caller must keep at +
// 3 inside the span, since span indexing does no bounds check.
std::uint32_t ReadU32Le(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::uint16_t ReadU16Le(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// The header fields of a bitmap file that the loader relies on.
struct BitmapHeader {
    std::int32_t width = 0;
    std::int32_t height = 0;  // positive: rows stored bottom up
    int bitsPerPixel = 0;
    std::uint32_t compression = 0;
    std::uint32_t pixelOffset = 0;
};

// 54 bytes are the 14-byte file header plus the 40-byte info header, so the size check covers
// every read, the furthest ending at byte 34. Only a short file or a missing BM signature is
// refused.
std::optional<BitmapHeader> ReadBitmapHeader(std::span<const std::uint8_t> file) {
    if (file.size() < 54 || file[0] != 'B' || file[1] != 'M') {
        return std::nullopt;
    }
    BitmapHeader header;
    header.pixelOffset = ReadU32Le(file, 10);
    header.width = static_cast<std::int32_t>(ReadU32Le(file, 18));
    header.height = static_cast<std::int32_t>(ReadU32Le(file, 22));
    header.bitsPerPixel = ReadU16Le(file, 28);
    header.compression = ReadU32Le(file, 30);
    return header;
}

// Palette index of an 8-bit bottom-up bitmap at (x, y), y counted from the top.
std::uint8_t IndexAt(std::span<const std::uint8_t> file, const BitmapHeader& header, int x, int y) {
    // Rows are padded to a multiple of 4 bytes: width 130 gives (133 / 4) * 4 = 132, while width
    // 204 stays 204.
    const auto stride = static_cast<std::size_t>((header.width + 3) / 4 * 4);
    // Flips y because rows are stored bottom up: with height 200, y = 0 reads stored row 199.
    const auto row = static_cast<std::size_t>(header.height - 1 - y);
    return file[header.pixelOffset + row * stride + static_cast<std::size_t>(x)];
}

TEST(ShippedAssets, PicturesHaveTheSizesTheShowCreatesTheirSurfacesWith) {
    struct Case { int number; std::int32_t width; std::int32_t height; };
    const Case cases[] = {{101, 640, 122}, {102, 320, 200}, {103, 204, 20},
                          {104, 130, 20},  {105, 190, 20},  {106, 306, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        const auto file = FindEntry(c.number, platform::resourceType::bitmap);
        ASSERT_TRUE(file.has_value());
        const auto header = ReadBitmapHeader(*file);
        ASSERT_TRUE(header.has_value());
        EXPECT_EQ(header->width, c.width);
        EXPECT_EQ(header->height, c.height);
        EXPECT_EQ(header->bitsPerPixel, 8);
        EXPECT_EQ(header->compression, 0u);
        // The padded pixel array must fit in the file: a 130 x 20 picture needs 132 * 20 = 2640
        // bytes from pixelOffset on.
        const auto stride = static_cast<std::size_t>((c.width + 3) / 4 * 4);
        EXPECT_GE(file->size(), header->pixelOffset + stride * static_cast<std::size_t>(c.height));
    }
}

TEST(ShippedAssets, ScrollTextHasTwentyThreePrintableCharacters) {
    const auto bytes = FindEntry(1, platform::resourceType::string);
    ASSERT_TRUE(bytes.has_value());
    // Every byte of the entry becomes a character, so a trailing zero byte would count towards the
    // length of 23.
    const std::string text(bytes->begin(), bytes->end());
    ASSERT_EQ(text.size(), 23u);
    for (const char c : text) {
        SCOPED_TRACE(static_cast<int>(c));
        EXPECT_GE(c, 32);
        EXPECT_LE(c, 122);
    }
}

// The icon goes through the bitmap reader, so it must start with the same BM file header.
TEST(ShippedAssets, IconIsATrueColourThirtyTwoPixelSquare) {
    const auto file = FindEntry(107, platform::resourceType::icon);
    ASSERT_TRUE(file.has_value());
    const auto header = ReadBitmapHeader(*file);
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->width, 32);
    EXPECT_EQ(header->height, 32);
    EXPECT_EQ(header->bitsPerPixel, 24);
}

// The scroller copies 17 x 17 pixels from (1 + 19k, 1 + 19r): every printable glyph must show
// there, and nothing of a glyph may lie in the cell's last column or row, which are never copied.
TEST(ShippedAssets, FontGlyphsLieWithinThePartOfTheirCellThatIsCopied) {
    const auto file = FindEntry(102, platform::resourceType::bitmap);
    ASSERT_TRUE(file.has_value());
    const auto header = ReadBitmapHeader(*file);
    ASSERT_TRUE(header.has_value() && header->width == 320 && header->height == 200 && header->bitsPerPixel == 8);
    for (int code = 32; code <= 127; ++code) {
        SCOPED_TRACE(code);
        // Cells step by 19 pixels, an 18-pixel cell plus one grid line, 16 codes to a row: code 65
        // has index 33, column 1, row 2, so left 20 and top 39.
        const int left = 1 + (code - 32) % 16 * 19;
        const int top = 1 + (code - 32) / 16 * 19;
        int shown = 0;
        for (int y = 0; y < 17; ++y) {
            for (int x = 0; x < 17; ++x) {
                shown += IndexAt(*file, *header, left + x, top + y) != 0 ? 1 : 0;
            }
        }
        int lost = 0;
        for (int i = 0; i < 18; ++i) {
            lost += IndexAt(*file, *header, left + 17, top + i) != 0 ? 1 : 0;
            lost += IndexAt(*file, *header, left + i, top + 17) != 0 ? 1 : 0;
        }
        EXPECT_EQ(lost, 0);
        // Space must copy as nothing at all; every other code must light at least one pixel.
        if (code == 32) {
            EXPECT_EQ(shown, 0);
        } else {
            EXPECT_GT(shown, 0);
        }
    }
}

TEST(ShippedAssets, ScrollerLoadsTheShippedFontAndText) {
    // Uses the real embedded table, not the rig's test font.
    const auto memory = platform::memory::CreateMemoryPlatform(quillon_resources_table());
    std::unique_ptr<platform::VideoDevice> device;
    ASSERT_FALSE(platform::Failed(memory->Video().CreateDevice(device)));
    platform::Services& services = memory->Services();
    show::SineScroller scroller;
    ASSERT_EQ(scroller.LoadFont(*device, services.graphics, services.debug, 102, 18, 18, 16, 6, 640), 1);
    ASSERT_EQ(scroller.LoadText(services.resources), 1);
    EXPECT_EQ(scroller.TextLength(), 23);
    // 23 cells of 18 pixels less one: 23 * 18 - 1 = 413.
    EXPECT_EQ(scroller.TextWidth(), 413);
    scroller.SetWave(2.0f, 400, 44.0f, 3);

    display::OffscreenSurface screen;
    ASSERT_EQ(screen.Create(*device, 640, 480, platform::caps::videoMemory), 1);
    screen.Clear(0);
    // Half way through the run the text is on screen, riding the band between rows 356 and 459.
    for (int draw = 0; draw < 150; ++draw) {
        scroller.Draw(screen);
        screen.Clear(0);
    }
    // After 151 draws moving 3 each, the scroll position is 640 - 453 = 187, so the text begins
    // near column 188 and its 413 columns end before 640.
    scroller.Draw(screen);
    const std::optional<platform::Rect> lit = LitArea(screen);
    ASSERT_TRUE(lit.has_value());
    // Base row 400 less amplitude 44 is the top; the lowest glyph row in the wave tests is 443,
    // and 443 + 17 = 460.
    EXPECT_GE(lit->top, 356);
    EXPECT_LE(lit->bottom, 460);
    EXPECT_GT(lit->Width(), 300);
}

}  // namespace
