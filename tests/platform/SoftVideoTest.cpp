#include "platform/common/SoftVideo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/memory/MemoryPlatform.h"

namespace platform {
namespace {

constexpr std::int32_t screenWidth = 640;
constexpr std::int32_t screenHeight = 480;

std::intptr_t QuietProcedure(WindowHandle window, std::uint32_t id, std::uintptr_t wParam, std::intptr_t lParam) {
    (void)window;
    (void)id;
    (void)wParam;
    (void)lParam;
    return 0;
}

WindowHandle MakeWindow(WindowSystem& windows) {
    WindowClass windowClass;
    windowClass.procedure = QuietProcedure;
    windowClass.name = "TESTCLASS";
    (void)windows.RegisterClass(windowClass);
    WindowDescription description;
    description.className = "TESTCLASS";
    description.style = windowStyle::popup | windowStyle::visible;
    description.area = Rect{0, 0, screenWidth, screenHeight};
    return windows.CreateWindow(description);
}

// A device in exclusive full screen at 640 x 480 x bits with its flipping chain.
struct FullScreen {
    std::unique_ptr<memory::MemoryPlatform> platform;
    WindowHandle window = 0;
    std::unique_ptr<VideoDevice> device;
    std::unique_ptr<VideoSurface> primary;
    VideoSurface* back = nullptr;
};

FullScreen MakeFullScreen(std::int32_t bitsPerPixel = 16, std::int32_t rowPadding = 0) {
    FullScreen screen;
    screen.platform = memory::CreateMemoryPlatform({});
    screen.platform->SetRowPadding(rowPadding);
    Services& services = screen.platform->Services();
    screen.window = MakeWindow(services.windows);
    EXPECT_NE(screen.window, 0u);
    EXPECT_FALSE(Failed(services.video.CreateDevice(screen.device)));
    const std::uint32_t level =
        cooperative::fullScreen | cooperative::allowReboot | cooperative::exclusive | cooperative::allowModeX;
    EXPECT_FALSE(Failed(screen.device->SetCooperativeLevel(screen.window, level)));
    EXPECT_FALSE(Failed(screen.device->SetDisplayMode(screenWidth, screenHeight, bitsPerPixel, 0, 0)));
    SurfaceDescription description;
    description.flags = descriptionFlags::caps | descriptionFlags::backBufferCount;
    description.caps = caps::primarySurface | caps::flip | caps::complex;
    description.backBufferCount = 1;
    EXPECT_FALSE(Failed(screen.device->CreateSurface(description, screen.primary)));
    EXPECT_NE(screen.primary, nullptr);
    if (screen.primary != nullptr) {
        EXPECT_FALSE(Failed(screen.primary->GetAttachedSurface(caps::backBuffer, screen.back)));
    }
    EXPECT_NE(screen.back, nullptr);
    return screen;
}

std::unique_ptr<VideoSurface> MakeOffscreen(VideoDevice& device, std::int32_t width, std::int32_t height) {
    SurfaceDescription description;
    description.flags = descriptionFlags::caps | descriptionFlags::width | descriptionFlags::height;
    description.caps = caps::offscreenPlain | caps::systemMemory;
    description.width = width;
    description.height = height;
    std::unique_ptr<VideoSurface> surface;
    EXPECT_FALSE(Failed(device.CreateSurface(description, surface)));
    return surface;
}

std::shared_ptr<Clipper> ClipTo(VideoDevice& device, VideoSurface& surface, const std::vector<Rect>& rects) {
    std::shared_ptr<Clipper> clipper;
    EXPECT_FALSE(Failed(device.CreateClipper(0, clipper)));
    RegionData region;
    region.count = static_cast<std::uint32_t>(rects.size());
    region.rectBytes = region.count * 16u;
    region.bounds = Rect{64000, 64000, -64000, -64000};
    for (const Rect& rect : rects) {
        region.bounds = Rect{std::min(region.bounds.left, rect.left), std::min(region.bounds.top, rect.top),
                             std::max(region.bounds.right, rect.right), std::max(region.bounds.bottom, rect.bottom)};
    }
    region.rects = rects;
    EXPECT_FALSE(Failed(clipper->SetClipList(region)));
    EXPECT_FALSE(Failed(surface.SetClipper(clipper)));
    return clipper;
}

void Fill(VideoSurface& surface, std::uint32_t colour, const Rect* area = nullptr) {
    BlitEffects effects;
    effects.fillColor = colour;
    EXPECT_FALSE(Failed(surface.Blt(area, nullptr, nullptr, blit::colorFill | blit::wait, &effects)));
}

// All pixels of a 16-bit surface, row after row, read through Lock.
std::vector<std::uint16_t> ReadPixels(VideoSurface& surface) {
    SurfaceDescription description;
    EXPECT_FALSE(Failed(surface.GetSurfaceDescription(description)));
    LockedArea area;
    std::vector<std::uint16_t> pixels;
    if (Failed(surface.Lock(area))) {
        ADD_FAILURE() << "lock failed";
        return pixels;
    }
    EXPECT_GE(area.pitch, 2 * description.width);
    pixels.resize(static_cast<std::size_t>(description.width) * static_cast<std::size_t>(description.height));
    for (std::int32_t y = 0; y < description.height; ++y) {
        std::memcpy(pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(description.width),
                    area.pixels + static_cast<std::ptrdiff_t>(y) * area.pitch,
                    static_cast<std::size_t>(description.width) * 2);
    }
    EXPECT_FALSE(Failed(surface.Unlock()));
    return pixels;
}

// Writes pixel (x, y) = colour(x, y) everywhere.
template <typename ColourOf>
void Paint(VideoSurface& surface, ColourOf colourOf) {
    SurfaceDescription description;
    ASSERT_FALSE(Failed(surface.GetSurfaceDescription(description)));
    LockedArea area;
    ASSERT_FALSE(Failed(surface.Lock(area)));
    for (std::int32_t y = 0; y < description.height; ++y) {
        for (std::int32_t x = 0; x < description.width; ++x) {
            const std::uint16_t colour = colourOf(x, y);
            std::memcpy(area.pixels + static_cast<std::ptrdiff_t>(y) * area.pitch + 2 * x, &colour, 2);
        }
    }
    ASSERT_FALSE(Failed(surface.Unlock()));
}

struct LitBox {
    int count = 0;
    Rect box{64000, 64000, -64000, -64000};
};

LitBox FindLit(const std::vector<std::uint16_t>& pixels, std::int32_t width) {
    LitBox lit;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        if (pixels[i] == 0) {
            continue;
        }
        const auto x = static_cast<std::int32_t>(i % static_cast<std::size_t>(width));
        const auto y = static_cast<std::int32_t>(i / static_cast<std::size_t>(width));
        ++lit.count;
        lit.box = Rect{std::min(lit.box.left, x), std::min(lit.box.top, y), std::max(lit.box.right, x + 1),
                       std::max(lit.box.bottom, y + 1)};
    }
    return lit;
}

TEST(SoftVideo, KeyedBlitPastTheScreenEdgeDrawsOnlyTheVisiblePart) {
    struct Case {
        const char* name;
        std::int32_t x;
        std::int32_t y;
        bool clipped;  // back buffer clipped to (0, 0, 640, 480); without it the surface edge still cuts
        int litColumns;
        int firstSourceColumn;  // source column that lands in the leftmost lit column
    };
    const Case cases[] = {
        {"left edge, clipped", -50, 100, true, 256, 50},
        {"left edge, no clipper", -50, 100, false, 256, 50},
        {"right edge", 600, 100, true, 40, 0},
        {"just off the right", 640, 100, true, 0, 0},
        {"far off the left", -400, 100, false, 0, 0},
        {"inside", 10, 100, true, 306, 0},
        {"bottom edge", 0, 470, true, 306, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FullScreen screen = MakeFullScreen();
        Fill(*screen.back, 0);
        if (c.clipped) {
            ClipTo(*screen.device, *screen.back, {Rect{0, 0, screenWidth, screenHeight}});
        }
        const std::unique_ptr<VideoSurface> credit = MakeOffscreen(*screen.device, 306, 20);
        ASSERT_NE(credit, nullptr);
        ASSERT_FALSE(Failed(credit->SetColorKey(colorKey::sourceBlit, 0, 0)));
        Paint(*credit, [](std::int32_t x, std::int32_t) { return static_cast<std::uint16_t>(x + 1); });

        const Rect destination{c.x, c.y, c.x + 306, c.y + 20};
        const Rect source{0, 0, 306, 20};
        EXPECT_FALSE(Failed(screen.back->Blt(&destination, credit.get(), &source, blit::keySource | blit::wait, nullptr)));

        const std::vector<std::uint16_t> pixels = ReadPixels(*screen.back);
        const LitBox lit = FindLit(pixels, screenWidth);
        const int rows = std::min(20, screenHeight - c.y);
        EXPECT_EQ(lit.count, c.litColumns * rows);
        if (c.litColumns > 0) {
            EXPECT_EQ(lit.box.Width(), c.litColumns);
            EXPECT_EQ(lit.box.Height(), rows);
            const std::size_t first = static_cast<std::size_t>(lit.box.top) * screenWidth +
                                      static_cast<std::size_t>(lit.box.left);
            EXPECT_EQ(pixels[first], c.firstSourceColumn + 1);
        }
    }
}

TEST(SoftVideo, SourceRectanglePartlyOutsideTheSourceDrawsOnlyTheOverlap) {
    struct Case {
        const char* name;
        Rect source;
        int expectedLit;
        Rect expectedBox;  // in the destination, whose copy starts at (10, 10)
    };
    const Case cases[] = {
        {"left of the source", Rect{-4, 0, 4, 8}, 4 * 8, Rect{14, 10, 18, 18}},
        {"below the source", Rect{0, 4, 8, 12}, 8 * 4, Rect{10, 10, 18, 14}},
        {"all outside", Rect{8, 8, 16, 16}, 0, Rect{}},
        {"around the source", Rect{-2, -2, 10, 10}, 8 * 8, Rect{12, 12, 20, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FullScreen screen = MakeFullScreen();
        const std::unique_ptr<VideoSurface> target = MakeOffscreen(*screen.device, 64, 64);
        const std::unique_ptr<VideoSurface> tile = MakeOffscreen(*screen.device, 8, 8);
        ASSERT_NE(target, nullptr);
        ASSERT_NE(tile, nullptr);
        Fill(*target, 0);
        Fill(*tile, 0xFFFF);
        const Rect destination{10, 10, 10 + c.source.Width(), 10 + c.source.Height()};
        EXPECT_FALSE(Failed(target->Blt(&destination, tile.get(), &c.source, blit::wait, nullptr)));
        const LitBox lit = FindLit(ReadPixels(*target), 64);
        EXPECT_EQ(lit.count, c.expectedLit);
        if (c.expectedLit > 0) {
            EXPECT_EQ(lit.box, c.expectedBox);
        }
    }
}

TEST(SoftVideo, KeyedCopySkipsSourcePixelsInsideTheKeyRange) {
    struct Case {
        const char* name;
        std::uint32_t flags;
        std::uint32_t keyLow;
        std::uint32_t keyHigh;
        std::uint16_t expectedAtBlack;
        std::uint16_t expectedAtGrey;  // source 0x0010
    };
    const Case cases[] = {
        {"black is transparent", blit::keySource, 0, 0, 0x07E0, 0x0010},
        {"without keySource black is copied", 0, 0, 0, 0x0000, 0x0010},
        {"a key range", blit::keySource, 0x0001, 0x0010, 0x0000, 0x07E0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FullScreen screen = MakeFullScreen();
        const std::unique_ptr<VideoSurface> target = MakeOffscreen(*screen.device, 4, 1);
        const std::unique_ptr<VideoSurface> source = MakeOffscreen(*screen.device, 4, 1);
        ASSERT_NE(target, nullptr);
        ASSERT_NE(source, nullptr);
        Fill(*target, 0x07E0);
        ASSERT_FALSE(Failed(source->SetColorKey(colorKey::sourceBlit, c.keyLow, c.keyHigh)));
        const std::uint16_t row[4] = {0x0000, 0x0010, 0xF800, 0x0000};
        Paint(*source, [&](std::int32_t x, std::int32_t) { return row[x]; });
        EXPECT_FALSE(Failed(target->Blt(nullptr, source.get(), nullptr, c.flags | blit::wait, nullptr)));
        const std::vector<std::uint16_t> pixels = ReadPixels(*target);
        ASSERT_EQ(pixels.size(), 4u);
        EXPECT_EQ(pixels[0], c.expectedAtBlack);
        EXPECT_EQ(pixels[1], c.expectedAtGrey);
        EXPECT_EQ(pixels[2], 0xF800);
        EXPECT_EQ(pixels[3], c.expectedAtBlack);
    }
}

TEST(SoftVideo, DifferentSizesStretchToTheNearestPixel) {
    FullScreen screen = MakeFullScreen();
    const std::unique_ptr<VideoSurface> source = MakeOffscreen(*screen.device, 2, 2);
    const std::unique_ptr<VideoSurface> target = MakeOffscreen(*screen.device, 4, 4);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(target, nullptr);
    Paint(*source, [](std::int32_t x, std::int32_t y) { return static_cast<std::uint16_t>(1 + x + 2 * y); });
    EXPECT_FALSE(Failed(target->Blt(nullptr, source.get(), nullptr, blit::wait, nullptr)));
    const std::vector<std::uint16_t> expected = {1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4};
    EXPECT_EQ(ReadPixels(*target), expected);

    // Shrinking a 4 x 4 into 2 x 2 takes one pixel of every 2 x 2 block and never reads outside.
    const std::unique_ptr<VideoSurface> small = MakeOffscreen(*screen.device, 2, 2);
    ASSERT_NE(small, nullptr);
    EXPECT_FALSE(Failed(small->Blt(nullptr, target.get(), nullptr, blit::wait, nullptr)));
    EXPECT_EQ(ReadPixels(*small), (std::vector<std::uint16_t>{1, 2, 3, 4}));
}

TEST(SoftVideo, ColourFillCoversTheRectangleCutToTheClipList) {
    struct Case {
        const char* name;
        bool withArea;
        Rect area;
        std::vector<Rect> clip;  // no clipper when empty
        int expectedLit;
    };
    const std::vector<Case> cases = {
        {"whole surface", false, Rect{}, {}, 16 * 8},
        {"rectangle", true, Rect{2, 1, 6, 3}, {}, 4 * 2},
        {"rectangle past the edge", true, Rect{12, 6, 40, 40}, {}, 4 * 2},
        {"cut to the clip list", false, Rect{}, {Rect{0, 0, 4, 4}, Rect{8, 0, 10, 2}}, 16 + 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FullScreen screen = MakeFullScreen();
        const std::unique_ptr<VideoSurface> target = MakeOffscreen(*screen.device, 16, 8);
        ASSERT_NE(target, nullptr);
        Fill(*target, 0);
        if (!c.clip.empty()) {
            ClipTo(*screen.device, *target, c.clip);
        }
        Fill(*target, 0x1234, c.withArea ? &c.area : nullptr);
        const std::vector<std::uint16_t> pixels = ReadPixels(*target);
        EXPECT_EQ(FindLit(pixels, 16).count, c.expectedLit);
        for (std::uint16_t pixel : pixels) {
            EXPECT_TRUE(pixel == 0 || pixel == 0x1234);
        }
    }
}

TEST(SoftVideo, AClipListWithoutRectanglesDrawsNothing) {
    FullScreen screen = MakeFullScreen();
    Fill(*screen.back, 0);
    ClipTo(*screen.device, *screen.back, {});
    const std::unique_ptr<VideoSurface> tile = MakeOffscreen(*screen.device, 8, 8);
    ASSERT_NE(tile, nullptr);
    Fill(*tile, 0xFFFF);
    const Rect destination{0, 0, 8, 8};
    EXPECT_FALSE(Failed(screen.back->Blt(&destination, tile.get(), nullptr, blit::wait, nullptr)));
    EXPECT_EQ(FindLit(ReadPixels(*screen.back), screenWidth).count, 0);
}

TEST(SoftVideo, LockIsTakenOnceAndBlitsAroundALockedSurfaceFail) {
    FullScreen screen = MakeFullScreen();
    const std::unique_ptr<VideoSurface> surface = MakeOffscreen(*screen.device, 8, 8);
    const std::unique_ptr<VideoSurface> other = MakeOffscreen(*screen.device, 8, 8);
    ASSERT_NE(surface, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(surface->Unlock(), result::notLocked);

    LockedArea area;
    ASSERT_FALSE(Failed(surface->Lock(area)));
    EXPECT_NE(area.pixels, nullptr);
    LockedArea second;
    EXPECT_EQ(surface->Lock(second), result::locked);
    EXPECT_EQ(surface->Blt(nullptr, other.get(), nullptr, blit::wait, nullptr), result::locked);
    EXPECT_EQ(other->Blt(nullptr, surface.get(), nullptr, blit::wait, nullptr), result::locked);
    DeviceContext* context = nullptr;
    EXPECT_TRUE(Failed(surface->GetDC(context)));

    EXPECT_FALSE(Failed(surface->Unlock()));
    EXPECT_EQ(surface->Unlock(), result::notLocked);
    EXPECT_FALSE(Failed(other->Blt(nullptr, surface.get(), nullptr, blit::wait, nullptr)));
}

TEST(SoftVideo, RowPaddingShowsInThePitchAndKeepsRowsApart) {
    FullScreen screen = MakeFullScreen(16, 6);
    const std::unique_ptr<VideoSurface> surface = MakeOffscreen(*screen.device, 5, 3);
    ASSERT_NE(surface, nullptr);
    Fill(*surface, 0);
    LockedArea area;
    ASSERT_FALSE(Failed(surface->Lock(area)));
    EXPECT_GE(area.pitch, 2 * 5 + 6);
    ASSERT_FALSE(Failed(surface->Unlock()));
    Paint(*surface, [](std::int32_t x, std::int32_t y) { return static_cast<std::uint16_t>(10 * y + x + 1); });
    const std::vector<std::uint16_t> expected = {1, 2, 3, 4, 5, 11, 12, 13, 14, 15, 21, 22, 23, 24, 25};
    EXPECT_EQ(ReadPixels(*surface), expected);
}

TEST(SoftVideo, FlipPresentsTheBackBufferAndSwapsTheChain) {
    FullScreen screen = MakeFullScreen();
    memory::MemoryPlatform& platform = *screen.platform;
    Fill(*screen.back, 0);
    Fill(*screen.back, 0xF800, nullptr);
    const Rect corner{0, 0, 1, 1};
    Fill(*screen.back, 0x001F, &corner);
    const int before = platform.FrameCount();

    ASSERT_FALSE(Failed(screen.primary->Flip(nullptr, flipFlags::wait)));
    EXPECT_EQ(platform.FrameCount(), before + 1);
    const memory::PresentedFrame& frame = platform.LastFrame();
    EXPECT_EQ(frame.width, screenWidth);
    EXPECT_EQ(frame.height, screenHeight);
    EXPECT_EQ(frame.Pixel(0, 0), 0x001F);
    EXPECT_EQ(frame.Pixel(639, 479), 0xF800);

    // The back buffer now holds the frame shown before this one, not the frame just shown.
    const std::vector<std::uint16_t> back = ReadPixels(*screen.back);
    EXPECT_NE(back[1], 0xF800);

    // The same picture hashes the same, whatever the row padding.
    FullScreen padded = MakeFullScreen(16, 10);
    Fill(*padded.back, 0xF800);
    Fill(*padded.back, 0x001F, &corner);
    ASSERT_FALSE(Failed(padded.primary->Flip(nullptr, flipFlags::wait)));
    EXPECT_EQ(padded.platform->LastFrameHash(), platform.LastFrameHash());
}

TEST(SoftVideo, FlipIsRefusedWhileLockedAndWithoutAChain) {
    FullScreen screen = MakeFullScreen();
    LockedArea area;
    ASSERT_FALSE(Failed(screen.back->Lock(area)));
    EXPECT_TRUE(Failed(screen.primary->Flip(nullptr, flipFlags::wait)));
    EXPECT_EQ(screen.platform->FrameCount(), 0);
    ASSERT_FALSE(Failed(screen.back->Unlock()));
    EXPECT_FALSE(Failed(screen.primary->Flip(nullptr, flipFlags::wait)));
    EXPECT_EQ(screen.platform->FrameCount(), 1);

    const std::unique_ptr<VideoSurface> plain = MakeOffscreen(*screen.device, 8, 8);
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(Failed(plain->Flip(nullptr, flipFlags::wait)));
    VideoSurface* attached = nullptr;
    EXPECT_TRUE(Failed(plain->GetAttachedSurface(caps::backBuffer, attached)));
}

TEST(SoftVideo, LostSurfacesRefuseWorkUntilRestored) {
    FullScreen screen = MakeFullScreen();
    const std::unique_ptr<VideoSurface> surface = MakeOffscreen(*screen.device, 8, 8);
    ASSERT_NE(surface, nullptr);
    screen.platform->LoseSurfaces();

    LockedArea area;
    EXPECT_EQ(surface->Lock(area), result::surfaceLost);
    EXPECT_EQ(screen.back->Blt(nullptr, surface.get(), nullptr, blit::wait, nullptr), result::surfaceLost);
    EXPECT_EQ(screen.primary->Flip(nullptr, flipFlags::wait), result::surfaceLost);
    DeviceContext* context = nullptr;
    EXPECT_EQ(surface->GetDC(context), result::surfaceLost);
    EXPECT_EQ(screen.platform->FrameCount(), 0);

    EXPECT_FALSE(Failed(surface->Restore()));
    EXPECT_FALSE(Failed(surface->Lock(area)));
    EXPECT_FALSE(Failed(surface->Unlock()));
    EXPECT_FALSE(Failed(screen.primary->Restore()));
    EXPECT_FALSE(Failed(screen.primary->Flip(nullptr, flipFlags::wait)));
    EXPECT_EQ(screen.platform->FrameCount(), 1);
}

TEST(SoftVideo, ADisplayTakenAwayLosesTheSurfacesAtTheNextFlip) {
    FullScreen screen = MakeFullScreen();
    screen.platform->Presenter().SetDisplayTaken(true);
    EXPECT_EQ(screen.primary->Flip(nullptr, flipFlags::wait), result::surfaceLost);
    LockedArea area;
    EXPECT_EQ(screen.back->Lock(area), result::surfaceLost);

    screen.platform->Presenter().SetDisplayTaken(false);
    EXPECT_FALSE(Failed(screen.primary->Restore()));
    EXPECT_FALSE(Failed(screen.primary->Flip(nullptr, flipFlags::wait)));
}

TEST(SoftVideo, InjectedFaultsFailTheNamedCallsInTheirWindow) {
    FullScreen screen = MakeFullScreen();
    common::FaultInjector& faults = screen.platform->Faults();
    faults.Fail("Flip", {.after = 1, .times = 2, .result = result::failed});
    std::vector<Result> results;
    for (int i = 0; i < 4; ++i) {
        results.push_back(screen.primary->Flip(nullptr, flipFlags::wait));
    }
    EXPECT_EQ(results, (std::vector<Result>{result::ok, result::failed, result::failed, result::ok}));
    EXPECT_EQ(faults.Calls("Flip"), 4);
    EXPECT_EQ(screen.platform->FrameCount(), 2);

    faults.Fail("CreateSurface", {.times = common::FaultPlan::timesAlways, .result = result::outOfMemory});
    SurfaceDescription description;
    description.flags = descriptionFlags::caps | descriptionFlags::width | descriptionFlags::height;
    description.caps = caps::offscreenPlain | caps::videoMemory;
    description.width = 8;
    description.height = 8;
    std::unique_ptr<VideoSurface> surface;
    EXPECT_EQ(screen.device->CreateSurface(description, surface), result::outOfMemory);
    EXPECT_EQ(screen.device->CreateSurface(description, surface), result::outOfMemory);
    EXPECT_EQ(surface, nullptr);
    faults.Clear("CreateSurface");
    EXPECT_FALSE(Failed(screen.device->CreateSurface(description, surface)));
}

TEST(SoftVideo, SurfacesTakeTheDepthOfTheModeAndReportTheirFormat) {
    struct Case {
        std::int32_t bits;
        PixelFormat expected;
    };
    const Case cases[] = {
        {16, PixelFormat{16, 0xF800, 0x07E0, 0x001F}},
        {8, PixelFormat{8, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        FullScreen screen = MakeFullScreen(c.bits);
        EXPECT_EQ(screen.platform->Display().bitsPerPixel, c.bits);
        EXPECT_TRUE(screen.platform->Display().exclusive);
        const std::unique_ptr<VideoSurface> surface = MakeOffscreen(*screen.device, 4, 4);
        ASSERT_NE(surface, nullptr);
        PixelFormat format;
        ASSERT_FALSE(Failed(surface->GetPixelFormat(format)));
        EXPECT_EQ(format.bitsPerPixel, c.expected.bitsPerPixel);
        if (c.bits == 16) {
            EXPECT_EQ(format.redMask, c.expected.redMask);
            EXPECT_EQ(format.greenMask, c.expected.greenMask);
            EXPECT_EQ(format.blueMask, c.expected.blueMask);
        }
        SurfaceDescription description;
        ASSERT_FALSE(Failed(surface->GetSurfaceDescription(description)));
        EXPECT_EQ(description.width, 4);
        EXPECT_EQ(description.height, 4);
    }
}

TEST(SoftVideo, ReleasingTheDeviceGivesTheDesktopBack) {
    FullScreen screen = MakeFullScreen();
    EXPECT_TRUE(screen.platform->Display().modeSet);
    screen.back = nullptr;
    screen.primary.reset();
    screen.device.reset();
    EXPECT_FALSE(screen.platform->Display().exclusive);
    EXPECT_FALSE(screen.platform->Display().modeSet);
}

TEST(SoftVideo, ReplacingAClipperLetsGoOfTheOldOne) {
    FullScreen screen = MakeFullScreen();
    std::shared_ptr<Clipper> first = ClipTo(*screen.device, *screen.back, {Rect{0, 0, 10, 10}});
    EXPECT_GT(first.use_count(), 1);
    const std::shared_ptr<Clipper> second = ClipTo(*screen.device, *screen.back, {Rect{0, 0, 640, 480}});
    EXPECT_EQ(first.use_count(), 1);
    EXPECT_GT(second.use_count(), 1);
}

TEST(SoftVideo, WindowedCopyOntoThePrimaryPresentsTheClientArea) {
    const std::unique_ptr<memory::MemoryPlatform> platform = memory::CreateMemoryPlatform({});
    Services& services = platform->Services();
    const WindowHandle window = MakeWindow(services.windows);
    ASSERT_NE(window, 0u);
    std::unique_ptr<VideoDevice> device;
    ASSERT_FALSE(Failed(services.video.CreateDevice(device)));
    ASSERT_FALSE(Failed(device->SetCooperativeLevel(window, cooperative::normal)));
    SurfaceDescription primaryDescription;
    primaryDescription.flags = descriptionFlags::caps;
    primaryDescription.caps = caps::primarySurface;
    std::unique_ptr<VideoSurface> primary;
    ASSERT_FALSE(Failed(device->CreateSurface(primaryDescription, primary)));
    std::shared_ptr<Clipper> clipper;
    ASSERT_FALSE(Failed(device->CreateClipper(0, clipper)));
    ASSERT_FALSE(Failed(clipper->SetWindow(window)));
    ASSERT_FALSE(Failed(primary->SetClipper(clipper)));
    PixelFormat format;
    ASSERT_FALSE(Failed(primary->GetPixelFormat(format)));
    EXPECT_EQ(format.bitsPerPixel, 16);
    EXPECT_FALSE(platform->Display().modeSet);

    const std::unique_ptr<VideoSurface> back = MakeOffscreen(*device, screenWidth, screenHeight);
    ASSERT_NE(back, nullptr);
    Fill(*back, 0x07E0);
    Rect client;
    Point origin;
    ASSERT_TRUE(services.windows.GetClientRect(window, client));
    ASSERT_TRUE(services.windows.ClientToScreen(window, origin));
    const Rect target{origin.x, origin.y, origin.x + client.Width(), origin.y + client.Height()};
    const Rect source{0, 0, screenWidth, screenHeight};
    ASSERT_FALSE(Failed(primary->Blt(&target, back.get(), &source, blit::wait, nullptr)));
    EXPECT_GE(platform->FrameCount(), 1);
    const memory::PresentedFrame& frame = platform->LastFrame();
    EXPECT_EQ(frame.width, screenWidth);
    EXPECT_EQ(frame.height, screenHeight);
    EXPECT_EQ(frame.Pixel(0, 0), 0x07E0);
    EXPECT_EQ(frame.Pixel(639, 479), 0x07E0);
}

}  // namespace
}  // namespace platform
