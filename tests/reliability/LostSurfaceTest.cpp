// Surfaces lost in the middle of the show (another program took the display, or the user switched
// away): the show has no recovery for them, but frames go on being run, nothing hangs, the
// sequencer keeps its count and Esc still ends the program with status 0 after tear-down.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/DemoShow.h"
#include "app/Shell.h"
#include "platform/memory/MemoryPlatform.h"
#include "quillon_resources.h"

namespace {

using platform::memory::MemoryPlatform;

enum class Loss { Surfaces, DisplayTaken, DisplayTakenAndGivenBack };

// Runs the whole show through the shell; at frame `lossFrame` the surfaces are lost in the way the
// case asks, and Esc is pressed after `frames` frames.
class LosingShow : public app::Show {
public:
    LosingShow(MemoryPlatform& memory, Loss how, int atFrame, int total)
        : platform(memory), loss(how), lossFrame(atFrame), frames(total) {}

    bool SetUp(const app::ShowContext& context, std::string& failure) override { return show.SetUp(context, failure); }

    void RunFrame() override {
        ++run;
        if (run == lossFrame) {
            if (loss == Loss::Surfaces) {
                platform.LoseSurfaces();
            } else {
                platform.Presenter().SetDisplayTaken(true);
            }
        }
        if (loss == Loss::DisplayTakenAndGivenBack && run == lossFrame + 10) {
            platform.Presenter().SetDisplayTaken(false);
        }
        show.RunFrame();
        if (run == lossFrame - 1) {
            presentedBeforeLoss = platform.FrameCount();
        }
        if (run == frames) {
            platform.PressEscape();
        }
    }

    void TearDown() override {
        ++tearDowns;
        show.TearDown();
    }

    MemoryPlatform& platform;
    Loss loss;
    int lossFrame;
    int frames;
    // Blocks are refilled only on request: a streaming thread sleeping on the virtual clock would
    // move it on between frames and let a frame or two run after Esc.
    app::DemoShow show{audio::Streaming::Manual};
    int run = 0;
    int tearDowns = 0;
    int presentedBeforeLoss = 0;
};

TEST(LostSurfaces, FramesGoOnWithoutAHangAndEscStillEndsTheShow) {
    struct Case {
        const char* what;
        Loss loss;
        int lossFrame;  // in the logo slide, the fly-in, the scroller and a credit line
    };
    const Case cases[] = {
        {"surfaces lost during the logo slide", Loss::Surfaces, 50},
        {"surfaces lost during the scroller", Loss::Surfaces, 300},
        {"display taken during the fly-in", Loss::DisplayTaken, 130},
        {"display taken and given back during a credit line", Loss::DisplayTakenAndGivenBack, 600},
    };
    constexpr int frames = 900;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto platform = platform::memory::CreateMemoryPlatform(quillon_resources_table());
        platform->Clock().SetStepPerReading(1);
        int presented = 0;
        std::ostringstream errors;
        {
            LosingShow show(*platform, c.loss, c.lossFrame, frames);
            EXPECT_EQ(app::RunMain(platform->Services(), show, false, errors), 0);
            EXPECT_EQ(show.run, frames);
            EXPECT_EQ(show.tearDowns, 1);
            EXPECT_EQ(show.presentedBeforeLoss, c.lossFrame - 1);
            // The sequencer keeps counting frames: by frame 900 it is past the scroller.
            EXPECT_EQ(show.show.Sequencer().State(), show::SequencerState::Credit2);
            presented = platform->FrameCount();
        }
        EXPECT_EQ(errors.str(), "");
        // No recovery: nothing is presented after the loss, and nothing is presented twice.
        EXPECT_EQ(presented, c.lossFrame - 1);
        EXPECT_EQ(platform->Video().SurfaceCount(), 0);
        EXPECT_FALSE(platform->Display().exclusive);
        EXPECT_FALSE(platform->Wave().IsOpen());
    }
}

}  // namespace
