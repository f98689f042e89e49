/*
 * Tests the display device against the in-memory platform built by the displaytest helpers. They
 * cover setting up full screen and windowed, the 8-bit palette, undoing a setup that fails at any
 * one step, shutting down, presenting a frame, and clip rectangles. Most tests use a Rig, which
 * owns the platform, a window and one device set up at 640 by 480. The platform's fault injector
 * makes chosen calls fail and counts how often each call is made. The clip-list test instead wraps
 * the video system in recording classes, so that the region handed to the clipper can be read
 * back.
 */
#include "display/DisplayDevice.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "display/OffscreenSurface.h"
#include "tests/display/DisplayTestHelpers.h"

namespace {

using platform::common::FaultPlan;

// The members are built in declaration order: the window is made from `memory`, so `memory` has to
// stay declared first.
struct Rig {
    std::unique_ptr<platform::memory::MemoryPlatform> memory;
    platform::WindowHandle window = 0;
    display::DisplayDevice screen;

    explicit Rig(const platform::common::VideoConfig& config = {})
        : memory(displaytest::MakePlatform({}, config)), window(displaytest::MakeWindow(*memory)) {}

    // Always 640 by 480. It returns the device's own result, 1 on success and 0 on failure, as the
    // tests check it.
    int Init(int bitsPerPixel, int windowed) {
        return screen.Init(memory->Services().video, memory->Services().windows, window, 640, 480, bitsPerPixel,
                           windowed);
    }
};

// Keeps every clip list handed to a clipper, passing everything else to the real device.
class RecordingClipper : public platform::Clipper {
public:
    // The logs belong to the RecordingDevice that creates this clipper. This clipper writes each
    // clip list into them.
    RecordingClipper(std::vector<platform::RegionData>& regionLog, std::vector<std::vector<platform::Rect>>& rectLog)
        : regions(regionLog), rects(rectLog) {}
    // This clipper attaches to no window, so it accepts any window and reports ok.
    platform::Result SetWindow(platform::WindowHandle) override { return platform::result::ok; }
    platform::Result SetClipList(const platform::RegionData& region) override {
        regions.push_back(region);
        // The rectangles are also copied into a plain vector, so that a test can compare them
        // whole with EXPECT_EQ against its case's list.
        rects.emplace_back(region.rects.begin(), region.rects.end());
        return platform::result::ok;
    }

private:
    std::vector<platform::RegionData>& regions;
    std::vector<std::vector<platform::Rect>>& rects;
};

// Every call goes through to the wrapped device except CreateClipper. That call hands out a
// RecordingClipper tied to this device's public logs.
class RecordingDevice : public platform::VideoDevice {
public:
    explicit RecordingDevice(std::unique_ptr<platform::VideoDevice> device) : inner(std::move(device)) {}
    platform::Result SetCooperativeLevel(platform::WindowHandle window, std::uint32_t flags) override {
        return inner->SetCooperativeLevel(window, flags);
    }
    platform::Result SetDisplayMode(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel,
                                    std::int32_t refreshRate, std::uint32_t flags) override {
        return inner->SetDisplayMode(width, height, bitsPerPixel, refreshRate, flags);
    }
    platform::Result CreateSurface(const platform::SurfaceDescription& description,
                                   std::unique_ptr<platform::VideoSurface>& out) override {
        return inner->CreateSurface(description, out);
    }
    // The flags are ignored and the call never fails, so a fault planned for CreateClipper on the
    // platform has no effect through this device.
    platform::Result CreateClipper(std::uint32_t, std::shared_ptr<platform::Clipper>& out) override {
        out = std::make_shared<RecordingClipper>(regions, rects);
        return platform::result::ok;
    }
    platform::Result CreatePalette(std::uint32_t flags, const std::array<platform::PaletteEntry, 256>& entries,
                                   std::shared_ptr<platform::Palette>& out) override {
        return inner->CreatePalette(flags, entries, out);
    }

    std::vector<platform::RegionData> regions;
    std::vector<std::vector<platform::Rect>> rects;

private:
    std::unique_ptr<platform::VideoDevice> inner;
};

// Wraps a VideoSystem so that the test can reach the device a DisplayDevice creates through it.
// `last` points at the most recent one, which the caller of CreateDevice owns.
class RecordingVideo : public platform::VideoSystem {
public:
    explicit RecordingVideo(platform::VideoSystem& system) : inner(system) {}
    platform::Result CreateDevice(std::unique_ptr<platform::VideoDevice>& out) override {
        std::unique_ptr<platform::VideoDevice> device;
        const platform::Result result = inner.CreateDevice(device);
        // A failure is passed on unchanged, leaving `out` and `last` as they were.
        if (platform::Failed(result)) {
            return result;
        }
        auto recording = std::make_unique<RecordingDevice>(std::move(device));
        // The raw pointer is taken before the unique_ptr moves into `out`. It stays usable only
        // while the owner keeps that device.
        last = recording.get();
        out = std::move(recording);
        return result;
    }
    RecordingDevice* last = nullptr;

private:
    platform::VideoSystem& inner;
};

TEST(DisplayDeviceInit, FullScreenSwitchesTheModeAndClearsTheBackBuffer) {
    Rig rig;
    // Full screen at 16 bits: the device takes the display exclusively and switches mode. The back
    // buffer must start cleared, which the pixel at the bottom-right corner checks.
    ASSERT_EQ(rig.Init(16, 0), 1);

    const platform::common::DisplayState& state = rig.memory->Display();
    EXPECT_TRUE(state.exclusive);
    EXPECT_TRUE(state.modeSet);
    EXPECT_EQ(state.width, 640);
    EXPECT_EQ(state.height, 480);
    EXPECT_EQ(state.bitsPerPixel, 16);
    EXPECT_EQ(state.window, rig.window);
    EXPECT_FALSE(rig.screen.IsWindowed());
    EXPECT_EQ(rig.screen.BitsPerPixel(), 16);
    EXPECT_EQ(rig.screen.Width(), 640);
    EXPECT_EQ(rig.screen.Height(), 480);
    EXPECT_NE(rig.screen.DirectDraw(), nullptr);
    EXPECT_NE(rig.screen.Primary(), nullptr);
    EXPECT_EQ(rig.screen.CurrentPalette(), nullptr);
    EXPECT_EQ(displaytest::ReadPixel(rig.screen, 639, 479), 0);
}

TEST(DisplayDeviceInit, WindowedKeepsTheDesktopModeAndTakesItsBitsPerPixel) {
    struct Case { std::int32_t desktopBits; int askedBits; };
    // Windowed mode always takes the desktop's depth: asking 32 on a 16-bit desktop gives 16, and
    // asking 16 on an 8-bit desktop gives 8.
    const Case cases[] = {{16, 16}, {16, 32}, {8, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "desktop " << c.desktopBits << ", asked " << c.askedBits);
        platform::common::VideoConfig config;
        config.desktopBitsPerPixel = c.desktopBits;
        Rig rig(config);
        ASSERT_EQ(rig.Init(c.askedBits, 1), 1);

        EXPECT_TRUE(rig.screen.IsWindowed());
        EXPECT_EQ(rig.screen.BitsPerPixel(), c.desktopBits);
        EXPECT_FALSE(rig.memory->Display().modeSet);
        EXPECT_FALSE(rig.memory->Display().exclusive);
        EXPECT_NE(rig.screen.Clipper(), nullptr);
        // Windowed setup never switches mode or makes a palette, not even on an 8-bit desktop.
        EXPECT_EQ(rig.memory->Faults().Calls("SetDisplayMode"), 0);
        EXPECT_EQ(rig.memory->Faults().Calls("CreatePalette"), 0);
    }
}

TEST(DisplayDeviceInit, EightBitFullScreenPutsTheRampPaletteOnThePrimary) {
    Rig rig;
    ASSERT_EQ(rig.Init(8, 0), 1);

    EXPECT_EQ(rig.memory->Faults().Calls("SetPalette"), 1);
    ASSERT_NE(rig.screen.CurrentPalette(), nullptr);
    const auto entries = rig.screen.CurrentPalette()->Entries();
    struct Case { int index; std::uint8_t red; std::uint8_t green; std::uint8_t blue; };
    // Read from the table, the palette holds four ramps of 64 entries each, in steps of 4: red at
    // 0 to 63, green at 64 to 127, blue at 128 to 191, and grey at 192 to 255. For example, 190 is
    // blue 4 * 62 = 248 and 200 is grey 4 * 8 = 32.
    const Case cases[] = {{0, 0, 0, 0},         {1, 4, 0, 0},       {63, 252, 0, 0},   {64, 0, 0, 0},
                          {127, 0, 252, 0},     {128, 0, 0, 0},     {190, 0, 0, 248},  {192, 0, 0, 0},
                          {200, 32, 32, 32},    {255, 252, 252, 252}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const platform::PaletteEntry& entry = entries[static_cast<std::size_t>(c.index)];
        EXPECT_EQ(entry.red, c.red);
        EXPECT_EQ(entry.green, c.green);
        EXPECT_EQ(entry.blue, c.blue);
        EXPECT_EQ(entry.flags, platform::paletteEntryFlags::noCollapse);
    }
    // Presenting also works at 8 bits, and the frame reports that depth.
    ASSERT_EQ(rig.screen.Present(), 1);
    EXPECT_EQ(rig.memory->LastFrame().bitsPerPixel, 8);
}

TEST(DisplayDeviceInit, FailedStepReleasesEverythingAndShutdownStaysHarmless) {
    struct Case { const char* call; int bitsPerPixel; int windowed; };
    // One failing call per case. The steps differ by mode: a palette is made only at 8 bits full
    // screen, and a clipper and a pixel format only when windowed.
    const Case cases[] = {
        {"CreateDevice", 16, 0},     {"SetCooperativeLevel", 16, 0}, {"SetDisplayMode", 16, 0},
        {"CreateSurface", 16, 0},    {"GetAttachedSurface", 16, 0},  {"CreatePalette", 8, 0},
        {"SetPalette", 8, 0},        {"SetCooperativeLevel", 16, 1}, {"CreateSurface", 16, 1},
        {"CreateClipper", 16, 1},    {"SetClipper", 16, 1},          {"GetPixelFormat", 16, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.call << (c.windowed == 1 ? " windowed" : " full screen"));
        Rig rig;
        rig.memory->Faults().Fail(c.call, {});
        ASSERT_EQ(rig.Init(c.bitsPerPixel, c.windowed), 0);
        // At least once, which shows that setup reached the failing step.
        EXPECT_GE(rig.memory->Faults().Calls(c.call), 1);

        EXPECT_EQ(rig.screen.DirectDraw(), nullptr);
        EXPECT_EQ(rig.screen.Primary(), nullptr);
        EXPECT_EQ(rig.screen.Clipper(), nullptr);
        EXPECT_EQ(rig.screen.CurrentPalette(), nullptr);
        EXPECT_FALSE(rig.screen.HasSurface());
        EXPECT_EQ(rig.memory->Video().SurfaceCount(), 0);
        EXPECT_FALSE(rig.memory->Display().modeSet);
        // Shutdown reports 1 even when nothing is held, and again when repeated.
        EXPECT_EQ(rig.screen.Shutdown(), 1);
        EXPECT_EQ(rig.screen.Shutdown(), 1);
        EXPECT_EQ(rig.screen.Present(), 0);
        EXPECT_EQ(rig.screen.Lock(), nullptr);

        rig.memory->Faults().ClearAll();
        // Once the fault is cleared, the same device sets up fine, so a failed setup leaves it
        // reusable.
        EXPECT_EQ(rig.Init(c.bitsPerPixel, c.windowed), 1);
    }
}

TEST(DisplayDeviceShutdown, ReleasesEverySurfaceAndGivesTheDesktopBack) {
    struct Case { int windowed; };
    const Case cases[] = {{0}, {1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.windowed);
        Rig rig;
        ASSERT_EQ(rig.Init(16, c.windowed), 1);
        const platform::Rect visible{0, 0, 640, 480};
        // A clipper is set and the back buffer locked first, so that Shutdown has to undo both.
        ASSERT_EQ(rig.screen.SetClipRects(1, &visible), 1);
        ASSERT_NE(rig.screen.Lock(), nullptr);

        EXPECT_EQ(rig.screen.Shutdown(), 1);
        EXPECT_EQ(rig.memory->Video().SurfaceCount(), 0);
        EXPECT_FALSE(rig.memory->Display().modeSet);
        EXPECT_FALSE(rig.memory->Display().exclusive);
        EXPECT_FALSE(rig.screen.IsLocked());
        EXPECT_EQ(rig.screen.Clipper(), nullptr);
        EXPECT_EQ(rig.screen.Shutdown(), 1);
        EXPECT_EQ(rig.screen.Present(), 0);
        // Clear still reports 1 after shutdown.
        EXPECT_EQ(rig.screen.Clear(0), 1);
    }
}

TEST(DisplayDevicePresent, FullScreenShowsTheBackBuffer) {
    Rig rig;
    ASSERT_EQ(rig.Init(16, 0), 1);
    // The back buffer is cleared to blue, and Present must show blue at both opposite corners.
    rig.screen.Clear(displaytest::blue);

    ASSERT_EQ(rig.screen.Present(), 1);
    EXPECT_EQ(rig.memory->FrameCount(), 1);
    const auto& frame = rig.memory->LastFrame();
    EXPECT_EQ(frame.width, 640);
    EXPECT_EQ(frame.height, 480);
    EXPECT_EQ(frame.Pixel(0, 0), displaytest::blue);
    EXPECT_EQ(frame.Pixel(639, 479), displaytest::blue);
}

TEST(DisplayDevicePresent, RefusesWhileTheBackBufferIsLocked) {
    Rig rig;
    ASSERT_EQ(rig.Init(16, 0), 1);
    ASSERT_NE(rig.screen.Lock(), nullptr);

    EXPECT_EQ(rig.screen.Present(), 0);
    EXPECT_EQ(rig.memory->FrameCount(), 0);
    // Present refuses before it reaches Flip at all.
    EXPECT_EQ(rig.memory->Faults().Calls("Flip"), 0);

    ASSERT_EQ(rig.screen.Unlock(), 1);
    EXPECT_EQ(rig.screen.Present(), 1);
    EXPECT_EQ(rig.memory->FrameCount(), 1);
}

TEST(DisplayDevicePresent, RetriesAFailingFlipAFewTimesThenGivesUpTheFrame) {
    constexpr int always = FaultPlan::timesAlways;
    struct Case { int failures; int expected; int flips; int frames; };
    // One failure means two flips and success. flipAttempts - 1 failures succeed on the last
    // allowed flip. flipAttempts failures, or failing always, use up every attempt and give no
    // frame.
    const Case cases[] = {
        {1, 1, 2, 1},
        {display::DisplayDevice::flipAttempts - 1, 1, display::DisplayDevice::flipAttempts, 1},
        {display::DisplayDevice::flipAttempts, 0, display::DisplayDevice::flipAttempts, 0},
        {always, 0, display::DisplayDevice::flipAttempts, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failures);
        Rig rig;
        ASSERT_EQ(rig.Init(16, 0), 1);
        FaultPlan plan;
        plan.times = c.failures;
        plan.result = platform::result::surfaceLost;
        rig.memory->Faults().Fail("Flip", plan);

        EXPECT_EQ(rig.screen.Present(), c.expected);
        EXPECT_EQ(rig.memory->Faults().Calls("Flip"), c.flips);
        EXPECT_EQ(rig.memory->FrameCount(), c.frames);
    }
}

TEST(DisplayDevicePresent, GivesUpWhileAnotherProgramHoldsTheDisplay) {
    Rig rig;
    ASSERT_EQ(rig.Init(16, 0), 1);
    rig.memory->Presenter().SetDisplayTaken(true);

    EXPECT_EQ(rig.screen.Present(), 0);
    EXPECT_EQ(rig.screen.Present(), 0);
    // Each Present makes at most flipAttempts flips before giving up.
    EXPECT_LE(rig.memory->Faults().Calls("Flip"), 2 * display::DisplayDevice::flipAttempts);
    EXPECT_EQ(rig.memory->FrameCount(), 0);
}

TEST(DisplayDevicePresent, WindowedCopiesTheBackBufferIntoTheClientArea) {
    struct Case { const char* name; platform::Rect client; };
    // The back buffer is stretched over a client area of another size.
    const Case cases[] = {{"same size", {100, 50, 740, 530}}, {"half size", {200, 100, 520, 340}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::common::VideoConfig config;
        config.desktopWidth = 1024;
        config.desktopHeight = 768;
        Rig rig(config);
        ASSERT_TRUE(rig.memory->Windows().SetClientArea(rig.window, c.client));
        ASSERT_EQ(rig.Init(16, 1), 1);
        // Red marks the top-left corner, so it must land at the client's top-left after any
        // stretch.
        displaytest::WritePixel(rig.screen, 0, 0, displaytest::red);
        // A 2 x 2 block, so that halving keeps one of its pixels.
        for (const platform::Point at : {platform::Point{638, 478}, {639, 478}, {638, 479}, {639, 479}}) {
            displaytest::WritePixel(rig.screen, at.x, at.y, displaytest::green);
        }

        ASSERT_EQ(rig.screen.Present(), 1);
        EXPECT_EQ(rig.memory->FrameCount(), 1);
        const auto& frame = rig.memory->LastFrame();
        EXPECT_EQ(frame.window, rig.window);
        EXPECT_EQ(frame.width, c.client.Width());
        EXPECT_EQ(frame.height, c.client.Height());
        EXPECT_EQ(frame.Pixel(0, 0), displaytest::red);
        EXPECT_EQ(frame.Pixel(c.client.Width() - 1, c.client.Height() - 1), displaytest::green);
        // The top row's middle of the client area comes from a black part of the back buffer (x
        // 320 at either size), so it must stay 0.
        EXPECT_EQ(frame.Pixel(c.client.Width() / 2, 0), 0);
    }
}

TEST(DisplayDeviceClipRects, HandsTheRectanglesAndTheirBoundsToTheClipper) {
    struct Case {
        const char* name;
        std::vector<platform::Rect> rects;
        platform::Rect bounds;
    };
    // The bounds are the least left and top and the greatest right and bottom: for "two", left =
    // min(10, -5) = -5 and bottom = max(40, 60) = 60. An empty list gives the inverted values
    // shown.
    const Case cases[] = {
        {"none", {}, {64000, 64000, -64000, -64000}},
        {"screen", {{0, 0, 640, 480}}, {0, 0, 640, 480}},
        {"two", {{10, 20, 30, 40}, {-5, 25, 15, 60}}, {-5, 20, 30, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto memory = displaytest::MakePlatform();
        const platform::WindowHandle window = displaytest::MakeWindow(*memory);
        RecordingVideo video(memory->Services().video);
        display::DisplayDevice screen;
        ASSERT_EQ(screen.Init(video, memory->Services().windows, window, 640, 480, 16, 0), 1);
        ASSERT_NE(video.last, nullptr);

        // One call must hand exactly one clip list to the clipper.
        screen.SetClipRects(static_cast<int>(c.rects.size()), c.rects.data());

        ASSERT_EQ(video.last->regions.size(), 1u);
        const platform::RegionData& region = video.last->regions[0];
        // The header fields are fixed at 32 and 1. rectBytes is 16 per rectangle, so 32 for two.
        EXPECT_EQ(region.headerSize, 32u);
        EXPECT_EQ(region.type, 1u);
        EXPECT_EQ(region.count, c.rects.size());
        EXPECT_EQ(region.rectBytes, 16u * c.rects.size());
        EXPECT_EQ(region.bounds, c.bounds);
        EXPECT_EQ(video.last->rects[0], c.rects);
    }
}

TEST(DisplayDeviceClipRects, BlitsOntoTheBackBufferStayInsideTheRectangles) {
    struct Case { const char* name; std::vector<platform::Rect> rects; int drawn; };
    // `drawn` counts white pixels along row 100: none for no rectangles, 320 for the left half,
    // and 10 + 10 = 20 for the two strips.
    const Case cases[] = {
        {"none", {}, 0},
        {"left half", {{0, 0, 320, 480}}, 320},
        {"two strips", {{0, 0, 10, 480}, {600, 0, 610, 480}}, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        ASSERT_EQ(rig.Init(16, 0), 1);
        ASSERT_EQ(rig.screen.SetClipRects(static_cast<int>(c.rects.size()), c.rects.data()), 1);
        display::OffscreenSurface layer;
        // The layer is made on the screen's own video object, so the blit goes through the clipper
        // that was set.
        ASSERT_EQ(layer.Create(*rig.screen.DirectDraw(), 640, 480, platform::caps::videoMemory), 1);
        layer.Clear(displaytest::white);

        layer.BlitTo(rig.screen, 0, 0, 640, 480, 0, 0);

        std::uint8_t* pixels = rig.screen.Lock();
        ASSERT_NE(pixels, nullptr);
        int drawn = 0;
        for (int x = 0; x < 640; ++x) {
            drawn += displaytest::PixelAt(pixels, rig.screen.Pitch(), x, 100) == displaytest::white ? 1 : 0;
        }
        rig.screen.Unlock();
        EXPECT_EQ(drawn, c.drawn);
    }
}

TEST(DisplayDeviceClipRects, RefusesBadArgumentsAndAMissingBackBuffer) {
    Rig rig;
    const platform::Rect visible{0, 0, 640, 480};
    // Before Init there is no back buffer, so the call is refused.
    EXPECT_EQ(rig.screen.SetClipRects(1, &visible), 0);
    ASSERT_EQ(rig.Init(16, 0), 1);
    EXPECT_EQ(rig.screen.SetClipRects(-1, &visible), 0);
    // A negative count, or a null list with a count of 2, is refused.
    EXPECT_EQ(rig.screen.SetClipRects(2, nullptr), 0);

    // A failing CreateClipper, then a failing SetClipList, each make the call report 0. With the
    // faults cleared, the same device accepts the list again.
    rig.memory->Faults().Fail("CreateClipper", {});
    EXPECT_EQ(rig.screen.SetClipRects(1, &visible), 0);
    rig.memory->Faults().Fail("SetClipList", {});
    EXPECT_EQ(rig.screen.SetClipRects(1, &visible), 0);
    rig.memory->Faults().ClearAll();
    EXPECT_EQ(rig.screen.SetClipRects(1, &visible), 1);
}

}  // namespace
