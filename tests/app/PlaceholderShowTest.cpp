// The stand-in show run by the real main routine on the memory backend: the display it takes,
// the frames it presents and what it gives back.
#include "app/PlaceholderShow.h"

#include <gtest/gtest.h>

#include <sstream>
#include <utility>

#include "app/Shell.h"
#include "platform/memory/MemoryPlatform.h"

namespace {

// Runs the placeholder and looks at the display and the cursor while its frames run.
class ObservedShow : public app::Show {
public:
    explicit ObservedShow(platform::memory::MemoryPlatform& memory) : rig(memory) {}

    bool SetUp(const app::ShowContext& context, std::string& failure) override {
        return inner.SetUp(context, failure);
    }
    void RunFrame() override {
        inner.RunFrame();
        display = rig.Display();
        cursorCount = rig.CursorCount();
        if (++frames == 5) {
            rig.PressEscape();
        }
    }
    void TearDown() override { inner.TearDown(); }

    platform::memory::MemoryPlatform& rig;
    app::PlaceholderShow inner;
    platform::common::DisplayState display;
    int cursorCount = 0;
    int frames = 0;
};

TEST(PlaceholderShow, PresentsBlackFramesAndGivesTheDesktopBack) {
    for (const bool windowed : {false, true}) {
        SCOPED_TRACE(windowed ? "windowed" : "full screen");
        const auto rig = platform::memory::CreateMemoryPlatform({});
        rig->Clock().SetStepPerReading(1);
        ObservedShow show(*rig);
        std::ostringstream errors;
        EXPECT_EQ(app::RunMain(rig->Services(), show, windowed, errors), 0);
        EXPECT_EQ(errors.str(), "");
        EXPECT_EQ(rig->FrameCount(), 5);

        const platform::memory::PresentedFrame& frame = rig->LastFrame();
        EXPECT_EQ(frame.width, 640);
        EXPECT_EQ(frame.height, 480);
        for (const auto& [x, y] : {std::pair{0, 0}, {639, 0}, {320, 240}, {0, 479}, {639, 479}}) {
            EXPECT_EQ(frame.Pixel(x, y), 0) << x << ", " << y;
        }
        // Full screen takes the display exclusively at 640 x 480 x 16; windowed leaves the mode alone.
        EXPECT_EQ(show.display.exclusive, !windowed);
        EXPECT_EQ(show.display.modeSet, !windowed);
        if (!windowed) {
            EXPECT_EQ(show.display.width, 640);
            EXPECT_EQ(show.display.height, 480);
            EXPECT_EQ(show.display.bitsPerPixel, 16);
        }
        EXPECT_LT(show.cursorCount, 0);
        // Tear-down released the device: the display is the desktop as it was.
        EXPECT_FALSE(rig->Display().exclusive);
        EXPECT_FALSE(rig->Display().modeSet);
    }
}

TEST(PlaceholderShow, FailsWithOneLineWhenTheDisplayModeIsRefused) {
    const auto rig = platform::memory::CreateMemoryPlatform({});
    rig->Clock().SetStepPerReading(1);
    rig->Presenter().SetChangeDisplayResult(platform::result::unsupported);
    app::PlaceholderShow show;
    std::ostringstream errors;
    EXPECT_EQ(app::RunMain(rig->Services(), show, false, errors), app::exitSetUpFailed);
    EXPECT_EQ(errors.str(), "quillon: cannot open the display: no full screen 640 x 480 at 16 bits per pixel\n");
    EXPECT_EQ(rig->FrameCount(), 0);
    EXPECT_FALSE(rig->Display().exclusive);
}

}  // namespace
