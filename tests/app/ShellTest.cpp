// The main routine on the memory backend: frame pacing on the virtual clock, the ways the program
// ends, and what a failed set-up does.
#include "app/Shell.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/Show.h"
#include "platform/memory/MemoryPlatform.h"

namespace {

using platform::memory::MemoryPlatform;

// A show that records when its frames run and can act from inside a frame.
class RecordingShow : public app::Show {
public:
    explicit RecordingShow(MemoryPlatform& memory) : rig(memory) {}

    bool SetUp(const app::ShowContext& context, std::string& failure) override {
        ++setUps;
        window = context.window;
        windowed = context.windowed;
        if (!setUpSucceeds) {
            failure = failureText;
        }
        return setUpSucceeds;
    }

    void RunFrame() override {
        ++frames;
        starts.push_back(rig.Clock().Milliseconds());
        rig.Clock().Advance(costs.empty() ? frameCost : costs[static_cast<std::size_t>(frames - 1) % costs.size()]);
        ends.push_back(rig.Clock().Milliseconds());
        if (onFrame) {
            onFrame(frames);
        }
    }

    void TearDown() override { ++tearDowns; }

    MemoryPlatform& rig;
    bool setUpSucceeds = true;
    std::string failureText;
    std::uint32_t frameCost = 0;  // milliseconds each frame takes
    std::vector<std::uint32_t> costs;  // when not empty: the frames' costs in turn, over and over
    std::function<void(int frame)> onFrame;

    int setUps = 0;
    int frames = 0;
    int tearDowns = 0;
    platform::WindowHandle window = 0;
    bool windowed = false;
    std::vector<std::uint32_t> starts;
    std::vector<std::uint32_t> ends;
};

std::unique_ptr<MemoryPlatform> MakeRig(std::uint32_t startTime) {
    auto rig = platform::memory::CreateMemoryPlatform({});
    rig->Clock().Set(startTime);
    // Every clock reading moves time on by 1 ms, so the busy-polling loop sees time pass.
    rig->Clock().SetStepPerReading(1);
    return rig;
}

struct Outcome {
    int exitCode = -1;
    std::string errors;
};

Outcome RunShell(MemoryPlatform& rig, app::Show& show, bool windowed = false) {
    std::ostringstream errors;
    const int exitCode = app::RunMain(rig.Services(), show, windowed, errors);
    return {exitCode, errors.str()};
}

TEST(MainLoop, StartsEachFrameAtLeast26MillisecondsAfterThePreviousOneEnded) {
    struct Case {
        const char* name;
        std::uint32_t start;
        std::uint32_t frameCost;
    };
    const Case cases[] = {
        {"instant frames", 1000, 0},
        {"frames longer than the threshold", 1000, 40},
        {"frames of exactly the threshold", 1000, 25},
        {"tick count wrapping during the run", 0xFFFFFFFFu - 300u, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rig = MakeRig(c.start);
        RecordingShow show(*rig);
        show.frameCost = c.frameCost;
        constexpr int frameCount = 30;
        show.onFrame = [&](int frame) {
            if (frame == frameCount) {
                rig->PressEscape();
            }
        };
        const Outcome run = RunShell(*rig, show);
        EXPECT_EQ(run.exitCode, 0);
        ASSERT_GE(show.frames, frameCount);
        for (std::size_t i = 1; i < show.starts.size(); ++i) {
            SCOPED_TRACE(i);
            // The loop's reading after a frame comes 1 ms after the show's end reading, and its reading
            // before the next frame 1 ms before the show's start reading: the loop saw `pause`.
            const std::uint32_t pause = show.starts[i] - show.ends[i - 1] - 2;
            // At least 26 ms, and no more: the loop polls and starts the frame at the first reading past 25.
            EXPECT_EQ(pause, 26u);
        }
    }
}

// The frame start times of a loop that polls without pause: it sees every millisecond of the clock,
// so each frame starts at the first reading more than frameThreshold ms after the previous frame
// ended. Frames end `cost(i)` ms after they start; the first waits for the threshold after `start`.
std::vector<std::uint32_t> PollingFrameStarts(std::uint32_t start, const std::vector<std::uint32_t>& costs,
                                              std::size_t frames) {
    std::vector<std::uint32_t> starts;
    std::uint32_t now = start;
    std::uint32_t lastFrameEnd = start;
    while (starts.size() < frames) {
        if (now - lastFrameEnd > app::frameThreshold) {
            starts.push_back(now);
            now += costs[(starts.size() - 1) % costs.size()];
            lastFrameEnd = now;
        } else {
            ++now;
        }
    }
    return starts;
}

// Costs between 0 and 60 ms that vary from frame to frame without a pattern.
std::vector<std::uint32_t> VaryingCosts(std::size_t count) {
    std::vector<std::uint32_t> costs;
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < count; ++i) {
        state = state * 1103515245u + 12345u;
        costs.push_back((state >> 16) % 61);
    }
    return costs;
}

TEST(MainLoop, WaitsBetweenFramesYetStartsThemOnTheReadingsOfAPollingLoop) {
    struct Case {
        const char* name;
        std::uint32_t start;
        std::vector<std::uint32_t> costs;
        bool keysWhileWaiting;  // other keys arrive at odd moments between frames
    };
    const Case cases[] = {
        {"instant frames", 1000, {0}, false},
        {"frames of 1, 24, 25, 26 and 40 ms", 1000, {1, 24, 25, 26, 40}, false},
        {"costs that vary from frame to frame", 77, VaryingCosts(97), false},
        {"the tick count wrapping, varying costs", 0xFFFFFFFFu - 1500u, VaryingCosts(31), false},
        {"keys between frames, varying costs, across the wrap", 0xFFFFFFFFu - 700u, VaryingCosts(13), true},
    };
    constexpr int frameCount = 120;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint32_t> expected = PollingFrameStarts(c.start, c.costs, frameCount);
        auto rig = platform::memory::CreateMemoryPlatform({});
        rig->Clock().Set(c.start);
        // No step per reading: the virtual clock moves only by the frames' costs and the loop's
        // waits, so a loop that polled instead of waiting would never see a frame fall due.
        RecordingShow show(*rig);
        show.costs = c.costs;
        if (c.keysWhileWaiting) {
            for (std::size_t i = 0; i + 1 < expected.size(); i += 3) {
                // Inside the pause before the next frame, at a different point each time.
                rig->PressKeyAt(expected[i + 1] - 1 - static_cast<std::uint32_t>(i % 20), 'A', 2);
            }
        }
        show.onFrame = [&](int frame) {
            if (frame == frameCount) {
                rig->PressEscape();
            }
        };
        EXPECT_EQ(RunShell(*rig, show).exitCode, 0);
        EXPECT_EQ(show.starts, expected);
    }
}

TEST(MainLoop, EscDuringAWaitEndsTheShowAtOnceWithoutAnotherFrame) {
    const auto rig = platform::memory::CreateMemoryPlatform({});
    rig->Clock().Set(5000);
    RecordingShow show(*rig);
    show.frameCost = 3;
    const std::vector<std::uint32_t> expected = PollingFrameStarts(5000, {3}, 4);
    // Esc 10 ms into the pause after the fourth frame, long before the fifth is due.
    const std::uint32_t escAt = expected.back() + 3 + 10;
    rig->PressKeyAt(escAt, platform::key::escape);
    EXPECT_EQ(RunShell(*rig, show).exitCode, 0);
    EXPECT_EQ(show.starts, expected);
    EXPECT_EQ(show.tearDowns, 1);
    // The wait ended when Esc came, and nothing waited after it.
    EXPECT_EQ(rig->Clock().Peek(), escAt);
}

TEST(MainLoop, EndsWithTearDownOnceAndExitCodeZero) {
    struct Case {
        const char* name;
        std::function<void(MemoryPlatform&)> end;
    };
    const Case cases[] = {
        {"one Esc", [](MemoryPlatform& rig) { rig.PressEscape(); }},
        {"Esc held down with auto-repeat", [](MemoryPlatform& rig) { rig.PressEscape(5); }},
        {"a close request", [](MemoryPlatform& rig) { rig.RequestClose(); }},
        {"a close request and Esc together",
         [](MemoryPlatform& rig) {
             rig.RequestClose();
             rig.PressEscape(2);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rig = MakeRig(5000);
        RecordingShow show(*rig);
        show.onFrame = [&](int frame) {
            if (frame == 3) {
                c.end(*rig);
            }
        };
        const Outcome run = RunShell(*rig, show);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.errors, "");
        EXPECT_EQ(show.setUps, 1);
        EXPECT_EQ(show.tearDowns, 1);
        EXPECT_GE(show.frames, 3);
        EXPECT_LE(show.frames, 4);
    }
}

TEST(MainLoop, KeepsRunningThroughOtherKeys) {
    const auto rig = MakeRig(0);
    RecordingShow show(*rig);
    show.onFrame = [&](int frame) {
        if (frame == 2) {
            rig->PressKey('A');
            rig->PressKey(platform::key::space, 3);
            rig->PressKey(platform::key::enter);
        }
        if (frame == 10) {
            rig->PressEscape();
        }
    };
    const Outcome run = RunShell(*rig, show);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(show.frames, 10);
    EXPECT_EQ(show.tearDowns, 1);
}

TEST(MainLoop, GivesTheShowItsWindowAndMode) {
    for (const bool windowed : {false, true}) {
        SCOPED_TRACE(windowed ? "windowed" : "full screen");
        const auto rig = MakeRig(0);
        RecordingShow show(*rig);
        platform::WindowHandle mainWindow = 0;
        show.onFrame = [&](int) {
            mainWindow = rig->Windows().MainWindow();
            rig->PressEscape();
        };
        EXPECT_EQ(RunShell(*rig, show, windowed).exitCode, 0);
        EXPECT_NE(show.window, 0u);
        EXPECT_EQ(show.window, mainWindow);
        EXPECT_EQ(show.windowed, windowed);
    }
}

TEST(MainLoop, FailedSetUpPrintsOneLineRunsNoFrameAndTearsDownOnce) {
    struct Case {
        const char* name;
        std::string failure;
        std::string expectedLine;
        bool quitDuringSetUp;  // an ordinary quit (exit code 0) is queued ahead of the failure
    };
    const Case cases[] = {
        {"a named failure", "cannot open the display: no mode", "quillon: cannot open the display: no mode\n", false},
        {"no reason given", "", "quillon: the show could not be set up\n", false},
        {"an ordinary quit already queued", "cannot open the display: gone", "quillon: cannot open the display: gone\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rig = MakeRig(0);
        RecordingShow show(*rig);
        show.setUpSucceeds = false;
        show.failureText = c.failure;
        if (c.quitDuringSetUp) {
            rig->Windows().PostQuitMessage(0);
        }
        // A key already waiting must not change the outcome.
        rig->PressEscape();
        const Outcome run = RunShell(*rig, show);
        EXPECT_EQ(run.exitCode, app::exitSetUpFailed);
        EXPECT_EQ(run.errors, c.expectedLine);
        EXPECT_EQ(show.frames, 0);
        EXPECT_EQ(show.tearDowns, 1);
    }
}

TEST(MainLoop, ReportsAWindowThatCannotBeMadeWithoutSettingUpTheShow) {
    for (const char* call : {"RegisterClass", "CreateWindow"}) {
        SCOPED_TRACE(call);
        const auto rig = MakeRig(0);
        rig->Faults().Fail(call, {});
        RecordingShow show(*rig);
        const Outcome run = RunShell(*rig, show);
        EXPECT_EQ(run.exitCode, app::exitSetUpFailed);
        EXPECT_EQ(run.errors, "quillon: cannot create the window\n");
        EXPECT_EQ(show.setUps, 0);
        EXPECT_EQ(show.tearDowns, 0);
    }
}

// Tools and tests that run the show's frames without the main routine open the same window; nothing
// they post or the backend reports ends it.
TEST(ShowWindow, OpenedOutsideTheMainRoutineIgnoresEveryMessage) {
    const auto rig = MakeRig(0);
    platform::WindowSystem& windows = rig->Services().windows;
    const platform::WindowHandle window = app::OpenShowWindow(windows);
    ASSERT_NE(window, 0u);
    rig->PressEscape();
    rig->RequestClose();
    ASSERT_TRUE(windows.PostMessage(window, platform::message::destroy, 0, 0));
    std::vector<std::uint32_t> taken;
    platform::Message message;
    while (windows.PeekMessage(message)) {
        taken.push_back(message.id);
        windows.TranslateMessage(message);
        windows.DispatchMessage(message);
    }
    const std::vector<std::uint32_t> expected = {platform::message::destroy, platform::message::keyDown,
                                                 platform::message::close};
    EXPECT_EQ(taken, expected);
    EXPECT_TRUE(rig->Windows().IsWindow(window));
}

}  // namespace
