// The show's music on the memory backend: what the sound device plays, the failure line without a
// device, a silent show without its module or with sound off, and the order of the music stop.
#include "app/DemoShow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/Shell.h"
#include "audio/BlockFiller.h"
#include "audio/WaveOutput.h"
#include "platform/memory/MemoryPlatform.h"
#include "player/Song.h"
#include "player/XmLoader.h"
#include "quillon_resources.h"
#include "tests/support/XmWriter.h"

namespace {

// The two-pattern square song with a second note on channel 0 halfway through the second pattern.
std::vector<std::uint8_t> TestSong() {
    testsupport::XmSong song = testsupport::TwoPatternSquareSong();
    song.patterns[1].At(8, 0, 2) = testsupport::XmCell{37, 1, 0, 0, 0};
    return testsupport::WriteXm(song);
}

// The shipped resources plus `module` as the resource "TRACK" of type "XM" (when not empty).
std::vector<platform::ResourceEntry> ResourcesWith(const std::vector<std::uint8_t>& module) {
    std::vector<platform::ResourceEntry> entries;
    for (const platform::ResourceEntry& entry : quillon_resources_table()) {
        const bool isTrack = entry.type != nullptr && std::strcmp(entry.type, "XM") == 0;
        if (!isTrack) {
            entries.push_back(entry);
        }
    }
    if (!module.empty()) {
        entries.push_back(platform::ResourceEntry{"TRACK", 0, "XM", module.data(), module.size()});
    }
    return entries;
}

// The memory backend with a main window; `wave` and `threads` can be put in place of its own.
struct ShowRun {
    explicit ShowRun(const std::vector<platform::ResourceEntry>& resources) : table(resources) {
        platform = platform::memory::CreateMemoryPlatform(table);
        window = app::OpenShowWindow(platform->Services().windows);
        EXPECT_NE(window, 0u);
    }

    std::vector<platform::ResourceEntry> table;
    std::unique_ptr<platform::memory::MemoryPlatform> platform;
    platform::WindowHandle window = 0;
};

// What the device plays while the frames run: before each frame's 26 ms are consumed, the ring
// bytes at the play position; the blocks the device has left are mixed again after each frame.
std::vector<std::int16_t> PlayFrames(ShowRun& run, app::DemoShow& show, int frames) {
    platform::memory::MemoryWaveDevice& device = run.platform->Wave();
    std::vector<std::int16_t> played;
    std::uint64_t framesPlayed = 0;
    for (int frame = 1; frame <= frames; ++frame) {
        run.platform->Clock().Advance(app::framePeriod);
        show.RunFrame();
        const std::uint64_t target = static_cast<std::uint64_t>(frame) * app::framePeriod * 44100 / 1000;
        const std::span<const std::uint8_t> ring = device.Ring();
        const std::uint64_t ringFrames = ring.size() / 4;
        for (std::uint64_t f = framesPlayed; f < target; ++f) {
            std::int16_t pair[2] = {0, 0};
            if (ringFrames > 0) {
                const std::uint64_t at = (device.PlayedBytes() / 4 + (f - framesPlayed)) % ringFrames;
                std::memcpy(pair, ring.data() + at * 4, 4);
            }
            played.push_back(pair[0]);
            played.push_back(pair[1]);
        }
        device.Consume(target - framesPlayed);
        (void)show.Music().RefillPlayedBlocks();
        framesPlayed = target;
    }
    return played;
}

// The module rendered offline by a song of its own, by the design's rules, for ever.
std::vector<std::int16_t> RenderOffline(const std::vector<std::uint8_t>& bytes, std::size_t samples) {
    std::unique_ptr<player::Song> song =
        player::Song::Create(player::LoadModule(bytes), player::SongOptions{44100, player::RuleSet::Design, 0});
    EXPECT_NE(song, nullptr);
    std::vector<std::int16_t> rendered(samples);
    if (song) {
        EXPECT_EQ(song->Render(rendered.data(), samples / 2), samples / 2);
    }
    return rendered;
}

TEST(ShowMusic, TheDevicePlaysExactlyTheModulesSoundFrameAfterFrame) {
    const std::vector<std::uint8_t> song = TestSong();
    std::vector<std::int16_t> played;
    {
        ShowRun run(ResourcesWith(song));
        app::DemoShow show(audio::Streaming::Manual);
        std::string failure;
        ASSERT_TRUE(show.SetUp(app::ShowContext{run.platform->Services(), run.window, false}, failure)) << failure;
        ASSERT_NE(show.CurrentSong(), nullptr);
        EXPECT_TRUE(run.platform->Wave().IsPlaying());
        // 120 frames are 3.1 s of sound: the ring of 2 s has been mixed again in part.
        played = PlayFrames(run, show, 120);
        show.TearDown();
        EXPECT_FALSE(run.platform->Wave().IsOpen());
    }
    ASSERT_EQ(played.size(), 2u * 137592u);
    const std::vector<std::int16_t> expected = RenderOffline(song, played.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < played.size(); ++i) {
        differing += played[i] != expected[i] ? 1 : 0;
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_NE(std::count(played.begin(), played.end(), std::int16_t{0}), static_cast<std::ptrdiff_t>(played.size()));
}

TEST(ShowMusic, SetUpFailsOnlyWithoutASoundDeviceAndRunsSilentWithoutTheModule) {
    struct Case { const char* name; bool withModule; bool sound; bool deviceFails; bool setUp; bool opened; bool playing; };
    const Case cases[] = {
        {"module and device", true, true, false, true, true, true},
        {"no module resource", false, true, false, true, true, false},
        {"no sound device", true, true, true, false, false, false},
        {"sound turned off", true, false, true, true, false, false},
    };
    const std::vector<std::uint8_t> song = TestSong();
    const std::vector<std::uint8_t> none;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowRun run(ResourcesWith(c.withModule ? song : none));
        run.platform->Wave().SetOpenFails(c.deviceFails);
        app::DemoShow show(audio::Streaming::Manual);
        std::string failure;
        EXPECT_EQ(show.SetUp(app::ShowContext{run.platform->Services(), run.window, false, c.sound}, failure), c.setUp);
        if (!c.setUp) {
            EXPECT_NE(failure.find("sound device"), std::string::npos) << failure;
            EXPECT_NE(failure.find("--no-sound"), std::string::npos) << failure;
        } else {
            EXPECT_EQ(run.platform->FrameCount(), 0);
            show.RunFrame();
            EXPECT_EQ(run.platform->FrameCount(), 1);
        }
        EXPECT_EQ(run.platform->Wave().IsOpen(), c.opened);
        EXPECT_EQ(run.platform->Wave().IsPlaying(), c.playing);
        EXPECT_EQ(show.CurrentSong() != nullptr, c.playing);
        show.TearDown();
        EXPECT_FALSE(run.platform->Wave().IsOpen());
        EXPECT_EQ(show.CurrentSong(), nullptr);
    }
}

TEST(ShowMusic, TheModulePlaysByTheRulesItsResourcesName) {
    struct Case { const char* name; const char* rules; player::RuleSet expected; };
    const Case cases[] = {
        {"no rules resource: the built-in module's", nullptr, player::RuleSet::Design},
        {"ft2", "ft2", player::RuleSet::Ft2},
        {"design", "design", player::RuleSet::Design},
        {"only the exact word counts", "FT2\n", player::RuleSet::Design},
    };
    const std::vector<std::uint8_t> song = TestSong();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<platform::ResourceEntry> resources = ResourcesWith(song);
        if (c.rules != nullptr) {
            resources.push_back(platform::ResourceEntry{"TRACK", 0, "RULES", reinterpret_cast<const std::uint8_t*>(c.rules),
                                                        std::strlen(c.rules)});
        }
        ShowRun run(resources);
        app::DemoShow show(audio::Streaming::Manual);
        std::string failure;
        ASSERT_TRUE(show.SetUp(app::ShowContext{run.platform->Services(), run.window, false}, failure)) << failure;
        ASSERT_NE(show.CurrentSong(), nullptr);
        EXPECT_EQ(show.CurrentSong()->GetModule().rules, c.expected);
        show.TearDown();
    }
}

// Records the music stop as the device and the streaming thread see it, with the state of the
// show's wave output (set while the show runs).
std::vector<std::string> events;
const audio::WaveOutput* watchedOutput = nullptr;

std::string PlaybackState() {
    return watchedOutput != nullptr && watchedOutput->Filler().CurrentSong() != nullptr ? "song playing"
                                                                                         : "nothing playing";
}

class RecordingWave : public platform::WaveDevice {
public:
    explicit RecordingWave(platform::WaveDevice& wrapped) : inner(wrapped) {}
    bool Open(const platform::WaveFormat& format) override { return inner.Open(format); }
    bool PlayLooping(std::span<const std::uint8_t> ring) override { return inner.PlayLooping(ring); }
    std::uint64_t PlayedBytes() override { return inner.PlayedBytes(); }
    void Reset() override {
        events.push_back("device reset: " + PlaybackState());
        inner.Reset();
    }
    void Close() override {
        events.push_back("device closed: " + PlaybackState());
        inner.Close();
    }

private:
    platform::WaveDevice& inner;
};

class RecordingThread : public platform::Thread {
public:
    explicit RecordingThread(std::unique_ptr<platform::Thread> wrapped) : inner(std::move(wrapped)) {}
    void Join() override {
        inner->Join();
        // The song is still the current one: the stop has not got past the thread's end.
        events.push_back("thread joined: " + PlaybackState());
    }

private:
    std::unique_ptr<platform::Thread> inner;
};

class RecordingThreads : public platform::Threads {
public:
    explicit RecordingThreads(platform::Threads& wrapped) : inner(wrapped) {}
    std::unique_ptr<platform::Thread> Start(std::function<void()> body) override {
        std::unique_ptr<platform::Thread> started = inner.Start(std::move(body));
        return started ? std::make_unique<RecordingThread>(std::move(started)) : nullptr;
    }
    void RaiseCurrentPriority() override {}

private:
    platform::Threads& inner;
};

// The streaming thread's polls wait a real millisecond instead of racing the virtual clock on.
class RealSleepClock : public platform::Clock {
public:
    std::uint32_t Milliseconds() const override { return 0; }
    void Sleep(std::uint32_t) override { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
};

TEST(ShowMusic, TearDownStopsTheThreadBeforeTheModuleGoesAndClosesTheDeviceAfter) {
    const std::vector<std::uint8_t> song = TestSong();
    ShowRun run(ResourcesWith(song));
    platform::Services& memory = run.platform->Services();
    RecordingWave wave(memory.wave);
    RecordingThreads threads(memory.threads);
    RealSleepClock clock;
    platform::Services services{clock,         memory.windows, memory.video, memory.graphics,
                                memory.resources, wave,        threads,      memory.debug};
    app::DemoShow show;
    std::string failure;
    ASSERT_TRUE(show.SetUp(app::ShowContext{services, run.window, false}, failure)) << failure;
    watchedOutput = &show.Music();
    EXPECT_TRUE(show.Music().StreamingThreadRunning());
    // Let the thread refill a few blocks, so that it has been at work when the show stops.
    run.platform->Wave().Consume(5000);
    show.RunFrame();
    events.clear();
    show.TearDown();
    watchedOutput = nullptr;
    const std::vector<std::string> expected = {"thread joined: song playing", "device reset: nothing playing",
                                               "device closed: nothing playing"};
    EXPECT_EQ(events, expected);
    EXPECT_EQ(show.CurrentSong(), nullptr);
}

}  // namespace
