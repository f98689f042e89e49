// Inputs the picture fuzz target found: no picture, decoded or scaled, may take more than
// maxPicturePixels, so no bitmap asks for more than 32 MB.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Graphics.h"
#include "platform/common/BmpDecoder.h"
#include "platform/memory/MemoryPlatform.h"
#include "tests/support/BmpWriter.h"

namespace {

using platform::common::maxPicturePixels;

std::vector<std::uint8_t> ReadFixture(const std::string& name) {
    std::ifstream file(std::string(DEMO_TEST_DATA_DIR) + "/fuzz/picture/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(PictureFuzzRegression, RefusesAScaledLoadOfMorePixelsThanTheLimit) {
    // Found by the fuzzer: a 16 KB picture one pixel wide and 4000 high, asked for at width 4000
    // and its own height, was scaled into 16 million pixels (64 MB) at once.
    const std::vector<std::uint8_t> tall = ReadFixture("one-by-4000-scaled-to-4000-wide.bmp");
    ASSERT_FALSE(tall.empty());
    struct Case {
        std::int32_t width;
        std::int32_t height;
        bool loads;
        std::int32_t loadedWidth;
        std::int32_t loadedHeight;
    };
    const Case cases[] = {
        {4000, 0, false, 0, 0},      // the reproducer: 16,000,000 pixels
        {2098, 0, false, 0, 0},      // 8,392,000 pixels
        {2097, 0, true, 2097, 4000}, // 8,388,000 pixels
        {0, 0, true, 1, 4000},
        {2048, 4096, true, 2048, 4096},
        {2048, 4097, false, 0, 0},
    };
    const platform::ResourceEntry entries[] = {{nullptr, 101, "BITMAP", tall.data(), tall.size()}};
    const auto memory = platform::memory::CreateMemoryPlatform(entries);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const std::unique_ptr<platform::Bitmap> bitmap =
            memory->Services().graphics.LoadImage(101, c.width, c.height, platform::loadFlags::createDibSection);
        ASSERT_EQ(bitmap != nullptr, c.loads);
        if (bitmap) {
            EXPECT_EQ(bitmap->Width(), c.loadedWidth);
            EXPECT_EQ(bitmap->Height(), c.loadedHeight);
        }
    }
}

TEST(PictureFuzzRegression, DecodesPicturesUpToThePixelLimitAndRefusesLargerOnes) {
    struct Case { int width; int height; bool decodes; };
    const Case cases[] = {{4096, 2048, true}, {4096, 2049, false}, {16384, 512, true}, {16384, 513, false}};
    const std::uint32_t palette[] = {0x000000, 0xFFFFFF};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const std::vector<std::uint8_t> indices(static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height), 1);
        const std::vector<std::uint8_t> file = MakeBmp8(c.width, c.height, palette, indices);
        std::string reason;
        const std::optional<platform::common::Picture> picture = platform::common::DecodeBmp(file, &reason);
        EXPECT_EQ(picture.has_value(), c.decodes) << reason;
        if (!c.decodes) {
            EXPECT_EQ(reason, "more than 8,388,608 pixels");
        }
    }
    EXPECT_EQ(maxPicturePixels, 8388608);
}

}  // namespace
