/*
 * Tests the platform graphics layer: loading BMP pictures from resources or files, rejecting
 * malformed BMPs, converting pixels for 16-bit and 8-bit surfaces, stretching and clipping copies,
 * and failing calls on request. PictureRig builds a memory platform whose resource table points
 * into the rig's own picture bytes, and creates a video device on it. It also offers helpers that
 * make offscreen surfaces, copy a bitmap the way display code does and read surface memory back.
 * Most tests build a fresh rig, load picture 101, copy it onto a surface and compare the raw
 * pixels with hand-computed values.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Graphics.h"
#include "platform/common/BmpDecoder.h"
#include "platform/memory/MemoryPlatform.h"
#include "tests/support/BmpWriter.h"

namespace {

using platform::Rect;
namespace result = platform::result;

// Colours are 0xRRGGBB; the last one has every channel small enough that the 16-bit conversion
// drops it to black.
const std::uint32_t testPalette[] = {0x000000, 0xFFFFFF, 0x123456, 0x070307};

// A 4 x 2 picture using all four palette colours: black, white, 0x123456, near-black.
std::vector<std::uint8_t> TestPicture() {
    // The expected pixels in later tests show the first four indices as the top row, so the two
    // rows read 0 1 2 3 and 3 2 1 0 from the top.
    const std::uint8_t indices[] = {0, 1, 2, 3, 3, 2, 1, 0};
    return MakeBmp8(4, 2, testPalette, indices);
}

// A memory platform whose resources hold `bitmaps` as BITMAP 101, 102, ... and one named "LOGO".
class PictureRig {
public:
    // Table entries hold raw pointers into the elements of bitmaps, so bitmaps is filled before
    // the table and never resized afterwards.
    explicit PictureRig(std::vector<std::vector<std::uint8_t>> pictures) : bitmaps(std::move(pictures)) {
        for (std::size_t i = 0; i < bitmaps.size(); ++i) {
            // A null name makes the entry reachable only by its number, 101 for the first picture,
            // 102 for the second and so on.
            table.push_back({nullptr, 101 + static_cast<int>(i), "BITMAP", bitmaps[i].data(), bitmaps[i].size()});
        }
        if (!bitmaps.empty()) {
            // The type is spelled in lower case while the numbered entries use upper case, yet the
            // LOGO lookups succeed, so resource type matching does not depend on case.
            table.push_back({"LOGO", 0, "bitmap", bitmaps[0].data(), bitmaps[0].size()});
        }
        platform = platform::memory::CreateMemoryPlatform(table);
        // A failure here is recorded but construction goes on, leaving device null for the tests
        // that use it.
        EXPECT_EQ(platform->Services().video.CreateDevice(device), result::ok);
    }

    platform::Graphics& Graphics() { return platform->Services().graphics; }

    // Creates a plain offscreen surface of the given size; it takes the current display mode's
    // depth, 16 bits unless a test switches modes first.
    std::unique_ptr<platform::VideoSurface> Surface(std::int32_t width, std::int32_t height) {
        platform::SurfaceDescription description{platform::descriptionFlags::caps | platform::descriptionFlags::width |
                                                     platform::descriptionFlags::height,
                                                 platform::caps::offscreenPlain, width, height, 0};
        std::unique_ptr<platform::VideoSurface> surface;
        EXPECT_EQ(device->CreateSurface(description, surface), result::ok);
        return surface;
    }

    // The picture copy as display code does it: memory context, surface context, stretch.
    bool Copy(const platform::Bitmap& bitmap, platform::VideoSurface& surface, const Rect& to, const Rect& from) {
        // The surface context is released even when StretchBlt fails, and the copy's result is
        // returned only after that release.
        auto memory = Graphics().CreateCompatibleDC();
        EXPECT_NE(memory, nullptr);
        EXPECT_TRUE(Graphics().SelectObject(*memory, bitmap));
        platform::DeviceContext* context = nullptr;
        EXPECT_EQ(surface.GetDC(context), result::ok);
        const bool copied = Graphics().StretchBlt(*context, to, *memory, from);
        EXPECT_EQ(surface.ReleaseDC(context), result::ok);
        return copied;
    }

    // Reads every row as 16-bit pixels, so it suits only 16-bit surfaces; pitch is in bytes and
    // may exceed width times 2, so each row is copied separately.
    std::vector<std::vector<std::uint16_t>> Pixels(platform::VideoSurface& surface) {
        platform::SurfaceDescription description;
        EXPECT_EQ(surface.GetSurfaceDescription(description), result::ok);
        platform::LockedArea area;
        EXPECT_EQ(surface.Lock(area), result::ok);
        std::vector<std::vector<std::uint16_t>> rows(static_cast<std::size_t>(description.height),
                                                     std::vector<std::uint16_t>(static_cast<std::size_t>(description.width)));
        for (std::size_t y = 0; y < rows.size(); ++y) {
            std::memcpy(rows[y].data(), area.pixels + static_cast<std::ptrdiff_t>(y) * area.pitch, rows[y].size() * 2);
        }
        EXPECT_EQ(surface.Unlock(), result::ok);
        return rows;
    }

    // Owns the picture bytes that table and the memory platform point into.
    std::vector<std::vector<std::uint8_t>> bitmaps;
    std::vector<platform::ResourceEntry> table;
    // Declared after table and before device, so on destruction the device goes first, then the
    // platform, and only then the table and bytes it reads.
    std::unique_ptr<platform::memory::MemoryPlatform> platform;
    std::unique_ptr<platform::VideoDevice> device;
};

// Lookups by number and by name both work, and names match in any case.
TEST(Graphics, LoadsBitmapResourcesByNumberAndByNameInAnyCase) {
    PictureRig rig({TestPicture()});
    struct Case {
        const char* label;
        platform::PictureName name;
        bool found;
    };
    const Case cases[] = {
        {"number", 101, true},       {"name", std::string("LOGO"), true}, {"lower-case name", std::string("logo"), true},
        {"missing number", 107, false}, {"missing name", std::string("NOPE"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A width and height of 0 keep the picture's own 4 x 2 size.
        const auto bitmap = rig.Graphics().LoadImage(c.name, 0, 0, platform::loadFlags::createDibSection);
        // ASSERT inside the loop ends the whole test at the first case that disagrees.
        ASSERT_EQ(bitmap != nullptr, c.found);
        if (bitmap) {
            EXPECT_EQ(bitmap->Width(), 4);
            EXPECT_EQ(bitmap->Height(), 2);
        }
    }
}

// A text name means a file only with loadFromFile; without the flag it is looked up among the
// rig's resources, of which there are none.
TEST(Graphics, ReadsATextNameAsAFilePathOnlyWhenAskedAndNeverANumber) {
    PictureRig rig({});
    const std::string path = testing::TempDir() + "graphics-test-picture.bmp";
    const std::vector<std::uint8_t> bytes = TestPicture();
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before LoadImage reads it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    const std::uint32_t fromFile = platform::loadFlags::createDibSection | platform::loadFlags::loadFromFile;
    EXPECT_EQ(rig.Graphics().LoadImage(path, 0, 0, platform::loadFlags::createDibSection), nullptr);
    const auto bitmap = rig.Graphics().LoadImage(path, 0, 0, fromFile);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->Width(), 4);
    // With loadFromFile a number is not taken as a path and yields no bitmap.
    EXPECT_EQ(rig.Graphics().LoadImage(101, 0, 0, fromFile), nullptr);
    EXPECT_EQ(rig.Graphics().LoadImage(path + ".missing", 0, 0, fromFile), nullptr);
    std::remove(path.c_str());
}

// Each case starts from a picture that decodes, breaks one thing and expects DecodeBmp to refuse
// it with a non-empty reason and LoadImage to refuse it as resource 101.
TEST(Graphics, RefusesCraftedPicturesBeforeDecodingThem) {
    struct Case {
        const char* name;
        void (*craft)(std::vector<std::uint8_t>& file);
    };
    // The lambdas capture nothing, so they convert to the plain function pointer in Case. Height
    // -16385 marks a top-down picture whose size is too large; 0xFFFFFFFC is a width of -4. The
    // offset near 2^32 checks that offset plus size cannot wrap. Limiting the palette to 3 entries
    // leaves index 3, used by the picture, outside it.
    const Case cases[] = {
        {"truncated pixel data", [](std::vector<std::uint8_t>& f) { f.resize(f.size() - 3); }},
        {"truncated header", [](std::vector<std::uint8_t>& f) { f.resize(30); }},
        {"not a BMP", [](std::vector<std::uint8_t>& f) { f[0] = 'X'; }},
        {"zero width", [](std::vector<std::uint8_t>& f) { PatchU32(f, bmpField::width, 0); }},
        {"zero height", [](std::vector<std::uint8_t>& f) { PatchU32(f, bmpField::height, 0); }},
        {"huge width", [](std::vector<std::uint8_t>& f) { PatchU32(f, bmpField::width, 16385); }},
        {"huge top-down height", [](std::vector<std::uint8_t>& f) { PatchU32(f, bmpField::height, static_cast<std::uint32_t>(-16385)); }},
        {"negative width", [](std::vector<std::uint8_t>& f) { PatchU32(f, bmpField::width, 0xFFFFFFFCu); }},
        {"run-length compressed", [](std::vector<std::uint8_t>& f) { PatchU32(f, bmpField::compression, 1); }},
        {"16 bits per pixel", [](std::vector<std::uint8_t>& f) { PatchU16(f, bmpField::bitsPerPixel, 16); }},
        {"palette count 300", [](std::vector<std::uint8_t>& f) { PatchU32(f, bmpField::colorsUsed, 300); }},
        {"palette beyond the file", [](std::vector<std::uint8_t>& f) { PatchU32(f, bmpField::colorsUsed, 200); }},
        {"index beyond the palette", [](std::vector<std::uint8_t>& f) { PatchU32(f, bmpField::colorsUsed, 3); }},
        {"data offset beyond the file", [](std::vector<std::uint8_t>& f) { PatchU32(f, bmpField::dataOffset, 100000); }},
        {"data offset near 2^32", [](std::vector<std::uint8_t>& f) { PatchU32(f, bmpField::dataOffset, 0xFFFFFFF0u); }},
        {"header size beyond the file", [](std::vector<std::uint8_t>& f) { PatchU32(f, bmpField::infoSize, 100000); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> file = TestPicture();
        // Checking the untouched file first shows each rejection comes from the change alone.
        ASSERT_TRUE(platform::common::DecodeBmp(file));
        c.craft(file);
        std::string reason;
        EXPECT_FALSE(platform::common::DecodeBmp(file, &reason));
        EXPECT_FALSE(reason.empty());
        // The same crafted bytes also go through the resource path, which must refuse them.
        PictureRig rig({file});
        EXPECT_EQ(rig.Graphics().LoadImage(101, 0, 0, platform::loadFlags::createDibSection), nullptr);
    }
}

TEST(Graphics, ConvertsToRgb565KeepingBlackZero) {
    PictureRig rig({TestPicture()});
    // Flags 0 load without a DIB section; the copy below works the same.
    const auto bitmap = rig.Graphics().LoadImage(101, 0, 0, 0);
    ASSERT_NE(bitmap, nullptr);
    auto surface = rig.Surface(4, 2);
    ASSERT_TRUE(rig.Copy(*bitmap, *surface, Rect{0, 0, 4, 2}, Rect{0, 0, 4, 2}));
    // 0x123456 -> red 0x12 >> 3, green 0x34 >> 2, blue 0x56 >> 3; near-black truncates to 0 too.
    const std::vector<std::vector<std::uint16_t>> expected{{0x0000, 0xFFFF, 0x11AA, 0x0000},
                                                           {0x0000, 0x11AA, 0xFFFF, 0x0000}};
    // The shifted channels 2, 13 and 10 pack as 2 << 11 | 13 << 5 | 10 = 0x11AA, and white fills
    // all 16 bits as 0xFFFF.
    EXPECT_EQ(rig.Pixels(*surface), expected);
}

// On an 8-bit surface each colour becomes the nearest palette index; with no palette the copy
// fails and leaves the surface untouched.
TEST(Graphics, EightBitSurfacesTakeTheNearestPaletteEntryAndNeedAPalette) {
    struct Case {
        const char* name;
        bool withPalette;
        bool copied;
        std::vector<std::uint8_t> expected;  // palette indices, rows top to bottom
    };
    const Case cases[] = {
        // Black, white, 0x123456 and near-black against black, white, a dark blue and a grey.
        {"with a palette", true, true, {0, 1, 2, 0, 0, 2, 1, 0}},
        {"without a palette", false, false, {7, 7, 7, 7, 7, 7, 7, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureRig rig({TestPicture()});
        const platform::WindowHandle window = 1;
        // Exclusive full-screen is set before switching to 640 x 480 at 8 bits, so the surface
        // made next stores one index byte per pixel.
        ASSERT_EQ(rig.device->SetCooperativeLevel(window, platform::cooperative::fullScreen |
                                                              platform::cooperative::exclusive),
                  result::ok);
        ASSERT_EQ(rig.device->SetDisplayMode(640, 480, 8, 0, 0), result::ok);
        auto surface = rig.Surface(4, 2);
        ASSERT_NE(surface, nullptr);
        if (c.withPalette) {
            std::array<platform::PaletteEntry, 256> entries{};
            // All other entries get one colour far from every picture colour, so only indices 0 to
            // 3 can be nearest; 0x123456 lands on entry 2 and near-black on entry 0.
            entries.fill(platform::PaletteEntry{200, 0, 200, 0});
            entries[0] = {0, 0, 0, 0};
            entries[1] = {255, 255, 255, 0};
            entries[2] = {0x10, 0x30, 0x60, 0};
            entries[3] = {128, 128, 128, 0};
            std::shared_ptr<platform::Palette> palette;
            ASSERT_EQ(rig.device->CreatePalette(platform::paletteCaps::eightBit | platform::paletteCaps::allow256,
                                                entries, palette),
                      result::ok);
            ASSERT_EQ(surface->SetPalette(palette), result::ok);
        }
        // Filling with index 7 first makes any pixel the copy does not write show up as 7.
        const platform::BlitEffects seven{7};
        ASSERT_EQ(surface->Blt(nullptr, nullptr, nullptr, platform::blit::colorFill, &seven), result::ok);
        const auto bitmap = rig.Graphics().LoadImage(101, 0, 0, 0);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(rig.Copy(*bitmap, *surface, Rect{0, 0, 4, 2}, Rect{0, 0, 4, 2}), c.copied);

        platform::LockedArea area;
        ASSERT_EQ(surface->Lock(area), result::ok);
        std::vector<std::uint8_t> indices;
        for (std::int32_t y = 0; y < 2; ++y) {
            // Pitch is in bytes, so each row's first four bytes are its four indices.
            indices.insert(indices.end(), area.pixels + y * area.pitch, area.pixels + y * area.pitch + 4);
        }
        ASSERT_EQ(surface->Unlock(), result::ok);
        EXPECT_EQ(indices, c.expected);
    }
}

TEST(Graphics, DecodesTopDownAndTwentyFourBitPictures) {
    const std::uint32_t colors[] = {0xFF0000, 0x00FF00, 0x0000FF, 0x000000, 0x808080, 0xFFFFFF};
    std::vector<std::uint8_t> file = MakeBmp24(3, 2, colors);
    const auto picture = platform::common::DecodeBmp(file);
    ASSERT_TRUE(picture);
    // Decoded pixels are 0xRRGGBB values in the same order as colors.
    EXPECT_EQ(picture->pixels, std::vector<std::uint32_t>(std::begin(colors), std::end(colors)));

    // The same rows stored top-down: flip the stored rows and negate the height.
    const std::size_t stride = 12;
    // A 3-pixel row of 24-bit colour is 9 bytes, padded to the 4-byte multiple 12; the two rows
    // are taken as the last 24 bytes of the file.
    const std::size_t offset = file.size() - 2 * stride;
    std::vector<std::uint8_t> topDown = file;
    std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(offset), stride,
                topDown.begin() + static_cast<std::ptrdiff_t>(offset + stride));
    std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(offset + stride), stride,
                topDown.begin() + static_cast<std::ptrdiff_t>(offset));
    PatchU32(topDown, bmpField::height, static_cast<std::uint32_t>(-2));
    // Swapping the stored rows and negating the height must give the same top-to-bottom pixels.
    const auto flipped = platform::common::DecodeBmp(topDown);
    ASSERT_TRUE(flipped);
    EXPECT_EQ(flipped->pixels, picture->pixels);
}

TEST(Graphics, StretchesToTheNearestPixelAndScalesAtLoad) {
    PictureRig rig({TestPicture()});
    const auto bitmap = rig.Graphics().LoadImage(101, 0, 0, 0);
    ASSERT_NE(bitmap, nullptr);
    auto surface = rig.Surface(4, 4);
    // The middle two columns of the top row over the whole 4 x 4 surface.
    ASSERT_TRUE(rig.Copy(*bitmap, *surface, Rect{0, 0, 4, 4}, Rect{1, 0, 3, 1}));
    const std::vector<std::uint16_t> row{0xFFFF, 0xFFFF, 0x11AA, 0x11AA};
    EXPECT_EQ(rig.Pixels(*surface), std::vector<std::vector<std::uint16_t>>(4, row));

    // Only the width is given, so the height keeps the picture's 2 rows.
    const auto scaled = rig.Graphics().LoadImage(101, 8, 0, 0);
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(scaled->Width(), 8);
    EXPECT_EQ(scaled->Height(), 2);
    // A width of 16385 is refused at load.
    EXPECT_EQ(rig.Graphics().LoadImage(101, 16385, 2, 0), nullptr);
}

// A new surface reads as all zeros, and each refused copy must leave it that way.
TEST(Graphics, StretchBltRefusesEmptyAndOutOfRangeRectanglesWithoutDrawing) {
    struct Case {
        const char* name;
        Rect to;
        Rect from;
    };
    // Rectangles are left, top, right, bottom: the destination 0..0 and the source 1..1 have zero
    // width, right edge 6 passes the 4-pixel picture, and top -1 lies above it.
    const Case cases[] = {
        {"empty destination", {0, 0, 0, 4}, {0, 0, 4, 2}},
        {"empty source", {0, 0, 4, 4}, {1, 1, 1, 2}},
        {"source past the right edge", {0, 0, 4, 4}, {2, 0, 6, 2}},
        {"source above the top", {0, 0, 4, 4}, {0, -1, 4, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureRig rig({TestPicture()});
        const auto bitmap = rig.Graphics().LoadImage(101, 0, 0, 0);
        ASSERT_NE(bitmap, nullptr);
        auto surface = rig.Surface(4, 4);
        EXPECT_FALSE(rig.Copy(*bitmap, *surface, c.to, c.from));
        EXPECT_EQ(rig.Pixels(*surface), std::vector<std::vector<std::uint16_t>>(4, std::vector<std::uint16_t>(4, 0)));
    }
}

TEST(Graphics, ADestinationPartlyOffTheSurfaceIsCut) {
    PictureRig rig({TestPicture()});
    const auto bitmap = rig.Graphics().LoadImage(101, 0, 0, 0);
    ASSERT_NE(bitmap, nullptr);
    auto surface = rig.Surface(2, 2);
    // The destination is 4 wide, like the source, so the copy is one to one; cutting column -1
    // leaves picture columns 1 and 2 on the 2-pixel surface, white then 0x11AA on top and the
    // reverse below.
    ASSERT_TRUE(rig.Copy(*bitmap, *surface, Rect{-1, 0, 3, 2}, Rect{0, 0, 4, 2}));
    const std::vector<std::vector<std::uint16_t>> expected{{0xFFFF, 0x11AA}, {0x11AA, 0xFFFF}};
    EXPECT_EQ(rig.Pixels(*surface), expected);
}

TEST(Graphics, FailsTheCallsTheFaultInjectorNames) {
    PictureRig rig({TestPicture()});
    auto& faults = rig.platform->Faults();
    // A default plan fails only the next call, which the second LoadImage shows by succeeding.
    faults.Fail("LoadImage", platform::common::FaultPlan{});
    EXPECT_EQ(rig.Graphics().LoadImage(101, 0, 0, 0), nullptr);
    EXPECT_NE(rig.Graphics().LoadImage(101, 0, 0, 0), nullptr);
    faults.Fail("CreateCompatibleDC", platform::common::FaultPlan{});
    EXPECT_EQ(rig.Graphics().CreateCompatibleDC(), nullptr);
    auto surface = rig.Surface(2, 2);
    // The plan can choose the result the failing call returns, here surfaceLost for the next
    // GetDC.
    faults.Fail("GetDC", {.after = 0, .times = 1, .result = result::surfaceLost});
    platform::DeviceContext* context = nullptr;
    EXPECT_EQ(surface->GetDC(context), result::surfaceLost);
}

}  // namespace
