// The whole picture side of the show on the memory backend: the phases and their lengths in frames,
// what a frame shows, set-up and tear-down when parts of the show are missing, and the show run by
// the main routine.
#include "app/DemoShow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/Shell.h"
#include "platform/memory/MemoryPlatform.h"
#include "quillon_resources.h"

namespace {

using show::SequencerState;

// The shipped resources less the ones a test leaves out.
std::vector<platform::ResourceEntry> ResourcesWithout(std::string_view name, int number) {
    std::vector<platform::ResourceEntry> kept;
    for (const platform::ResourceEntry& entry : quillon_resources_table()) {
        const bool dropped = entry.name != nullptr ? name == entry.name : number == entry.number;
        if (!dropped) {
            kept.push_back(entry);
        }
    }
    return kept;
}

// A show on the memory backend with its window, ready for SetUp.
struct ShowRun {
    explicit ShowRun(std::span<const platform::ResourceEntry> resources)
        : platform(platform::memory::CreateMemoryPlatform(resources)),
          window(app::OpenShowWindow(platform->Services().windows)) {
        EXPECT_NE(window, 0u);
    }

    bool SetUp() { return show.SetUp(app::ShowContext{platform->Services(), window, false}, failure); }

    SequencerState Frame() {
        const SequencerState before = show.Sequencer().State();
        platform->Clock().Advance(app::framePeriod);
        show.RunFrame();
        return before;
    }

    std::unique_ptr<platform::memory::MemoryPlatform> platform;
    platform::WindowHandle window = 0;
    // Music is set up, but blocks are refilled only on request: no streaming thread moves the virtual clock.
    app::DemoShow show{audio::Streaming::Manual};
    std::string failure;
};

struct Phase {
    SequencerState state;
    int frames;
};

// Runs frames until `count` phases have ended and returns them in order.
std::vector<Phase> RunPhases(ShowRun& run, std::size_t count) {
    std::vector<Phase> phases;
    Phase current{run.Frame(), 1};
    while (phases.size() < count) {
        const SequencerState state = run.Frame();
        if (state == current.state) {
            ++current.frames;
        } else {
            phases.push_back(current);
            current = Phase{state, 1};
        }
    }
    return phases;
}

TEST(DemoShow, RunsThePhasesForTheirDesignedNumberOfFrames) {
    ShowRun run(quillon_resources_table());
    ASSERT_TRUE(run.SetUp()) << run.failure;
    EXPECT_EQ(run.show.Sequencer().SlidePos(), 641.0f);
    EXPECT_EQ(run.show.Settings().cubeDepth, -2000);

    const std::vector<Phase> phases = RunPhases(run, 9);
    // The scroller phase includes the frame that finds the text gone; 351 frames draw it.
    const Phase expected[] = {
        {SequencerState::LogoSlideIn, 113}, {SequencerState::CubeFlyIn, 40}, {SequencerState::ScrollerRun, 352},
        {SequencerState::Credit1, 218},     {SequencerState::Credit2, 181},  {SequencerState::Credit3, 159},
        {SequencerState::Credit4, 177},     {SequencerState::ScrollerRun, 352}, {SequencerState::Credit1, 218},
    };
    ASSERT_EQ(phases.size(), std::size(expected));
    for (std::size_t i = 0; i < phases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(phases[i].state, expected[i].state);
        EXPECT_EQ(phases[i].frames, expected[i].frames);
    }
    EXPECT_EQ(run.show.Settings().cubeDepth, 0);
    run.show.TearDown();
}

TEST(DemoShow, SlidesTheLogoInWithSinglePrecisionSteps) {
    ShowRun run(quillon_resources_table());
    ASSERT_TRUE(run.SetUp()) << run.failure;
    run.Frame();
    EXPECT_EQ(run.show.Sequencer().SlidePos(), 641.0f - 0.1f);
    EXPECT_EQ(run.show.Sequencer().SlideSpeed(), 0.1f);
    // The first frame draws the logo at x = 641, off the screen: the frame holds only stars.
    const platform::memory::PresentedFrame& first = run.platform->LastFrame();
    int otherPixels = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const std::uint16_t pixel = first.Pixel(x, y);
            otherPixels += (pixel != 0 && pixel != 0xFFFF && pixel != 0xD6BA && pixel != 0xAD75 && pixel != 0x8430);
        }
    }
    EXPECT_EQ(otherPixels, 0);

    while (run.show.Sequencer().State() == SequencerState::LogoSlideIn) {
        run.Frame();
    }
    EXPECT_LE(run.show.Sequencer().SlidePos(), 0.0f);
    EXPECT_NEAR(run.show.Sequencer().SlidePos(), -3.1f, 0.05f);
    EXPECT_EQ(run.show.Sequencer().SlideSpeed(), 0.0f);
    run.show.TearDown();
}

TEST(DemoShow, DrawsTheCubesInTheSceneLayerOnceTheyFlyIn) {
    ShowRun run(quillon_resources_table());
    ASSERT_TRUE(run.SetUp()) << run.failure;
    while (run.show.Sequencer().State() != SequencerState::ScrollerRun) {
        run.Frame();
    }
    run.Frame();
    // Around the centre of the first cube (right of and below the screen centre) the cubes'
    // colours show: greens and blues, never white stars.
    const platform::memory::PresentedFrame& frame = run.platform->LastFrame();
    int cubePixels = 0;
    for (int y = 200; y < 330; ++y) {
        for (int x = 240; x < 400; ++x) {
            const std::uint16_t pixel = frame.Pixel(x, y);
            cubePixels += (pixel != 0 && (pixel & 0xF800) <= 0x1000 && pixel != 0xFFFF) ? 1 : 0;
        }
    }
    EXPECT_GT(cubePixels, 2000);
    run.show.TearDown();
}

TEST(DemoShow, RunsWithoutTheElementsWhosePicturesOrFileAreMissing) {
    struct Case {
        const char* name;
        int number;
    };
    const Case cases[] = {{"OBJ_DAT", 0}, {"", 102}, {"", 106}, {"", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + std::to_string(c.number));
        const std::vector<platform::ResourceEntry> resources = ResourcesWithout(c.name, c.number);
        ShowRun run(resources);
        ASSERT_TRUE(run.SetUp()) << run.failure;
        const std::vector<Phase> phases = RunPhases(run, 4);
        EXPECT_EQ(phases[3].state, SequencerState::Credit1);
        run.show.TearDown();
        EXPECT_FALSE(run.platform->Display().exclusive);
    }
}

TEST(DemoShow, FailsSetUpWhenAnEssentialPartIsMissingAndTearsDownWhatWasMade) {
    struct Case {
        const char* what;
        const char* call;
        int after;
        bool dropLogo;
        const char* failure;
    };
    const Case cases[] = {
        {"display", "SetDisplayMode", 0, false, "cannot open the display"},
        {"layer", "CreateSurface", 1, false, "cannot create the 640 x 480 layer"},
        {"logo surface", "CreateSurface", 2, false, "cannot create the surface for the logo"},
        {"logo picture", nullptr, 0, true, "cannot load the logo picture"},
        {"logo copy", "GetDC", 0, false, "cannot load the logo picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<platform::ResourceEntry> resources =
            c.dropLogo ? ResourcesWithout("", 101) : ResourcesWithout("", -1);
        ShowRun run(resources);
        if (c.call != nullptr) {
            run.platform->Faults().Fail(c.call, {.after = c.after, .times = 1});
        }
        EXPECT_FALSE(run.SetUp());
        EXPECT_EQ(run.failure.rfind(c.failure, 0), 0u) << run.failure;
        run.show.TearDown();
        run.show.TearDown();  // a second tear-down finds nothing left to give back
        EXPECT_FALSE(run.platform->Display().exclusive);
        EXPECT_FALSE(run.platform->Display().modeSet);
    }
}

TEST(DemoShow, LeavesTheCubesOutOfAFrameWhoseLayerCannotBeLocked) {
    ShowRun run(quillon_resources_table());
    ASSERT_TRUE(run.SetUp()) << run.failure;
    while (run.show.Sequencer().State() != SequencerState::ScrollerRun) {
        run.Frame();
    }
    run.platform->Faults().Fail("Lock", {.after = 0, .times = platform::common::FaultPlan::timesAlways});
    for (int i = 0; i < 5; ++i) {
        run.Frame();
    }
    EXPECT_EQ(run.show.Sequencer().State(), SequencerState::ScrollerRun);
    run.platform->Faults().ClearAll();
    run.show.TearDown();
}

// The show run by the main routine, silent, with a look at the display and the cursor from inside
// each frame; Esc comes during the fifth.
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
    app::DemoShow inner{audio::Streaming::Manual};
    platform::common::DisplayState display;
    int cursorCount = 0;
    int frames = 0;
};

TEST(DemoShow, UnderTheMainRoutineTakesTheDisplayHidesTheCursorAndGivesTheDesktopBack) {
    for (const bool windowed : {false, true}) {
        SCOPED_TRACE(windowed ? "windowed" : "full screen");
        const auto rig = platform::memory::CreateMemoryPlatform(quillon_resources_table());
        rig->Clock().SetStepPerReading(1);
        ObservedShow show(*rig);
        std::ostringstream errors;
        EXPECT_EQ(app::RunMain(rig->Services(), show, windowed, errors, false), 0);
        EXPECT_EQ(errors.str(), "");
        EXPECT_EQ(show.frames, 5);
        EXPECT_EQ(rig->FrameCount(), 5);
        EXPECT_EQ(rig->LastFrame().width, 640);
        EXPECT_EQ(rig->LastFrame().height, 480);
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

TEST(DemoShow, UnderTheMainRoutineADisplayRefusedEndsWithOneLineAndNoFrame) {
    struct Case {
        bool windowed;
        const char* line;
    };
    const Case cases[] = {
        {false, "quillon: cannot open the display: no full screen 640 x 480 at 16 bits per pixel\n"},
        {true, "quillon: cannot open the display: no 640 x 480 back buffer in a window\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.windowed ? "windowed" : "full screen");
        const auto rig = platform::memory::CreateMemoryPlatform(quillon_resources_table());
        rig->Clock().SetStepPerReading(1);
        rig->Presenter().SetChangeDisplayResult(platform::result::unsupported);
        app::DemoShow show(audio::Streaming::Manual);
        std::ostringstream errors;
        EXPECT_EQ(app::RunMain(rig->Services(), show, c.windowed, errors, false), app::exitSetUpFailed);
        EXPECT_EQ(errors.str(), c.line);
        EXPECT_EQ(rig->FrameCount(), 0);
        EXPECT_FALSE(rig->Display().exclusive);
    }
}

}  // namespace
