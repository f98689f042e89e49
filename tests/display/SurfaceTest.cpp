/*
 * Tests how display::Surface locks, clears, blits and writes pixels, through OffscreenSurface and,
 * for clipping, a DisplayDevice screen on the in-memory platform. Call counts show how often Lock
 * and Unlock reach the platform, and an armed fault makes a lock fail. SetRowPadding makes rows
 * longer than their pixels. PutPixel is checked on plain byte vectors.
 */
#include "display/Surface.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "display/DisplayDevice.h"
#include "display/OffscreenSurface.h"
#include "tests/display/DisplayTestHelpers.h"

namespace {

using displaytest::ReadPixel;
using displaytest::WritePixel;

std::unique_ptr<platform::VideoDevice> MakeDevice(platform::memory::MemoryPlatform& memory) {
    std::unique_ptr<platform::VideoDevice> device;
    // Checked with EXPECT, so a refused device is reported and a null pointer is returned.
    EXPECT_FALSE(platform::Failed(memory.Video().CreateDevice(device)));
    return device;
}

TEST(SurfaceLock, SecondLockReturnsTheSameAddressAndOneUnlockEndsIt) {
    auto memory = displaytest::MakePlatform();
    auto device = MakeDevice(*memory);
    display::OffscreenSurface surface;
    ASSERT_EQ(surface.Create(*device, 8, 4, platform::caps::systemMemory), 1);

    std::uint8_t* first = surface.Lock();
    ASSERT_NE(first, nullptr);
    // 8 pixels of 2 bytes each need 16 bytes per row; row padding may make the pitch larger.
    EXPECT_GE(surface.Pitch(), 16);
    // A lock while already locked returns the same address without a second platform Lock, so the
    // count stays at 1.
    EXPECT_EQ(surface.Lock(), first);
    EXPECT_EQ(memory->Faults().Calls("Lock"), 1);

    EXPECT_EQ(surface.Unlock(), 1);
    EXPECT_FALSE(surface.IsLocked());
    // Pitch reads 0 once unlocked, and an extra Unlock returns 0 without reaching the platform.
    EXPECT_EQ(surface.Pitch(), 0);
    EXPECT_EQ(surface.Unlock(), 0);
    EXPECT_EQ(memory->Faults().Calls("Unlock"), 1);
}

TEST(SurfaceLock, UnlockWithoutALockReturnsZero) {
    auto memory = displaytest::MakePlatform();
    auto device = MakeDevice(*memory);
    display::OffscreenSurface never;
    display::OffscreenSurface created;
    ASSERT_EQ(created.Create(*device, 4, 4, platform::caps::videoMemory), 1);
    display::OffscreenSurface cycled;
    ASSERT_EQ(cycled.Create(*device, 4, 4, platform::caps::videoMemory), 1);
    ASSERT_NE(cycled.Lock(), nullptr);
    ASSERT_EQ(cycled.Unlock(), 1);

    struct Case { const char* name; display::Surface& surface; };
    const Case cases[] = {{"never created", never}, {"created", created}, {"after a lock cycle", cycled}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.surface.Unlock(), 0);
    }
    // Only the one Unlock from the lock cycle of cycled reaches the platform; none of the three
    // Unlock calls in the loop does.
    EXPECT_EQ(memory->Faults().Calls("Unlock"), 1);
}

TEST(SurfaceLock, RefusedLockLeavesTheSurfaceUnlockedAndCanBeRetried) {
    auto memory = displaytest::MakePlatform();
    auto device = MakeDevice(*memory);
    display::OffscreenSurface surface;
    ASSERT_EQ(surface.Create(*device, 4, 4, platform::caps::videoMemory), 1);

    // The armed fault refuses one Lock. The retry succeeds, which shows the refused lock left no
    // locked state behind.
    memory->Faults().Fail("Lock", {});
    EXPECT_EQ(surface.Lock(), nullptr);
    EXPECT_FALSE(surface.IsLocked());
    EXPECT_EQ(surface.Pitch(), 0);
    EXPECT_NE(surface.Lock(), nullptr);
    EXPECT_EQ(surface.Unlock(), 1);
}

TEST(SurfaceClear, FillsEveryPixelOfEveryRowWithTheColour) {
    struct Case { std::uint16_t before; std::uint16_t colour; };
    const Case cases[] = {{displaytest::white, 0}, {0, displaytest::green}, {displaytest::red, 0x1234}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        auto memory = displaytest::MakePlatform();
        memory->SetRowPadding(6);  // rows longer than the picture must not confuse the fill
        auto device = MakeDevice(*memory);
        display::OffscreenSurface surface;
        // Each row holds 5 pixels plus padding, so a fill that stepped by 2 * width instead of the
        // pitch would leave pixels unwritten or misplaced on later rows.
        ASSERT_EQ(surface.Create(*device, 5, 3, platform::caps::videoMemory), 1);
        // Filling with a different colour first means the checked fill must overwrite every pixel.
        ASSERT_EQ(surface.Clear(c.before), 1);

        EXPECT_EQ(surface.Clear(c.colour), 1);
        std::uint8_t* pixels = surface.Lock();
        ASSERT_NE(pixels, nullptr);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x) {
                EXPECT_EQ(displaytest::PixelAt(pixels, surface.Pitch(), x, y), c.colour) << x << "," << y;
            }
        }
        surface.Unlock();
    }
}

TEST(SurfaceOperations, SurfaceThatWasNeverCreatedDoesNothing) {
    auto memory = displaytest::MakePlatform();
    auto device = MakeDevice(*memory);
    display::OffscreenSurface missing;
    display::OffscreenSurface real;
    ASSERT_EQ(real.Create(*device, 4, 4, platform::caps::videoMemory), 1);

    EXPECT_EQ(missing.Lock(), nullptr);
    // With no surface, Clear still returns 1, Lock returns null, and a blit in either direction
    // returns 0.
    EXPECT_EQ(missing.Clear(0), 1);
    EXPECT_EQ(missing.BlitTo(real, 0, 0, 4, 4, 0, 0), 0);
    EXPECT_EQ(real.BlitTo(missing, 0, 0, 4, 4, 0, 0), 0);
}

TEST(SurfaceBlitTo, BlackSourcePixelsLeaveTheDestinationUnchanged) {
    auto memory = displaytest::MakePlatform();
    auto device = MakeDevice(*memory);
    display::OffscreenSurface source;
    display::OffscreenSurface dest;
    ASSERT_EQ(source.Create(*device, 4, 1, platform::caps::videoMemory), 1);
    ASSERT_EQ(dest.Create(*device, 6, 1, platform::caps::systemMemory), 1);
    const std::array<std::uint16_t, 4> sourceRow = {0, displaytest::red, 0, displaytest::blue};
    for (int x = 0; x < 4; ++x) {
        WritePixel(source, x, 0, sourceRow[static_cast<std::size_t>(x)]);
    }
    dest.Clear(displaytest::green);

    // The source lands on destination columns 1 to 4. Its zeros at columns 1 and 3 keep green
    // there, red goes to column 2 and blue to column 4, and columns 0 and 5 lie outside the blit.
    EXPECT_EQ(source.BlitTo(dest, 1, 0, 4, 1, 0, 0), 1);

    const std::array<std::uint16_t, 6> expected = {displaytest::green, displaytest::green, displaytest::red,
                                                   displaytest::green, displaytest::blue,  displaytest::green};
    for (int x = 0; x < 6; ++x) {
        SCOPED_TRACE(x);
        EXPECT_EQ(ReadPixel(dest, x, 0), expected[static_cast<std::size_t>(x)]);
    }
}

TEST(SurfaceBlitTo, DrawsOnlyTheColumnsInsideTheClippedDisplay) {
    struct Case { int x; int firstColumn; int columns; };
    // A 306-pixel-wide picture: at -50 its columns 50..305 land on screen columns 0..255.
    const Case cases[] = {{-50, 0, 256}, {640, 0, 0}, {500, 500, 140}, {0, 0, 306}, {-306, 0, 0}};
    // At 640 the picture starts past the right edge, and at -306 it ends at column 0, so neither
    // draws. At 500 only columns 500 to 639 are drawn, which is 140.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        auto memory = displaytest::MakePlatform();
        const platform::WindowHandle window = displaytest::MakeWindow(*memory);
        display::DisplayDevice screen;
        ASSERT_EQ(screen.Init(memory->Services().video, memory->Services().windows, window, 640, 480, 16, 0), 1);
        const platform::Rect visible{0, 0, 640, 480};
        ASSERT_EQ(screen.SetClipRects(1, &visible), 1);
        display::OffscreenSurface picture;
        // The picture is made on the screen's own device so it can be blitted to the screen.
        ASSERT_EQ(picture.Create(*screen.DirectDraw(), 306, 20, platform::caps::videoMemory), 1);
        picture.Clear(displaytest::white);

        picture.BlitTo(screen, c.x, 10, 306, 20, 0, 0);

        std::uint8_t* pixels = screen.Lock();
        ASSERT_NE(pixels, nullptr);
        int drawn = 0;
        int first = -1;
        for (int x = 0; x < 640; ++x) {
            if (displaytest::PixelAt(pixels, screen.Pitch(), x, 10) == displaytest::white) {
                // first records the leftmost white column and drawn counts every white column on
                // row 10, the picture's top row.
                first = first < 0 ? x : first;
                ++drawn;
            }
        }
        EXPECT_EQ(drawn, c.columns);
        if (c.columns > 0) {
            EXPECT_EQ(first, c.firstColumn);
        }
        // Rows 9 and 30 lie just above and just below the picture's 20 rows starting at row 10, so
        // they must stay 0.
        EXPECT_EQ(displaytest::PixelAt(pixels, screen.Pitch(), 0, 9), 0);
        EXPECT_EQ(displaytest::PixelAt(pixels, screen.Pitch(), 0, 30), 0);
        screen.Unlock();
    }
}

TEST(PutPixel, ChangesExactlyTheTwoBytesOfThePixel) {
    struct Case { int x; int y; int pitch; std::uint16_t colour; };
    const Case cases[] = {{0, 0, 16, 0x1234}, {7, 0, 16, 0xFFFF}, {3, 2, 16, 0x00FF}, {1, 1, 18, 0xF800}, {0, 3, 10, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " pitch " << c.pitch);
        // Every byte starts at 0xAA, so any byte PutPixel touches besides the pixel's two bytes
        // would show.
        std::vector<std::uint8_t> memory(64, 0xAA);
        EXPECT_EQ(display::PutPixel(memory.data(), c.pitch, c.x, c.y, c.colour), 1);
        // Case (1, 1) with pitch 18 writes bytes 20 and 21; the largest offset, case (0, 3) with
        // pitch 10, is 30, well inside the 64 bytes.
        const std::size_t at = static_cast<std::size_t>(c.y * c.pitch + 2 * c.x);
        EXPECT_EQ(displaytest::PixelAt(memory.data(), c.pitch, c.x, c.y), c.colour);
        for (std::size_t i = 0; i < memory.size(); ++i) {
            if (i != at && i != at + 1) {
                EXPECT_EQ(memory[i], 0xAA) << "byte " << i;
            }
        }
    }
}

}  // namespace
