/*
 * Tests display::OffscreenSurface on the in-memory platform: creating it, its 8-bit palette,
 * releasing it, copying pictures and bitmaps into it, and blits that skip zero-valued pixels. A 4
 * x 2 eight-bit BMP built in memory is offered three ways (a numbered resource, a named resource
 * and a temporary file), and each copy is compared pixel for pixel with expectedPicture. Each case
 * builds a fresh Rig, so the fault plan, call counts and debug lines of one case do not carry into
 * the next. Faults are armed by platform call name before the call under test, and the counts then
 * show which platform steps were reached.
 */
#include "display/OffscreenSurface.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quillon_resources.h"
#include "tests/display/DisplayTestHelpers.h"
#include "tests/support/BmpWriter.h"

namespace {

using displaytest::blue;
using displaytest::green;
using displaytest::red;
using displaytest::white;
using platform::common::FaultPlan;

// Resource number of the test picture; the missing-picture test uses 499, which has no entry.
constexpr int pictureNumber = 500;
constexpr int pictureWidth = 4;
constexpr int pictureHeight = 2;

// The 4 x 2 test picture as RGB565 words, rows top to bottom; black becomes 0.
constexpr std::array<std::array<std::uint16_t, 4>, 2> expectedPicture = {{
    {red, green, blue, white},
    {0, white, 0, red},
}};

// Built once, on first call, into a function-local static, so the data() pointers held by the
// resource entries stay valid for the rest of the run.
const std::vector<std::uint8_t>& PictureFile() {
    static const std::vector<std::uint8_t> file = [] {
        const std::uint32_t palette[] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
        // Eight indices, four per row, in the same order as expectedPicture; palette entry 0 sits
        // where expectedPicture holds 0.
        const std::uint8_t indices[] = {1, 2, 3, 4, 0, 4, 0, 1};
        return MakeBmp8(pictureWidth, pictureHeight, palette, indices);
    }();
    return file;
}

std::span<const platform::ResourceEntry> TestResources() {
    // Both entries share the same bytes: the first is found by number with a null name, the second
    // by the name "STRIPES" with number 0.
    static const platform::ResourceEntry entries[] = {
        {nullptr, pictureNumber, "BITMAP", PictureFile().data(), PictureFile().size()},
        {"STRIPES", 0, "BITMAP", PictureFile().data(), PictureFile().size()},
    };
    return entries;
}

std::string WritePictureFile() {
    const std::string path = testing::TempDir() + "display_test_picture.bmp";
    // The stream is destroyed when the function returns, which flushes and closes the file before
    // the caller loads it by path.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(PictureFile().data()), static_cast<std::streamsize>(PictureFile().size()));
    return path;
}

// Members are destroyed in reverse order, so surface and device go before the platform that made
// them. surface has no platform surface until Create or CreateFromPicture is called.
struct Rig {
    std::unique_ptr<platform::memory::MemoryPlatform> memory = displaytest::MakePlatform(TestResources());
    std::unique_ptr<platform::VideoDevice> device;
    display::OffscreenSurface surface;

    // Checked with EXPECT, so a refused device is reported and the test carries on with a null
    // device.
    Rig() { EXPECT_FALSE(platform::Failed(memory->Video().CreateDevice(device))); }
    platform::Graphics& Graphics() { return memory->Services().graphics; }
    platform::Debug& Debug() { return memory->Services().debug; }
    // Width and height of 0 are the natural-size case used by the stretch test.
    int Copy(const platform::PictureName& name, int width = 0, int height = 0) {
        return surface.CopyFromPicture(Graphics(), Debug(), name, width, height);
    }
};

// Compares every pixel of the surface with `expected(x, y)`.
void ExpectPixels(display::Surface& surface, const std::function<std::uint16_t(int, int)>& expected) {
    // Locks once for the whole comparison; a failed ASSERT_NE returns only from this helper.
    std::uint8_t* pixels = surface.Lock();
    ASSERT_NE(pixels, nullptr);
    for (int y = 0; y < surface.Height(); ++y) {
        for (int x = 0; x < surface.Width(); ++x) {
            EXPECT_EQ(displaytest::PixelAt(pixels, surface.Pitch(), x, y), expected(x, y)) << "at " << x << "," << y;
        }
    }
    surface.Unlock();
}

// Indexes row y, then column x; callers must stay within the 4 x 2 picture.
std::uint16_t PicturePixel(int x, int y) {
    return expectedPicture[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
}

TEST(CopyFromPicture, CopiesThePicturePixelForPixelWhateverItIsNamedBy) {
    const std::string path = WritePictureFile();
    struct Case { const char* name; platform::PictureName picture; };
    const Case cases[] = {{"resource number", pictureNumber}, {"resource name", std::string("STRIPES")}, {"file", path}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        ASSERT_EQ(rig.surface.Create(*rig.device, pictureWidth, pictureHeight, platform::caps::videoMemory), 1);
        // 0x1234 is not one of the picture's colours, so any pixel the copy fails to write shows
        // up.
        rig.surface.Clear(0x1234);

        EXPECT_EQ(rig.Copy(c.picture), 1);
        ExpectPixels(rig.surface, PicturePixel);
    }
    std::remove(path.c_str());
}

TEST(CopyFromPicture, StretchesThePictureOverALargerSurface) {
    struct Case { const char* name; int loadWidth; int loadHeight; };
    const Case cases[] = {{"natural size", 0, 0}, {"scaled at load", 8, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        ASSERT_EQ(rig.surface.Create(*rig.device, 8, 6, platform::caps::systemMemory), 1);

        EXPECT_EQ(rig.Copy(pictureNumber, c.loadWidth, c.loadHeight), 1);
        // The 8 x 6 surface gives each picture column 2 surface columns and each picture row 3
        // surface rows. Surface (5, 4) therefore reads picture (2, 1), which is 0. Loading at
        // natural size and loading already scaled to 8 x 6 must give the same pixels.
        ExpectPixels(rig.surface, [](int x, int y) { return PicturePixel(x / 2, y / 3); });
    }
}

TEST(CopyFromPicture, MissingPictureFailsAndLeavesTheSurfaceAsItWas) {
    const std::string missingFile = testing::TempDir() + "no_such_picture.bmp";
    struct Case { const char* name; platform::PictureName picture; };
    // 499 has no resource, "NOTHERE" names none, and missingFile is never written.
    const Case cases[] = {{"number", 499}, {"name", std::string("NOTHERE")}, {"file", missingFile}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        ASSERT_EQ(rig.surface.Create(*rig.device, 4, 2, platform::caps::videoMemory), 1);
        rig.surface.Clear(0x1234);

        EXPECT_EQ(rig.Copy(c.picture), 0);
        ExpectPixels(rig.surface, [](int, int) { return std::uint16_t{0x1234}; });

        // A second surface that was never created checks that CreateFromPicture leaves no surface
        // behind when the picture is missing.
        display::OffscreenSurface other;
        EXPECT_EQ(other.CreateFromPicture(*rig.device, rig.Graphics(), rig.Debug(), c.picture,
                                          platform::caps::videoMemory),
                  0);
        EXPECT_FALSE(other.HasSurface());
    }
}

TEST(CopyFromPicture, FailingPlatformStepsAreReportedAndLeaveThePixelsAlone) {
    struct Case { const char* call; bool debugLine; };
    // Only the CreateCompatibleDC failure is expected to write a debug line; the exact text is
    // compared.
    const Case cases[] = {{"Restore", false}, {"GetDC", false}, {"CreateCompatibleDC", true}, {"SelectObject", false},
                          {"StretchBlt", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        Rig rig;
        ASSERT_EQ(rig.surface.Create(*rig.device, 4, 2, platform::caps::videoMemory), 1);
        rig.surface.Clear(0x1234);
        rig.memory->Faults().Fail(c.call, {});

        EXPECT_EQ(rig.Copy(pictureNumber), 0);
        // A count of exactly 1 shows that the failing step was reached once and was not retried.
        EXPECT_EQ(rig.memory->Faults().Calls(c.call), 1);
        const std::vector<std::string> expectedLines =
            c.debugLine ? std::vector<std::string>{"createcompatible dc failed\n"} : std::vector<std::string>{};
        EXPECT_EQ(rig.memory->DebugLines(), expectedLines);
        // Locking succeeds only when a surface context handed out was given back.
        ExpectPixels(rig.surface, [](int, int) { return std::uint16_t{0x1234}; });
    }
}

TEST(CopyFromPicture, BringsBackALostSurfaceBeforeCopying) {
    Rig rig;
    ASSERT_EQ(rig.surface.Create(*rig.device, 4, 2, platform::caps::videoMemory), 1);
    // Lost surfaces refuse Lock, as the next assertion checks, so Copy must bring the surface back
    // before it can write and the pixels match.
    rig.memory->LoseSurfaces();
    ASSERT_EQ(rig.surface.Lock(), nullptr);

    EXPECT_EQ(rig.Copy(pictureNumber), 1);
    ExpectPixels(rig.surface, PicturePixel);
}

TEST(CopyFromPicture, SurfaceThatWasNeverCreatedIsNotWrittenTo) {
    Rig rig;
    // No Create call was made, so the copy returns 0 and no surface appears as a side effect.
    EXPECT_EQ(rig.Copy(pictureNumber), 0);
    EXPECT_FALSE(rig.surface.HasSurface());
}

TEST(CopyFromBitmap, ZeroSourceSizeTakesTheWholeBitmap) {
    struct Case {
        int srcX;
        int srcY;
        int srcWidth;
        int srcHeight;
        std::function<std::uint16_t(int, int)> expected;
    };
    // A zero source width or height takes the full bitmap width or height. {2, 0, 2, 0} copies
    // columns 2 and 3 over both rows, stretched over 4 columns: surface x = 3 reads picture column
    // 2 + 3 / 2 = 3. {0, 1, 0, 1} copies all 4 columns of row 1 into both surface rows.
    const Case cases[] = {
        {0, 0, 0, 0, PicturePixel},
        {0, 0, 4, 2, PicturePixel},
        {0, 0, 4, 0, PicturePixel},
        {2, 0, 2, 0, [](int x, int y) { return PicturePixel(2 + x / 2, y); }},
        {0, 1, 0, 1, [](int x, int) { return PicturePixel(x, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.srcX << "," << c.srcY << " " << c.srcWidth << "x" << c.srcHeight);
        Rig rig;
        ASSERT_EQ(rig.surface.Create(*rig.device, 4, 2, platform::caps::videoMemory), 1);
        const auto bitmap =
            rig.Graphics().LoadImage(pictureNumber, 0, 0, platform::loadFlags::createDibSection);
        ASSERT_NE(bitmap, nullptr);

        EXPECT_EQ(rig.surface.CopyFromBitmap(rig.Graphics(), rig.Debug(), bitmap.get(), c.srcX, c.srcY, c.srcWidth,
                                             c.srcHeight),
                  1);
        ExpectPixels(rig.surface, c.expected);
    }
}

TEST(CopyFromBitmap, NullBitmapFails) {
    Rig rig;
    ASSERT_EQ(rig.surface.Create(*rig.device, 4, 2, platform::caps::videoMemory), 1);
    EXPECT_EQ(rig.surface.CopyFromBitmap(rig.Graphics(), rig.Debug(), nullptr, 0, 0, 0, 0), 0);
    // Zero Restore calls show that the null bitmap is refused before any surface restore.
    EXPECT_EQ(rig.memory->Faults().Calls("Restore"), 0);
}

TEST(CreateFromPicture, MakesTheSurfaceAtThePictureSizeWithThePictureInIt) {
    Rig rig;
    EXPECT_EQ(rig.surface.CreateFromPicture(*rig.device, rig.Graphics(), rig.Debug(), pictureNumber,
                                            platform::caps::videoMemory),
              1);
    // No size is passed, so the surface takes the picture's 4 x 2 size.
    EXPECT_EQ(rig.surface.Width(), pictureWidth);
    EXPECT_EQ(rig.surface.Height(), pictureHeight);
    ExpectPixels(rig.surface, PicturePixel);
}

TEST(CreateFromPicture, TheShippedFontIsThreeHundredTwentyByTwoHundred) {
    // Uses the shipped resource table instead of TestResources, with the default video config, and
    // expects 16 bits per pixel.
    auto memory = displaytest::MakePlatform(quillon_resources_table());
    std::unique_ptr<platform::VideoDevice> device;
    ASSERT_FALSE(platform::Failed(memory->Video().CreateDevice(device)));
    display::OffscreenSurface font;

    EXPECT_EQ(font.CreateFromPicture(*device, memory->Services().graphics, memory->Services().debug, 102,
                                     platform::caps::videoMemory),
              1);
    EXPECT_EQ(font.Width(), 320);
    EXPECT_EQ(font.Height(), 200);
    EXPECT_EQ(font.BitsPerPixel(), 16);
}

TEST(CreateFromPicture, ReportsAFailedCreationOrCopy) {
    struct Case { const char* call; bool created; };
    // CreateSurface and GetPixelFormat fail during creation, which leaves no surface. GetDC and
    // StretchBlt fail during the copy after the surface exists, so the call returns 0 but the
    // surface is kept.
    const Case cases[] = {{"CreateSurface", false}, {"GetPixelFormat", false}, {"GetDC", true}, {"StretchBlt", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        Rig rig;
        rig.memory->Faults().Fail(c.call, {});
        EXPECT_EQ(rig.surface.CreateFromPicture(*rig.device, rig.Graphics(), rig.Debug(), pictureNumber,
                                                platform::caps::videoMemory),
                  0);
        EXPECT_EQ(rig.surface.HasSurface(), c.created);
    }
}

TEST(OffscreenSurfaceBlit, BlackPixelsOfAPictureAreNotDrawn) {
    Rig rig;
    ASSERT_EQ(rig.surface.Create(*rig.device, 4, 2, platform::caps::videoMemory), 1);
    ASSERT_EQ(rig.Copy(pictureNumber), 1);
    display::OffscreenSurface dest;
    ASSERT_EQ(dest.Create(*rig.device, 4, 2, platform::caps::systemMemory), 1);
    // Clearing the destination to 0x1234 makes skipped pixels visible.
    dest.Clear(0x1234);

    EXPECT_EQ(rig.surface.BlitTo(dest, 0, 0, 4, 2, 0, 0), 1);
    ExpectPixels(dest, [](int x, int y) {
        const std::uint16_t source = PicturePixel(x, y);
        // Where the picture holds 0 the blit draws nothing, so the destination keeps 0x1234.
        return source == 0 ? std::uint16_t{0x1234} : source;
    });
}

TEST(OffscreenSurfaceCreate, EightBitSurfaceGetsTheRampPalette) {
    platform::common::VideoConfig config;
    // An 8-bit desktop makes the surface 8-bit, which is when the palette is made and set.
    config.desktopBitsPerPixel = 8;
    auto memory = displaytest::MakePlatform({}, config);
    std::unique_ptr<platform::VideoDevice> device;
    ASSERT_FALSE(platform::Failed(memory->Video().CreateDevice(device)));
    display::OffscreenSurface surface;

    ASSERT_EQ(surface.Create(*device, 8, 8, platform::caps::videoMemory), 1);
    EXPECT_EQ(surface.BitsPerPixel(), 8);
    ASSERT_NE(surface.CurrentPalette(), nullptr);
    const auto entries = surface.CurrentPalette()->Entries();
    const auto ramp = display::MakePaletteRamp();
    // The loop runs over the surface palette's entries, so the ramp must have at least that many.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].red, ramp[i].red);
        EXPECT_EQ(entries[i].green, ramp[i].green);
        EXPECT_EQ(entries[i].blue, ramp[i].blue);
        EXPECT_EQ(entries[i].flags, ramp[i].flags);
    }
    EXPECT_EQ(memory->Faults().Calls("SetPalette"), 1);
}

TEST(OffscreenSurfaceCreate, FailureLeavesNoSurfaceBehind) {
    struct Case { const char* call; std::int32_t desktopBits; };
    // The palette steps only happen at 8 bits, so those two cases use an 8-bit desktop and the
    // others use 16.
    const Case cases[] = {{"CreateSurface", 16}, {"GetPixelFormat", 16}, {"CreatePalette", 8}, {"SetPalette", 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        platform::common::VideoConfig config;
        config.desktopBitsPerPixel = c.desktopBits;
        auto memory = displaytest::MakePlatform({}, config);
        std::unique_ptr<platform::VideoDevice> device;
        ASSERT_FALSE(platform::Failed(memory->Video().CreateDevice(device)));
        display::OffscreenSurface surface;
        memory->Faults().Fail(c.call, {});

        EXPECT_EQ(surface.Create(*device, 8, 8, platform::caps::videoMemory), 0);
        EXPECT_FALSE(surface.HasSurface());
        EXPECT_EQ(surface.CurrentPalette(), nullptr);
        // A surface count of 0 shows that a surface made before a later failing step was given
        // back, not just forgotten.
        EXPECT_EQ(memory->Video().SurfaceCount(), 0);
        EXPECT_EQ(surface.Lock(), nullptr);
    }
}

TEST(OffscreenSurfaceRelease, GivesUpTheSurfaceAndIsHarmlessWhenRepeated) {
    Rig rig;
    ASSERT_EQ(rig.surface.Create(*rig.device, 4, 4, platform::caps::videoMemory), 1);
    // The lock is still held on purpose, so ReleaseSurface must also end it; IsLocked is false
    // afterwards.
    ASSERT_NE(rig.surface.Lock(), nullptr);
    ASSERT_EQ(rig.memory->Video().SurfaceCount(), 1);

    EXPECT_EQ(rig.surface.ReleaseSurface(), 1);
    EXPECT_EQ(rig.memory->Video().SurfaceCount(), 0);
    EXPECT_FALSE(rig.surface.HasSurface());
    EXPECT_FALSE(rig.surface.IsLocked());
    // A second release with nothing held still returns 1.
    EXPECT_EQ(rig.surface.ReleaseSurface(), 1);
    EXPECT_EQ(rig.surface.Lock(), nullptr);

    // Created again after a release, it works as new.
    ASSERT_EQ(rig.surface.Create(*rig.device, 2, 2, platform::caps::videoMemory), 1);
    EXPECT_NE(rig.surface.Lock(), nullptr);
    EXPECT_EQ(rig.surface.Unlock(), 1);
}

TEST(OffscreenSurfaceCreate, CreatingAgainReplacesTheOldSurface) {
    Rig rig;
    ASSERT_EQ(rig.surface.Create(*rig.device, 4, 4, platform::caps::videoMemory), 1);
    // Creating again without a release keeps the platform count at 1 and takes the new size.
    ASSERT_EQ(rig.surface.Create(*rig.device, 6, 2, platform::caps::videoMemory), 1);
    EXPECT_EQ(rig.memory->Video().SurfaceCount(), 1);
    EXPECT_EQ(rig.surface.Width(), 6);
    EXPECT_EQ(rig.surface.Height(), 2);
}

}  // namespace
