/*
 * These tests exercise the software video device of the in-memory platform through its surface
 * calls. They cover flipping chains, off-screen surfaces, fills, keyed, stretched and overlapping
 * copies, clipping, locking, lost surfaces, palettes, display modes and injected faults.
 * FullScreen builds a 640 x 480 chain the way a full-screen program does, and Fill and KeyedCopy
 * issue blits. ReadPixels and WritePixels move rows of 16-bit pixels under Lock and Unlock, and
 * ChangedPixels reduces a read-back to the box and count of pixels differing from a background.
 * Expected areas in the tables are derived by hand from each case's rectangles.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "platform/VideoDevice.h"
#include "platform/memory/MemoryPlatform.h"

namespace {

using platform::Rect;
using platform::Result;
namespace result = platform::result;

constexpr std::int32_t screenWidth = 640;
constexpr std::int32_t screenHeight = 480;

// A full-screen 640 x 480 x 16 chain with its back buffer clipped to the screen, as the show sets it up.
// Every row carries padding bytes, so code that assumes pitch == 2 x width shows up.
class FullScreen {
public:
    // The calls run in the order the device needs: cooperative level, then display mode, then the
    // chain; without exclusive full-screen mode both of the later steps return wrongMode. gtest's
    // fatal ASSERT macros cannot be used in a constructor, so failures here are recorded and
    // construction goes on.
    explicit FullScreen(std::int32_t padding = 6, std::int32_t bitsPerPixel = 16)
        : platform(platform::memory::CreateMemoryPlatform({})) {
        platform->SetRowPadding(padding);
        EXPECT_EQ(platform->Services().video.CreateDevice(device), result::ok);
        EXPECT_EQ(device->SetCooperativeLevel(1, platform::cooperative::fullScreen | platform::cooperative::exclusive),
                  result::ok);
        EXPECT_EQ(device->SetDisplayMode(screenWidth, screenHeight, bitsPerPixel, 0, 0), result::ok);
        platform::SurfaceDescription description;
        description.flags = platform::descriptionFlags::caps | platform::descriptionFlags::backBufferCount;
        description.caps = platform::caps::primarySurface | platform::caps::flip | platform::caps::complex;
        description.backBufferCount = 1;
        EXPECT_EQ(device->CreateSurface(description, primary), result::ok);
        // The back buffer is reached through the primary as an attached surface, so `back` is a
        // plain pointer usable only while `primary` lives.
        EXPECT_EQ(primary->GetAttachedSurface(platform::caps::backBuffer, back), result::ok);
    }

    // Gives the back buffer one clip rectangle covering the screen, which lets the keyed-blit
    // cases check that destinations running off either side are cut at columns 0 and 640.
    void ClipToScreen() {
        std::shared_ptr<platform::Clipper> clipper;
        ASSERT_EQ(device->CreateClipper(0, clipper), result::ok);
        const Rect screen{0, 0, screenWidth, screenHeight};
        platform::RegionData region;
        region.count = 1;
        region.rects = std::span<const Rect>(&screen, 1);
        ASSERT_EQ(clipper->SetClipList(region), result::ok);
        ASSERT_EQ(back->SetClipper(clipper), result::ok);
    }

    // Every off-screen surface gets a source colour key of 0 to 0, so blits with keySource skip
    // black pixels; a test needing another range sets its own afterwards. On a failed creation the
    // failure is recorded and null is returned.
    std::unique_ptr<platform::VideoSurface> Offscreen(std::int32_t width, std::int32_t height) {
        platform::SurfaceDescription description;
        description.flags = platform::descriptionFlags::caps | platform::descriptionFlags::width |
                            platform::descriptionFlags::height;
        description.caps = platform::caps::offscreenPlain | platform::caps::videoMemory;
        description.width = width;
        description.height = height;
        std::unique_ptr<platform::VideoSurface> surface;
        EXPECT_EQ(device->CreateSurface(description, surface), result::ok);
        if (surface != nullptr) {
            EXPECT_EQ(surface->SetColorKey(platform::colorKey::sourceBlit, 0, 0), result::ok);
        }
        return surface;
    }

    // Members are destroyed in reverse order, so surfaces and device go before the platform that
    // created them.
    std::unique_ptr<platform::memory::MemoryPlatform> platform;
    std::unique_ptr<platform::VideoDevice> device;
    std::unique_ptr<platform::VideoSurface> primary;
    platform::VideoSurface* back = nullptr;
};

// A null `area` fills the whole surface; the result is returned rather than asserted so tests can
// expect locked or surfaceLost from a fill.
Result Fill(platform::VideoSurface& surface, std::uint32_t color, const Rect* area = nullptr) {
    platform::BlitEffects effects;
    effects.fillColor = color;
    return surface.Blt(area, nullptr, nullptr, platform::blit::colorFill | platform::blit::wait, &effects);
}

// Copies `from` onto `to`, skipping source pixels inside the source's key range (black, with the
// key Offscreen sets); rectangles of different sizes make it a stretch.
Result KeyedCopy(platform::VideoSurface& destination, const Rect& to, platform::VideoSurface& source, const Rect& from) {
    return destination.Blt(&to, &source, &from, platform::blit::keySource | platform::blit::wait, nullptr);
}

// The whole surface as rows of RGB565 words, padding left out.
std::vector<std::vector<std::uint16_t>> ReadPixels(platform::VideoSurface& surface) {
    platform::SurfaceDescription description;
    EXPECT_EQ(surface.GetSurfaceDescription(description), result::ok);
    platform::LockedArea area;
    EXPECT_EQ(surface.Lock(area), result::ok);
    std::vector<std::vector<std::uint16_t>> rows(static_cast<std::size_t>(description.height));
    for (std::int32_t y = 0; y < description.height; ++y) {
        rows[static_cast<std::size_t>(y)].resize(static_cast<std::size_t>(description.width));
        std::memcpy(rows[static_cast<std::size_t>(y)].data(), area.pixels + y * area.pitch,
                    static_cast<std::size_t>(description.width) * 2);
    }
    EXPECT_EQ(surface.Unlock(), result::ok);
    return rows;
}

// Each given row is written at the start of its pitch-spaced line; rows narrower than the surface,
// or fewer rows than its height, leave the rest untouched.
void WritePixels(platform::VideoSurface& surface, const std::vector<std::vector<std::uint16_t>>& rows) {
    platform::LockedArea area;
    ASSERT_EQ(surface.Lock(area), result::ok);
    for (std::size_t y = 0; y < rows.size(); ++y) {
        std::memcpy(area.pixels + static_cast<std::ptrdiff_t>(y) * area.pitch, rows[y].data(), rows[y].size() * 2);
    }
    ASSERT_EQ(surface.Unlock(), result::ok);
}

// The smallest rectangle holding every pixel other than `background`, and how many there are.
struct Changed {
    std::optional<Rect> area;
    int count = 0;
};

// The first differing pixel seeds the box and later ones only widen it: changed pixels at (3, 2)
// and (5, 4) give {3, 2, 6, 5} with a count of 2.
Changed ChangedPixels(const std::vector<std::vector<std::uint16_t>>& rows, std::uint16_t background) {
    Changed changed;
    for (std::size_t y = 0; y < rows.size(); ++y) {
        for (std::size_t x = 0; x < rows[y].size(); ++x) {
            if (rows[y][x] == background) {
                continue;
            }
            ++changed.count;
            const auto px = static_cast<std::int32_t>(x);
            const auto py = static_cast<std::int32_t>(y);
            if (!changed.area) {
                changed.area = Rect{px, py, px + 1, py + 1};
            }
            changed.area->left = std::min(changed.area->left, px);
            changed.area->top = std::min(changed.area->top, py);
            changed.area->right = std::max(changed.area->right, px + 1);
            changed.area->bottom = std::max(changed.area->bottom, py + 1);
        }
    }
    return changed;
}

// A 306 x 20 green strip goes to row 100 at column x. At -50 it covers -50 to 256, cut to 0..256,
// and at 400 it covers 400 to 706, cut to 400..640. At 0 it fits, while 640 starts at the right
// edge and -306 ends at the left, so neither draws. Green is outside the black key, so the count
// is the whole cut area.
TEST(SoftVideo, KeyedBlitOntoTheClippedBackBufferDrawsOnlyTheColumnsOnScreen) {
    struct Case {
        std::int32_t x;
        std::optional<Rect> drawn;
    };
    const Case cases[] = {
        {-50, Rect{0, 100, 256, 120}},
        {640, std::nullopt},
        {400, Rect{400, 100, 640, 120}},
        {0, Rect{0, 100, 306, 120}},
        {-306, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        FullScreen screen;
        screen.ClipToScreen();
        auto credit = screen.Offscreen(306, 20);
        ASSERT_EQ(Fill(*credit, 0x07E0), result::ok);
        ASSERT_EQ(Fill(*screen.back, 0), result::ok);
        EXPECT_EQ(KeyedCopy(*screen.back, Rect{c.x, 100, c.x + 306, 120}, *credit, Rect{0, 0, 306, 20}), result::ok);
        const Changed changed = ChangedPixels(ReadPixels(*screen.back), 0);
        EXPECT_EQ(changed.area, c.drawn);
        EXPECT_EQ(changed.count, c.drawn ? c.drawn->Width() * c.drawn->Height() : 0);
    }
}

// No clipper is set, so cuts come from the surfaces' own sizes. Only 0..10 of the source rectangle
// {-5, -5, 15, 15} exists, and with equal-sized rectangles it lands 5 pixels in, at 25..35. A
// source starting at x 10 of a 10-wide surface draws nothing, and a destination of 45..55 keeps
// 45..50.
TEST(SoftVideo, CopyIsCutToBothSurfacesEvenWithoutAClipper) {
    // Source 10 x 10 whose pixel (x, y) is 0x100 + 16y + x; copies into a 50 x 50 surface of 0x0001.
    struct Case {
        const char* name;
        Rect to;
        Rect from;
        std::optional<Rect> drawn;
    };
    const Case cases[] = {
        {"source partly above and left of the source", {20, 20, 40, 40}, {-5, -5, 15, 15}, Rect{25, 25, 35, 35}},
        {"source entirely outside", {0, 0, 10, 10}, {10, 0, 20, 10}, std::nullopt},
        {"destination partly outside", {45, 45, 55, 55}, {0, 0, 10, 10}, Rect{45, 45, 50, 50}},
        {"destination far outside", {-1000, 0, -990, 10}, {0, 0, 10, 10}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FullScreen screen;
        auto source = screen.Offscreen(10, 10);
        auto target = screen.Offscreen(50, 50);
        std::vector<std::vector<std::uint16_t>> pattern(10, std::vector<std::uint16_t>(10));
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 10; ++x) {
                // Every pattern value is at least 0x100, so none matches the black key or the
                // background of 1, and each copied pixel counts as changed.
                pattern[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = static_cast<std::uint16_t>(0x100 + 16 * y + x);
            }
        }
        WritePixels(*source, pattern);
        ASSERT_EQ(Fill(*target, 1), result::ok);
        EXPECT_EQ(KeyedCopy(*target, c.to, *source, c.from), result::ok);
        const auto rows = ReadPixels(*target);
        const Changed changed = ChangedPixels(rows, 1);
        EXPECT_EQ(changed.area, c.drawn);
        if (c.drawn) {
            EXPECT_EQ(changed.count, c.drawn->Width() * c.drawn->Height());
            // This is the source pixel expected on the box's top-left corner. In the first case -5
            // + (25 - 20) gives 0, so the corner holds 0x100.
            const std::int32_t sx = c.from.left + (c.drawn->left - c.to.left);
            const std::int32_t sy = c.from.top + (c.drawn->top - c.to.top);
            EXPECT_EQ(rows[static_cast<std::size_t>(c.drawn->top)][static_cast<std::size_t>(c.drawn->left)],
                      0x100 + 16 * sy + sx);
        }
    }
}

// Only the 0 pixels are keyed and keep the target's 0x1234; every other value, white 0xFFFF
// included, is copied.
TEST(SoftVideo, BlackSourcePixelsLeaveTheDestinationUnchanged) {
    FullScreen screen;
    auto source = screen.Offscreen(4, 2);
    auto target = screen.Offscreen(4, 2);
    WritePixels(*source, {{0, 0xF800, 0, 0x001F}, {0x07E0, 0, 0xFFFF, 0}});
    ASSERT_EQ(Fill(*target, 0x1234), result::ok);
    ASSERT_EQ(KeyedCopy(*target, Rect{0, 0, 4, 2}, *source, Rect{0, 0, 4, 2}), result::ok);
    const std::vector<std::vector<std::uint16_t>> expected{{0x1234, 0xF800, 0x1234, 0x001F},
                                                           {0x07E0, 0x1234, 0xFFFF, 0x1234}};
    EXPECT_EQ(ReadPixels(*target), expected);
}

// Long rows: keyed pixels alone, in runs, at chunk edges and in the last, partial stretch of a row.
TEST(SoftVideo, KeyedCopiesOfLongRowsSkipExactlyTheKeyedPixels) {
    struct Case {
        const char* name;
        std::uint32_t keyLow;
        std::uint32_t keyHigh;
        std::int32_t targetWidth;  // 101 copies 1:1; 202 stretches each source pixel over two
    };
    // The range key skips values from 0x0010 to 0x0020 with both bounds included, keying positions
    // 0, 62 and 74 and all of 90 to 100, 0x001F at 97 too.
    const Case cases[] = {
        {"black key", 0, 0, 101},
        {"range key", 0x0010, 0x0020, 101},
        {"black key, stretched", 0, 0, 202},
    };
    // Long black runs around lone lit pixels (one the last of 64), then a lit pixel among grey ones near the end.
    std::vector<std::uint16_t> row(101, 0);
    // Index 0 is a row's first pixel and 63 the last of a 64-pixel stretch; 62 and 74 sit on the
    // range key's two bounds.
    row[0] = 0x0015;
    row[62] = 0x0010;
    row[63] = 0xF800;
    row[74] = 0x0020;
    row[75] = 0x07E0;
    for (std::size_t x = 90; x < row.size(); ++x) {
        row[x] = x == 97 ? 0x001F : 0x0018;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FullScreen screen;
        auto source = screen.Offscreen(101, 1);
        auto target = screen.Offscreen(c.targetWidth, 1);
        ASSERT_EQ(source->SetColorKey(platform::colorKey::sourceBlit, c.keyLow, c.keyHigh), result::ok);
        WritePixels(*source, {row});
        ASSERT_EQ(Fill(*target, 0x1234), result::ok);
        ASSERT_EQ(KeyedCopy(*target, Rect{0, 0, c.targetWidth, 1}, *source, Rect{0, 0, 101, 1}), result::ok);
        const std::vector<std::uint16_t> written = ReadPixels(*target)[0];
        // The scale is 1 for the plain copy and 2 for the stretch, so target column 150 is checked
        // against source pixel 75.
        const std::size_t scale = static_cast<std::size_t>(c.targetWidth) / row.size();
        for (std::size_t x = 0; x < written.size(); ++x) {
            const std::uint16_t pixel = row[x / scale];
            const bool keyed = pixel >= c.keyLow && pixel <= c.keyHigh;
            ASSERT_EQ(written[x], keyed ? 0x1234 : pixel) << "column " << x;
        }
    }
}

// Null rectangles mean whole surfaces, so each source pixel fills a 2 x 2 block; without keySource
// the colour key plays no part.
TEST(SoftVideo, DifferentRectangleSizesStretchToTheNearestPixel) {
    FullScreen screen;
    auto source = screen.Offscreen(2, 2);
    auto target = screen.Offscreen(4, 4);
    WritePixels(*source, {{1, 2}, {3, 4}});
    ASSERT_EQ(target->Blt(nullptr, source.get(), nullptr, platform::blit::wait, nullptr), result::ok);
    const std::vector<std::vector<std::uint16_t>> expected{{1, 1, 2, 2}, {1, 1, 2, 2}, {3, 3, 4, 4}, {3, 3, 4, 4}};
    EXPECT_EQ(ReadPixels(*target), expected);
}

// The area {-10, -10, 3, 2} is cut to {0, 0, 3, 2}, 3 columns by 2 rows, 6 pixels; a new surface
// reads as 0, the background compared against.
TEST(SoftVideo, ColourFillIsCutToTheSurface) {
    FullScreen screen;
    auto target = screen.Offscreen(8, 8);
    const Rect area{-10, -10, 3, 2};
    ASSERT_EQ(Fill(*target, 0xABCD, &area), result::ok);
    const Changed changed = ChangedPixels(ReadPixels(*target), 0);
    EXPECT_EQ(changed.area, (Rect{0, 0, 3, 2}));
    EXPECT_EQ(changed.count, 6);
}

// One lock at a time: a second Lock and a fill both return locked until Unlock, and Unlock without
// a lock returns notLocked. The pitch covers at least 10 pixels of 2 bytes.
TEST(SoftVideo, LockIsRefusedTwiceAndUnlockOfAnUnlockedSurfaceFails) {
    FullScreen screen;
    auto surface = screen.Offscreen(10, 4);
    platform::LockedArea first;
    platform::LockedArea second;
    EXPECT_EQ(surface->Unlock(), result::notLocked);
    ASSERT_EQ(surface->Lock(first), result::ok);
    EXPECT_GE(first.pitch, 20);
    EXPECT_EQ(surface->Lock(second), result::locked);
    EXPECT_EQ(Fill(*surface, 1), result::locked);
    EXPECT_EQ(surface->Unlock(), result::ok);
    EXPECT_EQ(surface->Unlock(), result::notLocked);
}

// A refused flip presents no frame. The accepted one presents the whole 640 x 480 back buffer and
// swaps the chain's surfaces.
TEST(SoftVideo, FlipShowsTheBackBufferAndIsRefusedWhileItIsLocked) {
    FullScreen screen;
    ASSERT_EQ(Fill(*screen.back, 0x1111), result::ok);
    platform::LockedArea area;
    ASSERT_EQ(screen.back->Lock(area), result::ok);
    EXPECT_EQ(screen.primary->Flip(nullptr, platform::flipFlags::wait), result::locked);
    EXPECT_EQ(screen.platform->FrameCount(), 0);
    ASSERT_EQ(screen.back->Unlock(), result::ok);

    ASSERT_EQ(screen.primary->Flip(nullptr, platform::flipFlags::wait), result::ok);
    EXPECT_EQ(screen.platform->FrameCount(), 1);
    const auto& frame = screen.platform->LastFrame();
    EXPECT_EQ(frame.width, 640);
    EXPECT_EQ(frame.height, 480);
    EXPECT_EQ(frame.Pixel(0, 0), 0x1111);
    EXPECT_EQ(frame.Pixel(639, 479), 0x1111);
    // After the swap the back buffer holds the frame shown before: the black start.
    EXPECT_EQ(ReadPixels(*screen.back)[0][0], 0);
    // An off-screen surface has no chain to flip.
    auto offscreen = screen.Offscreen(4, 4);
    EXPECT_EQ(offscreen->Flip(nullptr, 0), result::wrongMode);
}

// After LoseSurfaces every listed call returns surfaceLost. Restoring the off-screen surface and
// the primary is enough for the chain to flip again, with no Restore call on the back buffer
// itself.
TEST(SoftVideo, LostSurfacesRefuseEveryUseUntilRestored) {
    FullScreen screen;
    auto surface = screen.Offscreen(4, 4);
    ASSERT_EQ(Fill(*surface, 7), result::ok);
    screen.platform->LoseSurfaces();
    platform::LockedArea area;
    platform::DeviceContext* context = nullptr;
    EXPECT_EQ(surface->Lock(area), result::surfaceLost);
    EXPECT_EQ(Fill(*surface, 1), result::surfaceLost);
    EXPECT_EQ(surface->GetDC(context), result::surfaceLost);
    EXPECT_EQ(screen.back->Blt(nullptr, surface.get(), nullptr, 0, nullptr), result::surfaceLost);
    EXPECT_EQ(screen.primary->Flip(nullptr, platform::flipFlags::wait), result::surfaceLost);

    EXPECT_EQ(surface->Restore(), result::ok);
    EXPECT_EQ(screen.primary->Restore(), result::ok);
    EXPECT_EQ(ReadPixels(*surface)[0][0], 0);  // the contents did not come back
    EXPECT_EQ(screen.primary->Flip(nullptr, platform::flipFlags::wait), result::ok);
}

// While the presenter reports the display taken, both the chain's flip and an off-screen lock
// return surfaceLost; once it is handed back, restoring the primary lets the chain flip.
TEST(SoftVideo, ADisplayTakenAwayLosesEverySurface) {
    FullScreen screen;
    auto surface = screen.Offscreen(4, 4);
    screen.platform->Presenter().SetDisplayTaken(true);
    EXPECT_EQ(screen.primary->Flip(nullptr, platform::flipFlags::wait), result::surfaceLost);
    platform::LockedArea area;
    EXPECT_EQ(surface->Lock(area), result::surfaceLost);
    screen.platform->Presenter().SetDisplayTaken(false);
    EXPECT_EQ(screen.primary->Restore(), result::ok);
    EXPECT_EQ(screen.primary->Flip(nullptr, platform::flipFlags::wait), result::ok);
}

TEST(SoftVideo, ClippersDecideWhatABlitMayWrite) {
    struct Case {
        const char* name;
        std::vector<Rect> clipList;
        bool useList;
        Result expected;
        int drawn;
    };
    // Fills of colour 5 on 8 x 8: the two rectangles give 2 x 2 plus 6..8 by 6..8 after cutting, 4
    // + 4 pixels, and {-5, -5, 100, 1} is cut to the top row of 8. An empty list clips everything
    // yet succeeds, while a clipper with neither list nor window fails with noClipList.
    const Case cases[] = {
        {"zero rectangles", {}, true, result::ok, 0},
        {"two rectangles", {{0, 0, 2, 2}, {6, 6, 8, 10}}, true, result::ok, 4 + 4},
        {"rectangle beyond the surface", {{-5, -5, 100, 1}}, true, result::ok, 8},
        {"neither list nor window", {}, false, result::noClipList, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FullScreen screen;
        auto target = screen.Offscreen(8, 8);
        std::shared_ptr<platform::Clipper> clipper;
        ASSERT_EQ(screen.device->CreateClipper(0, clipper), result::ok);
        if (c.useList) {
            platform::RegionData region;
            region.count = static_cast<std::uint32_t>(c.clipList.size());
            region.rects = c.clipList;
            ASSERT_EQ(clipper->SetClipList(region), result::ok);
        }
        ASSERT_EQ(target->SetClipper(clipper), result::ok);
        EXPECT_EQ(Fill(*target, 5), c.expected);
        EXPECT_EQ(ChangedPixels(ReadPixels(*target), 0).count, c.drawn);
    }
}

// After both moves the surface is each clipper's only owner, so `first` expiring shows the surface
// dropped it when `second` replaced it.
TEST(SoftVideo, ReplacingAClipperLetsGoOfTheOldOne) {
    FullScreen screen;
    std::shared_ptr<platform::Clipper> first;
    std::shared_ptr<platform::Clipper> second;
    ASSERT_EQ(screen.device->CreateClipper(0, first), result::ok);
    ASSERT_EQ(screen.device->CreateClipper(0, second), result::ok);
    const std::weak_ptr<platform::Clipper> watch = first;
    ASSERT_EQ(screen.back->SetClipper(std::move(first)), result::ok);
    ASSERT_EQ(screen.back->SetClipper(std::move(second)), result::ok);
    EXPECT_TRUE(watch.expired());
}

TEST(SoftVideo, InjectedFaultsHitTheChosenInvocations) {
    FullScreen screen;
    // The plan lets one Flip through, fails the next two with surfaceLost and then passes again;
    // failed flips present nothing, so two frames are counted while Calls counts all four
    // attempts.
    screen.platform->Faults().Fail("Flip", {.after = 1, .times = 2, .result = result::surfaceLost});
    const Result expected[] = {result::ok, result::surfaceLost, result::surfaceLost, result::ok};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(screen.primary->Flip(nullptr, platform::flipFlags::wait), expected[i]);
    }
    EXPECT_EQ(screen.platform->FrameCount(), 2);
    EXPECT_EQ(screen.platform->Faults().Calls("Flip"), 4);

    // timesAlways keeps failing every CreateSurface until Clear removes the plan, after which
    // creation succeeds.
    screen.platform->Faults().Fail("CreateSurface",
                                   {.after = 0, .times = platform::common::FaultPlan::timesAlways, .result = result::outOfMemory});
    platform::SurfaceDescription description{platform::descriptionFlags::caps | platform::descriptionFlags::width |
                                                 platform::descriptionFlags::height,
                                             platform::caps::offscreenPlain, 4, 4, 0};
    std::unique_ptr<platform::VideoSurface> surface;
    EXPECT_EQ(screen.device->CreateSurface(description, surface), result::outOfMemory);
    EXPECT_EQ(screen.device->CreateSurface(description, surface), result::outOfMemory);
    screen.platform->Faults().Clear("CreateSurface");
    EXPECT_EQ(screen.device->CreateSurface(description, surface), result::ok);
}

// With no padding, a 16-bit mode gives 5-6-5 masks and an 8-bit mode zero masks. The primary
// accepts a palette only in the 8-bit mode and returns unsupported at 16 bits.
TEST(SoftVideo, SurfacesTakeTheDepthOfTheDisplayMode) {
    struct Case {
        std::int32_t bitsPerPixel;
        platform::PixelFormat expected;
    };
    const Case cases[] = {{16, {16, 0xF800, 0x07E0, 0x001F}}, {8, {8, 0, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bitsPerPixel);
        FullScreen screen(0, c.bitsPerPixel);
        auto surface = screen.Offscreen(3, 3);
        platform::PixelFormat format;
        ASSERT_EQ(surface->GetPixelFormat(format), result::ok);
        EXPECT_EQ(format.bitsPerPixel, c.expected.bitsPerPixel);
        EXPECT_EQ(format.redMask, c.expected.redMask);
        EXPECT_EQ(format.greenMask, c.expected.greenMask);
        EXPECT_EQ(format.blueMask, c.expected.blueMask);
        std::shared_ptr<platform::Palette> palette;
        ASSERT_EQ(screen.device->CreatePalette(platform::paletteCaps::eightBit | platform::paletteCaps::allow256, {},
                                               palette),
                  result::ok);
        EXPECT_EQ(screen.primary->SetPalette(palette), c.bitsPerPixel == 8 ? result::ok : result::unsupported);
    }
}

// Before a cooperative level is set, both the chain and SetDisplayMode return wrongMode. A 24-bit
// mode is unsupported, and the chain takes its width from the 320 x 240 mode. Resetting the
// primary and then the device clears the presenter's exclusive flag and mode.
TEST(SoftVideo, AFlippingChainNeedsExclusiveModeAndReleasingTheDeviceGivesTheDesktopBack) {
    auto platform = platform::memory::CreateMemoryPlatform({});
    std::unique_ptr<platform::VideoDevice> device;
    ASSERT_EQ(platform->Services().video.CreateDevice(device), result::ok);
    platform::SurfaceDescription chain{platform::descriptionFlags::caps | platform::descriptionFlags::backBufferCount,
                                       platform::caps::primarySurface | platform::caps::flip | platform::caps::complex,
                                       0, 0, 1};
    std::unique_ptr<platform::VideoSurface> primary;
    EXPECT_EQ(device->CreateSurface(chain, primary), result::wrongMode);
    EXPECT_EQ(device->SetDisplayMode(640, 480, 16, 0, 0), result::wrongMode);
    ASSERT_EQ(device->SetCooperativeLevel(3, platform::cooperative::fullScreen | platform::cooperative::exclusive),
              result::ok);
    EXPECT_EQ(device->SetDisplayMode(640, 480, 24, 0, 0), result::unsupported);
    ASSERT_EQ(device->SetDisplayMode(320, 240, 16, 0, 0), result::ok);
    EXPECT_TRUE(platform->Display().exclusive);
    EXPECT_EQ(platform->Presenter().Display().width, 320);
    ASSERT_EQ(device->CreateSurface(chain, primary), result::ok);
    platform::SurfaceDescription description;
    ASSERT_EQ(primary->GetSurfaceDescription(description), result::ok);
    EXPECT_EQ(description.width, 320);
    EXPECT_EQ(description.backBufferCount, 1);
    primary.reset();
    device.reset();
    EXPECT_FALSE(platform->Presenter().Display().exclusive);
    EXPECT_FALSE(platform->Presenter().Display().modeSet);
}

// Windowed use needs a normal cooperative level on a window, a primary without flip caps, a
// clipper bound to the window and a separate 640 x 480 surface. Copying that surface onto the
// window's 320 x 240 rectangle presents a frame at once, tagged with the window and sized to it.
TEST(SoftVideo, ACopyOntoTheWindowedPrimaryPresentsTheClientArea) {
    platform::common::VideoConfig desktop;
    desktop.desktopWidth = 1024;
    desktop.desktopHeight = 768;
    auto platform = platform::memory::CreateMemoryPlatform({}, desktop);
    auto& services = platform->Services();
    const auto procedure = [](platform::WindowHandle, std::uint32_t, std::uintptr_t, std::intptr_t) -> std::intptr_t {
        return 0;
    };
    platform::WindowClass windowClass;
    windowClass.procedure = procedure;
    windowClass.name = "W";
    ASSERT_TRUE(services.windows.RegisterClass(windowClass));
    platform::WindowDescription description;
    description.className = "W";
    description.area = Rect{100, 50, 420, 290};
    const platform::WindowHandle window = services.windows.CreateWindow(description);
    ASSERT_NE(window, 0u);
    std::unique_ptr<platform::VideoDevice> device;
    ASSERT_EQ(services.video.CreateDevice(device), result::ok);
    ASSERT_EQ(device->SetCooperativeLevel(window, platform::cooperative::normal), result::ok);
    std::unique_ptr<platform::VideoSurface> primary;
    ASSERT_EQ(device->CreateSurface({platform::descriptionFlags::caps, platform::caps::primarySurface, 0, 0, 0}, primary),
              result::ok);
    std::shared_ptr<platform::Clipper> clipper;
    ASSERT_EQ(device->CreateClipper(0, clipper), result::ok);
    ASSERT_EQ(clipper->SetWindow(window), result::ok);
    ASSERT_EQ(primary->SetClipper(clipper), result::ok);
    platform::SurfaceDescription backDescription{platform::descriptionFlags::caps | platform::descriptionFlags::width |
                                                     platform::descriptionFlags::height,
                                                 platform::caps::offscreenPlain, 640, 480, 0};
    std::unique_ptr<platform::VideoSurface> back;
    ASSERT_EQ(device->CreateSurface(backDescription, back), result::ok);
    ASSERT_EQ(Fill(*back, 0x00FF), result::ok);
    const Rect from{0, 0, 640, 480};
    // The client area is half the back buffer's size in each direction: the copy shrinks.
    const Rect to{100, 50, 420, 290};
    ASSERT_EQ(primary->Blt(&to, back.get(), &from, platform::blit::wait, nullptr), result::ok);
    ASSERT_EQ(platform->FrameCount(), 1);
    const auto& frame = platform->LastFrame();
    EXPECT_EQ(frame.window, window);
    EXPECT_EQ(frame.width, 320);
    EXPECT_EQ(frame.height, 240);
    EXPECT_EQ(frame.Pixel(0, 0), 0x00FF);
    EXPECT_EQ(frame.Pixel(319, 239), 0x00FF);
}

// Expected pictures come from the untouched `picture`, so the copy must act as if all of the
// source were read before any pixel was written, whichever way the rectangles overlap. In the
// keyed row, destinations 2 to 7 take source columns 0 to 5. Source column 4 is black, so
// destination 6 keeps its own 1 + 8 x 3 + 6 = 31.
TEST(SoftVideo, ACopyWithinOneSurfaceReadsThePictureAsItWasBefore) {
    struct Case {
        const char* name;
        Rect from;
        Rect to;
        bool keyed;
    };
    const Case cases[] = {
        {"overlap down and right", {0, 0, 6, 6}, {1, 1, 7, 7}, false},
        {"overlap up and left", {2, 2, 8, 8}, {0, 1, 6, 7}, false},
        {"overlap along one row, keyed", {0, 3, 8, 4}, {2, 3, 10, 4}, true},
        {"apart", {0, 0, 3, 3}, {5, 5, 8, 8}, false},
    };
    std::vector<std::vector<std::uint16_t>> picture(8, std::vector<std::uint16_t>(8));
    for (std::size_t y = 0; y < 8; ++y) {
        for (std::size_t x = 0; x < 8; ++x) {
            // Apart from column 4, every value is distinct and non-zero, so a pixel taken from the
            // wrong place shows and only column 4 meets the black key.
            picture[y][x] = static_cast<std::uint16_t>(x == 4 ? 0 : 1 + 8 * y + x);  // column 4 black
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FullScreen screen;
        auto surface = screen.Offscreen(8, 8);
        WritePixels(*surface, picture);
        const std::uint32_t flags = (c.keyed ? platform::blit::keySource : 0) | platform::blit::wait;
        ASSERT_EQ(surface->Blt(&c.to, surface.get(), &c.from, flags, nullptr), result::ok);
        std::vector<std::vector<std::uint16_t>> expected = picture;
        // The loops stop at 8 because the surface cuts the copy at its own edge, as in the row
        // case whose destination runs to 10.
        for (std::int32_t y = c.to.top; y < std::min(c.to.bottom, 8); ++y) {
            for (std::int32_t x = c.to.left; x < std::min(c.to.right, 8); ++x) {
                const std::uint16_t pixel = picture[static_cast<std::size_t>(y - c.to.top + c.from.top)]
                                                   [static_cast<std::size_t>(x - c.to.left + c.from.left)];
                if (!c.keyed || pixel != 0) {
                    expected[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = pixel;
                }
            }
        }
        EXPECT_EQ(ReadPixels(*surface), expected);
    }
}

}  // namespace
