// The starfield: a reproducible field, the wrap at the right edge, and a canvas left black.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "show/Starfield.h"
#include "tests/show/ShowRig.h"

namespace {

// Each Next must return the next listed value, so every fresh generator starts from the same
// state.
TEST(RunTimeRandom, StartsFromTheRunTimeLibrarysDefaultState) {
    show::RunTimeRandom random;
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (const int value : expected) {
        SCOPED_TRACE(value);
        EXPECT_EQ(random.Next(), value);
    }
}

// Both fields' first stars take the same first three values. This shows that each CreateStars
// starts the generator afresh rather than continuing where the last field left off.
TEST(Starfield, CreatesTheSameFieldOnEveryRun) {
    ShowRig rig;
    show::Starfield first;
    show::Starfield second;
    ASSERT_EQ(first.CreateStars(rig.Device(), 300, 640, 480), 1);
    ASSERT_EQ(second.CreateStars(rig.Device(), 300, 640, 480), 1);
    ASSERT_EQ(first.Stars().size(), 300u);
    ASSERT_EQ(second.Stars().size(), 300u);
    // The first star takes the generator's first three values: 41, 18467 and 6334.
    EXPECT_EQ(first.Stars()[0].x, 41);
    // 41 is already below the width of 640, so x stays 41. y is 18467 reduced by the height of
    // 480, and the layer is 6334 reduced by 5, giving layers 0 to 4.
    EXPECT_EQ(first.Stars()[0].y, 18467 % 480);
    EXPECT_EQ(first.Stars()[0].layer, 6334 % 5);
    for (std::size_t i = 0; i < 300; ++i) {
        SCOPED_TRACE(i);
        const show::Star& star = first.Stars()[i];
        EXPECT_EQ(star.x, second.Stars()[i].x);
        EXPECT_EQ(star.y, second.Stars()[i].y);
        EXPECT_EQ(star.layer, second.Stars()[i].layer);
        EXPECT_TRUE(star.x >= 0 && star.x < 640 && star.y >= 0 && star.y < 480);
        EXPECT_TRUE(star.layer >= 0 && star.layer <= 4);
    }
}

// The cases trace each layer's step. Layer 0 moves 4 (635 to 639), layer 1 moves 3 (100 + 3 x 3 =
// 109), layer 2 moves 2 and layer 3 moves 1. A star that reaches exactly 640 lands at column 0.
TEST(Starfield, MovesEachLayerAtItsSpeedAndWrapsToTheLeftEdge) {
    struct Case { std::int32_t layer; std::int32_t x; int updates; std::int32_t expectedX; };
    const Case cases[] = {
        {0, 636, 1, 0},    // 640 is not a column: the overshoot is dropped
        {0, 635, 1, 639},
        {1, 100, 3, 109},
        {1, 637, 1, 0},
        {2, 637, 1, 639},
        {2, 638, 1, 0},
        {3, 638, 2, 0},
        {4, 300, 5, 300},  // never moves
        {7, 300, 5, 300},  // no such layer: left alone
    };
    ShowRig rig;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "layer " << c.layer << " from " << c.x);
        // One hand-placed star at row 123, so the test can check that Update moves only x.
        const show::Star chosen[] = {{c.x, 123, c.layer}};
        show::Starfield field;
        ASSERT_EQ(field.CreateStars(rig.Device(), chosen, 640, 480), 1);
        for (int i = 0; i < c.updates; ++i) {
            field.Update();
        }
        EXPECT_EQ(field.Stars()[0].x, c.expectedX);
        EXPECT_EQ(field.Stars()[0].y, 123);
        EXPECT_EQ(field.Stars()[0].layer, c.layer);
    }
}

// Draw takes one more step before plotting. Layer 0 goes from 635 to 639, layer 1 from 10 to 13,
// and layer 2 goes from 10 to 14 after Update plus Draw. Each layer has its own colour value.
TEST(Starfield, DrawMovesOnceMoreThenPlotsInTheLayersShade) {
    struct Case { std::int32_t layer; std::int32_t x; bool updateFirst; int column; std::uint16_t colour; };
    const Case cases[] = {
        {0, 635, false, 639, 0xFFFF},
        {1, 10, false, 13, 0xD6BA},
        {2, 10, true, 14, 0xAD75},
        {3, 638, true, 0, 0x8430},  // 638 -> 639 by Update, -> 0 by Draw, plotted at column 0
    };
    ShowRig rig;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "layer " << c.layer << " from " << c.x);
        const show::Star chosen[] = {{c.x, 200, c.layer}};
        show::Starfield field;
        ASSERT_EQ(field.CreateStars(rig.Device(), chosen, 640, 480), 1);
        display::OffscreenSurface& screen = rig.Screen();
        // Cleared so that the single lit pixel can only come from this Draw.
        screen.Clear(0);
        if (c.updateFirst) {
            field.Update();
        }
        EXPECT_EQ(field.Draw(screen, 0, 0, 640, 480, 0, 0), 1);
        EXPECT_EQ(field.Stars()[0].x, c.column);
        EXPECT_EQ(PixelAt(screen, c.column, 200), c.colour);
        EXPECT_EQ(CountLitPixels(screen), 1);
    }
}

// Layer 4 stars are never plotted.
TEST(Starfield, LeavesHiddenLayerStarsOffTheScreen) {
    ShowRig rig;
    const show::Star chosen[] = {{10, 10, 4}, {20, 20, 4}};
    show::Starfield field;
    ASSERT_EQ(field.CreateStars(rig.Device(), chosen, 640, 480), 1);
    field.Draw(rig.Screen(), 0, 0, 640, 480, 0, 0);
    EXPECT_EQ(CountLitPixels(rig.Screen()), 0);
}

// The field's own canvas must stay black before and after every Draw, so that no star from an
// earlier frame is carried into the next.
TEST(Starfield, ShowsNoStarOfAnEarlierFrame) {
    ShowRig rig;
    show::Starfield field;
    ASSERT_EQ(field.CreateStars(rig.Device(), 300, 640, 480), 1);
    EXPECT_EQ(CountLitPixels(field.Canvas()), 0);  // black from the start, before any Draw
    int visible = 0;
    for (const show::Star& star : field.Stars()) {
        visible += star.layer < 4 ? 1 : 0;
    }
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        rig.Screen().Clear(0);
        field.Update();
        field.Draw(rig.Screen(), 0, 0, 640, 480, 0, 0);
        EXPECT_EQ(CountLitPixels(field.Canvas()), 0);
        // Stars may share a pixel, so at most one lit pixel per visible star, and most of them lit.
        const int lit = CountLitPixels(rig.Screen());
        EXPECT_LE(lit, visible);
        // Integer division: with 270 visible stars, more than 243 pixels must be lit.
        EXPECT_GT(lit, visible * 9 / 10);
    }
}

// A zero or negative size, or a count of -1, makes CreateStars return 0 with no stars. Update and
// Draw still return 1 and plot nothing.
TEST(Starfield, StaysEmptyWhenItCannotBeMade) {
    struct Case { int count; int width; int height; };
    const Case cases[] = {{300, 0, 480}, {300, 640, 0}, {300, -640, 480}, {-1, 640, 480}};
    ShowRig rig;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " stars in " << c.width << " x " << c.height);
        rig.Screen().Clear(0);
        show::Starfield field;
        EXPECT_EQ(field.CreateStars(rig.Device(), c.count, c.width, c.height), 0);
        EXPECT_TRUE(field.Stars().empty());
        EXPECT_EQ(field.Update(), 1);
        EXPECT_EQ(field.Draw(rig.Screen(), 0, 0, 640, 480, 0, 0), 1);
        EXPECT_EQ(CountLitPixels(rig.Screen()), 0);
    }
}

TEST(Starfield, NeverPlotsAStarPlacedOutsideTheField) {
    ShowRig rig;
    // Draw moves the layer 3 star from -5 to -4, still outside the field. The other two stars lie
    // on rows 480 and -1, outside the 480 rows.
    const show::Star chosen[] = {{-5, 10, 3}, {10, 480, 0}, {10, -1, 0}};
    show::Starfield field;
    ASSERT_EQ(field.CreateStars(rig.Device(), chosen, 640, 480), 1);
    field.Draw(rig.Screen(), 0, 0, 640, 480, 0, 0);
    EXPECT_EQ(CountLitPixels(rig.Screen()), 0);
}

// Each case fails one Lock in a single Draw. Whichever lock fails, the canvas must end black, and
// a later Draw without faults must keep it black.
TEST(Starfield, LeavesTheCanvasBlackWhenALockFails) {
    struct Case {
        const char* name;
        int failingLock;  // of the two locks of a Draw: 0 plots the stars, 1 blacks them out again
    };
    const Case cases[] = {{"no stars plotted", 0}, {"stars not blacked out", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The device comes from a memory platform of its own, so faults set on that platform reach
        // this field's locks.
        std::unique_ptr<platform::memory::MemoryPlatform> memory = platform::memory::CreateMemoryPlatform({});
        std::unique_ptr<platform::VideoDevice> device;
        ASSERT_EQ(memory->Services().video.CreateDevice(device), platform::result::ok);
        display::OffscreenSurface screen;
        ASSERT_EQ(screen.Create(*device, 640, 480, platform::caps::videoMemory), 1);
        show::Starfield field;
        ASSERT_EQ(field.CreateStars(*device, 300, 640, 480), 1);
        // `after` skips that many Lock calls before failing, and `times` limits the failure to one
        // call.
        memory->Faults().Fail("Lock", {.after = c.failingLock, .times = 1});
        field.Draw(screen, 0, 0, 640, 480, 0, 0);
        memory->Faults().ClearAll();
        EXPECT_EQ(CountLitPixels(field.Canvas()), 0);
        field.Draw(screen, 0, 0, 640, 480, 0, 0);
        EXPECT_EQ(CountLitPixels(field.Canvas()), 0);
    }
}

}  // namespace
