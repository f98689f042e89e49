// Every step of the show's set-up made to fail in turn, through the real main routine on the memory
// backend: an essential step ends the program with status 1 and one line naming it; any other step
// leaves its element out of a show that runs a whole cycle and ends on Esc with status 0. Tear-down
// runs once in every case and gives back every surface, the display and the sound device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/DemoShow.h"
#include "app/Shell.h"
#include "platform/memory/MemoryPlatform.h"
#include "quillon_resources.h"

namespace {

using platform::common::FaultPlan;
using platform::memory::MemoryPlatform;
using show::SequencerState;

// Logo slide 113, fly-in 40, then one turn of scroller and credit lines: 352 + 218 + 181 + 159 + 177.
constexpr int cycleFrames = 113 + 40 + 352 + 218 + 181 + 159 + 177;

constexpr SequencerState allStates[] = {SequencerState::LogoSlideIn, SequencerState::CubeFlyIn,
                                        SequencerState::ScrollerRun, SequencerState::Credit1,
                                        SequencerState::Credit2,     SequencerState::Credit3,
                                        SequencerState::Credit4};

// The DemoShow as the shell sees it, with what each call did: the blits of every frame by state,
// and what set-up and tear-down left behind. Presses Esc once `framesToRun` frames have run.
class WatchedShow : public app::Show {
public:
    WatchedShow(MemoryPlatform& memory, int total) : platform(memory), framesToRun(total) {}

    bool SetUp(const app::ShowContext& context, std::string& failure) override {
        ++setUps;
        const bool made = show.SetUp(context, failure);
        moduleLoaded = show.CurrentSong() != nullptr;
        soundPlaying = platform.Wave().IsPlaying();
        sceneObjects = static_cast<int>(show.Scene().Objects().size());
        textLength = show.Scroller().TextLength();
        return made;
    }

    void RunFrame() override {
        const SequencerState state = show.Sequencer().State();
        const int before = platform.Faults().Calls("Blt");
        show.RunFrame();
        // The loop may run a frame or two more while the Esc makes its way to the quit message.
        if (frames < framesToRun) {
            blits[state] += platform.Faults().Calls("Blt") - before;
            ++framesIn[state];
        }
        if (++frames == framesToRun) {
            platform.PressEscape();
        }
    }

    void TearDown() override {
        ++tearDowns;
        show.TearDown();
    }

    // Blits per frame in `state`, over the frames run.
    [[nodiscard]] double BlitsPerFrame(SequencerState state) const {
        const auto count = framesIn.find(state);
        return count == framesIn.end() ? 0.0 : static_cast<double>(blits.at(state)) / count->second;
    }

    MemoryPlatform& platform;
    app::DemoShow show;
    int framesToRun;
    int setUps = 0;
    int tearDowns = 0;
    int frames = 0;
    bool moduleLoaded = false;
    bool soundPlaying = false;
    int sceneObjects = 0;
    int textLength = 0;
    std::map<SequencerState, int> blits;
    std::map<SequencerState, int> framesIn;
};

// What the element left out looks like from outside.
// A credit picture that cannot be loaded leaves its surface black, which every blit treats as
// transparent: the line is copied but shows nothing, so the count of blits stays (BlankCredit).
enum class Missing { Nothing, BlankCredit, Credit1, Credit2, Credit3, Credit4, Stars, Font, Text, Cubes, Music };

struct Injection {
    const char* call = nullptr;  // platform call made to fail
    int after = 0;               // invocations of it that succeed first
    bool always = false;         // fail every invocation from then on
    const char* dropName = nullptr;  // resource left out of the table, by name...
    int dropNumber = 0;              // ...or by number
    bool junkModule = false;         // the module resource replaced by bytes that are no module
};

// What a run of the shell left behind.
struct Outcome {
    int exitCode = -1;
    std::string errors;
    int setUps = 0;
    int tearDowns = 0;
    int frames = 0;
    bool moduleLoaded = false;
    bool soundPlaying = false;
    int sceneObjects = 0;
    int textLength = 0;
    std::map<SequencerState, double> blitsPerFrame;
    int surfacesAfterTearDown = -1;  // the starfield's and the font's stay until the show object goes
    int surfacesAfterShow = -1;
    bool displayExclusiveAfter = true;
    bool displayModeSetAfter = true;
    bool soundOpenAfter = true;
};

const std::vector<std::uint8_t>& JunkModule() {
    static const std::vector<std::uint8_t> junk(4096, 0x5A);
    return junk;
}

std::vector<platform::ResourceEntry> Resources(const Injection& injection) {
    std::vector<platform::ResourceEntry> kept;
    for (const platform::ResourceEntry& entry : quillon_resources_table()) {
        const bool named = entry.name != nullptr;
        if ((injection.dropName != nullptr && named && std::strcmp(injection.dropName, entry.name) == 0) ||
            (injection.dropNumber != 0 && !named && injection.dropNumber == entry.number)) {
            continue;
        }
        if (injection.junkModule && named && std::strcmp(entry.name, "TRACK") == 0) {
            kept.push_back(platform::ResourceEntry{"TRACK", 0, "XM", JunkModule().data(), JunkModule().size()});
            continue;
        }
        kept.push_back(entry);
    }
    return kept;
}

Outcome RunShow(const Injection& injection, int frames) {
    const std::vector<platform::ResourceEntry> table = Resources(injection);
    auto platform = platform::memory::CreateMemoryPlatform(table);
    // Every clock reading moves time on by 1 ms, so the busy-polling loop sees time pass.
    platform->Clock().SetStepPerReading(1);
    if (injection.call != nullptr) {
        platform->Faults().Fail(injection.call,
                                {.after = injection.after, .times = injection.always ? FaultPlan::timesAlways : 1});
    }
    Outcome outcome;
    {
        WatchedShow watched(*platform, frames);
        std::ostringstream errors;
        outcome.exitCode = app::RunMain(platform->Services(), watched, false, errors);
        outcome.errors = errors.str();
        outcome.setUps = watched.setUps;
        outcome.tearDowns = watched.tearDowns;
        outcome.frames = watched.frames;
        outcome.moduleLoaded = watched.moduleLoaded;
        outcome.soundPlaying = watched.soundPlaying;
        outcome.sceneObjects = watched.sceneObjects;
        outcome.textLength = watched.textLength;
        for (const SequencerState state : allStates) {
            outcome.blitsPerFrame[state] = watched.BlitsPerFrame(state);
        }
        outcome.surfacesAfterTearDown = platform->Video().SurfaceCount();
        outcome.displayExclusiveAfter = platform->Display().exclusive;
        outcome.displayModeSetAfter = platform->Display().modeSet;
        outcome.soundOpenAfter = platform->Wave().IsOpen();
    }
    outcome.surfacesAfterShow = platform->Video().SurfaceCount();
    return outcome;
}

void ExpectEverythingGivenBack(const Outcome& outcome) {
    EXPECT_EQ(outcome.setUps, 1);
    EXPECT_EQ(outcome.tearDowns, 1);
    EXPECT_LE(outcome.surfacesAfterTearDown, 2);
    EXPECT_EQ(outcome.surfacesAfterShow, 0);
    EXPECT_FALSE(outcome.displayExclusiveAfter);
    EXPECT_FALSE(outcome.displayModeSetAfter);
    EXPECT_FALSE(outcome.soundOpenAfter);
}

TEST(FaultMatrix, AnEssentialStepThatFailsEndsTheProgramWithOneLineAndStatusOne) {
    struct Case {
        const char* what;
        Injection injection;
        const char* line;  // the start of the one line on the error stream
    };
    const Case cases[] = {
        {"window class", {.call = "RegisterClass"}, "quillon: cannot create the window"},
        {"window", {.call = "CreateWindow"}, "quillon: cannot create the window"},
        {"display device", {.call = "CreateDevice"}, "quillon: cannot open the display"},
        {"exclusive mode", {.call = "SetCooperativeLevel"}, "quillon: cannot open the display"},
        {"display mode", {.call = "SetDisplayMode"}, "quillon: cannot open the display"},
        {"primary surface", {.call = "CreateSurface"}, "quillon: cannot open the display"},
        {"back buffer", {.call = "GetAttachedSurface"}, "quillon: cannot open the display"},
        {"cube layer", {.call = "CreateSurface", .after = 1}, "quillon: cannot create the 640 x 480 layer"},
        {"logo surface", {.call = "CreateSurface", .after = 2}, "quillon: cannot create the surface for the logo"},
        {"logo picture missing", {.dropNumber = 101}, "quillon: cannot load the logo picture"},
        {"logo picture load", {.call = "LoadImage"}, "quillon: cannot load the logo picture"},
        {"logo picture copy", {.call = "GetDC"}, "quillon: cannot load the logo picture"},
        {"sound device", {.call = "Open"}, "quillon: cannot open the sound device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = RunShow(c.injection, cycleFrames);
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_EQ(outcome.errors.rfind(c.line, 0), 0u) << outcome.errors;
        EXPECT_EQ(std::count(outcome.errors.begin(), outcome.errors.end(), '\n'), 1) << outcome.errors;
        EXPECT_EQ(outcome.frames, 0);
        if (std::strcmp(c.injection.call == nullptr ? "" : c.injection.call, "RegisterClass") == 0 ||
            std::strcmp(c.injection.call == nullptr ? "" : c.injection.call, "CreateWindow") == 0) {
            // Without a window the show is never set up, so there is nothing to tear down.
            EXPECT_EQ(outcome.setUps, 0);
            EXPECT_EQ(outcome.tearDowns, 0);
            continue;
        }
        ExpectEverythingGivenBack(outcome);
    }
}

TEST(FaultMatrix, AnyOtherStepThatFailsLeavesItsElementOutAndTheShowEndsOnEsc) {
    const Outcome whole = RunShow({}, cycleFrames);
    ASSERT_EQ(whole.exitCode, 0) << whole.errors;
    ASSERT_TRUE(whole.soundPlaying);
    ASSERT_GT(whole.sceneObjects, 0);
    ASSERT_GT(whole.textLength, 0);

    struct Case {
        const char* what;
        Injection injection;
        Missing missing;
    };
    // Surfaces in the order they are made: primary, layer, logo, credits 1 to 4, stars, font.
    // Pictures in the order they are loaded: logo, credits 1 to 4, font.
    const Case cases[] = {
        {"clipper", {.call = "CreateClipper"}, Missing::Nothing},
        {"clip list", {.call = "SetClipList"}, Missing::Nothing},
        {"credit 1 surface", {.call = "CreateSurface", .after = 3}, Missing::Credit1},
        {"credit 2 surface", {.call = "CreateSurface", .after = 4}, Missing::Credit2},
        {"credit 3 surface", {.call = "CreateSurface", .after = 5}, Missing::Credit3},
        {"credit 4 surface", {.call = "CreateSurface", .after = 6}, Missing::Credit4},
        {"credit 1 picture", {.call = "LoadImage", .after = 1}, Missing::BlankCredit},
        {"credit 2 picture", {.call = "LoadImage", .after = 2}, Missing::BlankCredit},
        {"credit 3 picture", {.call = "LoadImage", .after = 3}, Missing::BlankCredit},
        {"credit 4 picture", {.call = "LoadImage", .after = 4}, Missing::BlankCredit},
        {"credit 4 picture copy", {.call = "GetDC", .after = 4}, Missing::BlankCredit},
        {"stars", {.call = "CreateSurface", .after = 7}, Missing::Stars},
        {"font surface", {.call = "CreateSurface", .after = 8}, Missing::Font},
        {"font picture", {.call = "LoadImage", .after = 5}, Missing::Font},
        {"font picture missing", {.dropNumber = 102}, Missing::Font},
        {"text", {.dropNumber = 1}, Missing::Text},
        {"object file", {.dropName = "OBJ_DAT"}, Missing::Cubes},
        {"module missing", {.dropName = "TRACK"}, Missing::Music},
        {"module not an XM file", {.junkModule = true}, Missing::Music},
        {"ring handed to the device", {.call = "PlayLooping"}, Missing::Music},
        {"streaming thread", {.call = "Start"}, Missing::Music},
    };
    const std::map<Missing, SequencerState> creditStates = {{Missing::Credit1, SequencerState::Credit1},
                                                            {Missing::Credit2, SequencerState::Credit2},
                                                            {Missing::Credit3, SequencerState::Credit3},
                                                            {Missing::Credit4, SequencerState::Credit4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = RunShow(c.injection, cycleFrames);
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(outcome.errors, "");
        EXPECT_GE(outcome.frames, cycleFrames);
        EXPECT_LE(outcome.frames, cycleFrames + 3);
        ExpectEverythingGivenBack(outcome);
        // Fewer blits per frame exactly in the states that draw the missing element.
        for (const SequencerState state : allStates) {
            SCOPED_TRACE(static_cast<int>(state));
            const auto credit = creditStates.find(c.missing);
            const bool drawsIt = c.missing == Missing::Stars ||
                                 (credit != creditStates.end() && credit->second == state) ||
                                 ((c.missing == Missing::Font || c.missing == Missing::Text) &&
                                  state == SequencerState::ScrollerRun);
            if (drawsIt) {
                EXPECT_LT(outcome.blitsPerFrame.at(state), whole.blitsPerFrame.at(state));
            } else {
                EXPECT_EQ(outcome.blitsPerFrame.at(state), whole.blitsPerFrame.at(state));
            }
        }
        EXPECT_EQ(outcome.sceneObjects == 0, c.missing == Missing::Cubes);
        EXPECT_EQ(outcome.textLength == 0, c.missing == Missing::Text);
        EXPECT_EQ(outcome.soundPlaying, c.missing != Missing::Music);
    }
}

}  // namespace
