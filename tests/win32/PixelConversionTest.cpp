#include "platform/win32/PixelConversion.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

using platform::win32::Rgb565ToXrgb8888;

TEST(PixelConversion, WidensEachChannelToItsFullRange) {
    struct Case {
        std::uint16_t rgb565;
        std::uint32_t xrgb8888;
    };
    const Case cases[] = {
        {0x0000, 0x00000000u},  // black stays 0, the transparent colour
        {0xFFFF, 0x00FFFFFFu},  // white reaches 255 in every channel
        {0xF800, 0x00FF0000u},  // pure red
        {0x07E0, 0x0000FF00u},  // pure green
        {0x001F, 0x000000FFu},  // pure blue
        {0x0841, 0x00080808u},  // red 1, green 2, blue 1: a dark grey stays grey
        {0x0020, 0x00000400u},  // the lowest step of green
        {0x8410, 0x00848284u},  // mid grey: high bits repeated into the low ones
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rgb565);
        EXPECT_EQ(Rgb565ToXrgb8888(c.rgb565), c.xrgb8888);
    }
}

TEST(PixelConversion, ConvertsARowNoFurtherThanTheShorterSide) {
    const std::array<std::uint16_t, 3> source = {0xF800, 0x07E0, 0x001F};
    std::array<std::uint32_t, 4> wide = {1, 1, 1, 1};
    platform::win32::ConvertRow(source, wide);
    EXPECT_EQ(wide, (std::array<std::uint32_t, 4>{0x00FF0000u, 0x0000FF00u, 0x000000FFu, 1}));

    std::array<std::uint32_t, 2> narrow = {7, 7};
    platform::win32::ConvertRow(source, narrow);
    EXPECT_EQ(narrow, (std::array<std::uint32_t, 2>{0x00FF0000u, 0x0000FF00u}));
}

}  // namespace
