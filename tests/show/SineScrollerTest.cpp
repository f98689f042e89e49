// The sine scroller: the glyph table, the rows of the wave, scrolling to the end, and clipping.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "show/SineScroller.h"
#include "tests/show/ShowRig.h"

namespace {

constexpr int fontPicture = testFontPicture;

// A scroller with the test font and `text`, its wave flat at `base` unless `amplitude` is given.
void Prepare(ShowRig& rig, show::SineScroller& scroller, const std::string& text, float amplitude = 44.0f,
             int base = 400) {
    // The ASSERTs in this helper return only from it, so a failed load leaves the calling test
    // running on an unloaded scroller.
    rig.SetScrollText(text);
    ASSERT_EQ(scroller.LoadFont(rig.Device(), rig.Graphics(), rig.Debug(), fontPicture, 18, 18, 16, 6, 640), 1);
    ASSERT_EQ(scroller.LoadText(rig.Resources()), 1);
    scroller.SetWave(2.0f, base, amplitude, 3);
}

// Moves the text so that the next Draw puts its first glyph's left edge at screen column sx.
void MoveFirstGlyphTo(ShowRig& rig, show::SineScroller& scroller, int sx, float amplitude, int base) {
    const float target = static_cast<float>(sx + 2);
    // The last argument to SetWave is the step one Draw moves the text, so setting it to ScrollX -
    // target lands exactly on target: from 640 with sx = 0 the step is 638 and ScrollX becomes 2.
    scroller.SetWave(2.0f, base, amplitude, static_cast<int>(scroller.ScrollX() - target));
    scroller.Draw(rig.Screen());
    ASSERT_EQ(scroller.ScrollX(), target);
    // Back to steps of 3, the next Draw moves to sx - 1 and puts the first glyph's left edge at
    // sx, one column right of the scroll position.
    scroller.SetWave(2.0f, base, amplitude, 3);
    // Clears what the positioning Draw painted.
    rig.Screen().Clear(0);
}

TEST(SineScroller, FindsEachGlyphInItsCellOfTheFontPicture) {
    struct Case { int code; std::int32_t x; std::int32_t y; };
    // 47 has index 15, the last column, at x = 1 + 15 * 19 = 286; 127 has index 95, column 15 of
    // row 5, at y = 1 + 5 * 19 = 96.
    const Case cases[] = {{32, 1, 1}, {47, 286, 1}, {49, 20, 20}, {65, 20, 39}, {127, 286, 96}};
    ShowRig rig;
    show::SineScroller scroller;
    Prepare(rig, scroller, "A");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const std::optional<platform::Point> origin = scroller.GlyphOrigin(static_cast<char>(c.code));
        ASSERT_TRUE(origin.has_value());
        EXPECT_EQ(origin->x, c.x);
        EXPECT_EQ(origin->y, c.y);
    }
}

TEST(SineScroller, HasNoGlyphForCodesOutsideTheFont) {
    // Codes below 32 or above 127; cast to char, 128 and up become negative where char is signed.
    const int codes[] = {0, 9, 31, 128, 200, 255};
    ShowRig rig;
    show::SineScroller scroller;
    Prepare(rig, scroller, "A");
    for (const int code : codes) {
        SCOPED_TRACE(code);
        EXPECT_FALSE(scroller.GlyphOrigin(static_cast<char>(code)).has_value());
    }
}

TEST(SineScroller, PutsEachGlyphOnTheRowOfTheWaveAtItsColumn) {
    // The wave's constant lies just below pi, so half and full periods land either side of the base.
    struct Case { int sx; int row; };
    // sx 0, 160 and 320 sit on the base row, 80 and 400 at the bottom, 240 and 560 at the top.
    const Case cases[] = {{0, 400},   {80, 443},  {160, 400}, {240, 356},
                          {320, 399}, {400, 443}, {560, 356}, {620, 383}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sx);
        // A fresh rig and scroller per case, so no pixels or scroll position carry over.
        ShowRig rig;
        show::SineScroller scroller;
        Prepare(rig, scroller, "M");
        MoveFirstGlyphTo(rig, scroller, c.sx, 44.0f, 400);
        scroller.Draw(rig.Screen());
        const std::optional<platform::Rect> lit = LitArea(rig.Screen());
        ASSERT_TRUE(lit.has_value());
        EXPECT_EQ(lit->left, c.sx);
        EXPECT_EQ(lit->top, c.row);
        EXPECT_EQ(lit->Width(), 17);
        EXPECT_EQ(lit->Height(), 17);
    }
}

TEST(SineScroller, ShowsOnlyTheColumnsOfAGlyphThatReachTheScreen) {
    struct Case { int sx; int visibleColumns; };
    // Glyphs are 17 wide: at sx = -10 columns 10 to 16 show, 7 of them; at -18 none; at 630
    // columns 630 to 639 show.
    const Case cases[] = {{-10, 7}, {-16, 1}, {-18, 0}, {630, 10}, {639, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sx);
        ShowRig rig;
        show::SineScroller scroller;
        Prepare(rig, scroller, "M");
        MoveFirstGlyphTo(rig, scroller, c.sx, 0.0f, 400);
        scroller.Draw(rig.Screen());
        const std::optional<platform::Rect> lit = LitArea(rig.Screen());
        if (c.visibleColumns == 0) {
            EXPECT_FALSE(lit.has_value());
            continue;
        }
        ASSERT_TRUE(lit.has_value());
        EXPECT_EQ(lit->Width(), c.visibleColumns);
        // The glyph's own columns: those cut off on the left are the ones missing.
        const int firstColumn = c.sx < 0 ? -c.sx : 0;
        for (int column = 0; column < c.visibleColumns; ++column) {
            SCOPED_TRACE(column);
            // Every glyph column has its own colour, so a copy shifted by one column, or read with
            // the wrong pitch, fails here.
            EXPECT_EQ(PixelAt(rig.Screen(), lit->left + column, 400), rig.FontPixel('M', firstColumn + column, 0));
        }
    }
}

TEST(SineScroller, SkipsCharactersWithoutAGlyphButKeepsTheirPlace) {
    ShowRig rig;
    show::SineScroller scroller;
    // Codes 31, 65, 200 and 127, with a flat wave at row 300.
    Prepare(rig, scroller, std::string("\x1F" "A" "\xC8" "\x7F"), 0.0f, 300);
    MoveFirstGlyphTo(rig, scroller, 100, 0.0f, 300);
    scroller.Draw(rig.Screen());
    // Cells at 100, 118, 136 and 154: only 'A' and code 127 have glyphs.
    EXPECT_EQ(CountLitPixels(rig.Screen()), 2 * 17 * 17);
    EXPECT_EQ(CountLitPixels(rig.Screen(), platform::Rect{118, 300, 135, 317}), 17 * 17);
    EXPECT_EQ(CountLitPixels(rig.Screen(), platform::Rect{154, 300, 171, 317}), 17 * 17);
}

TEST(SineScroller, RunsTheTextOffTheScreenInThreeHundredAndFiftyOneDraws) {
    ShowRig rig;
    show::SineScroller scroller;
    Prepare(rig, scroller, "QUILLON - RIDE THE WAVE");
    ASSERT_EQ(scroller.TextLength(), 23);
    ASSERT_EQ(scroller.TextWidth(), 413);
    EXPECT_EQ(scroller.ScrollX(), 640.0f);
    // 351 draws of 3 take 640 down to 640 - 1053 = -413, minus the text width, and the scroller is
    // still not done there.
    for (int draw = 1; draw <= 351; ++draw) {
        scroller.Draw(rig.Screen());
        ASSERT_EQ(scroller.IsDone(), 0) << "draw " << draw;
        // Exact float equality holds because every position is a small whole number.
        ASSERT_EQ(scroller.ScrollX(), 640.0f - 3.0f * static_cast<float>(draw)) << "draw " << draw;
    }
    EXPECT_EQ(scroller.ScrollX(), -413.0f);
    rig.Screen().Clear(0);
    // The 352nd draw finishes instead of moving: it reports 1, leaves the position at -413 and
    // paints nothing.
    EXPECT_EQ(scroller.Draw(rig.Screen()), 1);
    EXPECT_NE(scroller.IsDone(), 0);
    EXPECT_EQ(scroller.ScrollX(), -413.0f);
    EXPECT_EQ(CountLitPixels(rig.Screen()), 0);

    scroller.Restart();
    EXPECT_EQ(scroller.IsDone(), 0);
    // Restart goes back to 640, the screen width LoadFont was given.
    EXPECT_EQ(scroller.ScrollX(), 640.0f);
}

TEST(SineScroller, DrawsOnlyTheFirstGlyphAtTheStart) {
    ShowRig rig;
    show::SineScroller scroller;
    Prepare(rig, scroller, "MM");
    scroller.Draw(rig.Screen());
    // First glyph at 638, two of its columns on screen; the second at 656 is not drawn.
    const std::optional<platform::Rect> lit = LitArea(rig.Screen());
    ASSERT_TRUE(lit.has_value());
    // ScrollX 640 less 3 is 637, and the glyph's left edge is one column right of it.
    EXPECT_EQ(lit->left, 638);
    EXPECT_EQ(lit->right, 640);
}

TEST(SineScroller, WithoutItsStringDrawsNothingAndFinishes) {
    ShowRig rig;
    show::SineScroller scroller;
    ASSERT_EQ(scroller.LoadFont(rig.Device(), rig.Graphics(), rig.Debug(), fontPicture, 18, 18, 16, 6, 640), 1);
    // No string is set in the rig, so LoadText reports 0 but the scroller stays usable.
    EXPECT_EQ(scroller.LoadText(rig.Resources()), 0);
    scroller.SetWave(2.0f, 400, 44.0f, 3);
    EXPECT_EQ(scroller.TextLength(), 0);
    EXPECT_EQ(scroller.TextWidth(), -1);
    int draws = 0;
    while (scroller.IsDone() == 0 && draws < 1000) {
        scroller.Draw(rig.Screen());
        ++draws;
    }
    // 640 down to 1 in steps of 3 is 213 moves; the next Draw finds -1 + 1 = 0.
    EXPECT_EQ(draws, 214);
    EXPECT_EQ(CountLitPixels(rig.Screen()), 0);
}

TEST(SineScroller, CutsAnOverlongStringToFiveHundredAndElevenCharacters) {
    ShowRig rig;
    show::SineScroller scroller;
    Prepare(rig, scroller, std::string(600, 'x'));
    // 511 cells of 18 less one gives a width of 9197.
    EXPECT_EQ(scroller.TextLength(), 511);
    EXPECT_EQ(scroller.TextWidth(), 511 * 18 - 1);
}

TEST(SineScroller, RefusesCellsThatMakeNoFont) {
    struct Case { int cellWidth; int cellHeight; int perRow; int rows; int screenWidth; };
    // Each case makes one of cell width, cell height, cells per row, rows or screen width zero or
    // negative.
    const Case cases[] = {{0, 18, 16, 6, 640}, {18, -1, 16, 6, 640}, {18, 18, 0, 6, 640},
                          {18, 18, 16, -6, 640}, {18, 18, 16, 6, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cellWidth << " " << c.cellHeight << " " << c.perRow << " "
                                        << c.rows << " " << c.screenWidth);
        ShowRig rig;
        rig.SetScrollText("ABC");
        show::SineScroller scroller;
        EXPECT_EQ(scroller.LoadFont(rig.Device(), rig.Graphics(), rig.Debug(), fontPicture, c.cellWidth,
                                    c.cellHeight, c.perRow, c.rows, c.screenWidth),
                  0);
        EXPECT_FALSE(scroller.GlyphOrigin('A').has_value());
        (void)scroller.LoadText(rig.Resources());
        scroller.SetWave(2.0f, 400, 44.0f, 3);
        // LoadText's result is left unchecked; 300 draws bound the loop so a scroller that never
        // finishes fails the check below instead of hanging.
        for (int draw = 0; draw < 300 && scroller.IsDone() == 0; ++draw) {
            scroller.Draw(rig.Screen());
        }
        EXPECT_NE(scroller.IsDone(), 0);
        EXPECT_EQ(CountLitPixels(rig.Screen()), 0);
    }
}

}  // namespace
