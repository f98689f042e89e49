// Tests of the wave output: opening, the prefill, the refill rule as the device moves (also across
// the ring's end and beyond 2^32 bytes), stopping the streaming thread in every state, and the
// song it owns while it plays.
#include "audio/WaveOutput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <latch>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "audio/BlockFiller.h"
#include "mixer/Voice.h"
#include "platform/common/FaultInjector.h"
#include "platform/memory/MemoryPlatform.h"
#include "player/Module.h"
#include "player/Replay.h"
#include "player/Song.h"
#include "player/XmLoader.h"
#include "tests/support/XmWriter.h"

namespace {

constexpr std::int32_t blockFrames = 884;  // at 44100
constexpr std::int32_t ringFrames = 88400;

// A clock for the streaming thread: each sleep counts, waits a real millisecond so the thread does
// not spin, and can be held so that the thread stands still while the device moves on.
class SteppingClock : public platform::Clock {
public:
    std::uint32_t Milliseconds() const override { return now.load(); }
    void Sleep(std::uint32_t milliseconds) override {
        std::unique_lock lock(mutex);
        now.fetch_add(milliseconds);
        ++sleeps;
        changed.notify_all();
        changed.wait(lock, [this] { return !held; });
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void Hold() {
        const std::lock_guard lock(mutex);
        held = true;
    }
    void Release() {
        const std::lock_guard lock(mutex);
        held = false;
        changed.notify_all();
    }
    // Returns once `count` more sleeps have begun. Since the thread sleeps after each pass, two
    // sleeps after a change of the device mean a whole pass has seen it.
    void WaitForSleeps(int count) {
        std::unique_lock lock(mutex);
        const int target = sleeps + count;
        changed.wait(lock, [&] { return sleeps >= target; });
    }

private:
    std::atomic<std::uint32_t> now{0};
    std::mutex mutex;
    std::condition_variable changed;
    int sleeps = 0;
    bool held = false;
};

// Ticks counted by the test module's tick handler; one tick per block (see TestModule).
std::atomic<int> ticks{0};

void CountingTick(player::Module& module, player::ReplayState&) noexcept {
    ticks.fetch_add(1);
    module.samplesPerTick = blockFrames;
}

// A song at 44100 whose only behaviour is its tick handler (by default CountingTick); it plays no
// sample and never ends.
std::unique_ptr<player::Song> TestSong(player::TickHandler tick = &CountingTick) {
    player::ModulePtr module = std::make_unique<player::Module>();
    module->tickHandler = tick;
    return player::Song::Create(std::move(module), player::SongOptions{44100, player::RuleSet::Design, 0});
}

// The memory wave device, real threads and the stepping clock, with the output opened at 44100.
class WaveOutputTest : public ::testing::Test {
protected:
    void SetUp() override { ticks = 0; }
    void TearDown() override { output.Close(); }

    void Open(audio::Streaming streaming) {
        ASSERT_TRUE(output.Open(44100, services, streaming));
    }

    [[nodiscard]] int FillCursor() const { return output.Filler().FillCursor(); }

    platform::common::FaultInjector faults;
    platform::memory::MemoryWaveDevice device{faults};
    platform::memory::MemoryThreads threads{faults};
    SteppingClock clock;
    audio::WaveServices services{device, threads, clock};
    audio::WaveOutput output;  // the last member: it closes before the device and the threads go
};

TEST_F(WaveOutputTest, OpenRefusesLowRatesAndADeviceThatWillNotOpen) {
    struct Case { const char* name; std::int32_t rate; bool deviceFails; bool opens; };
    const Case cases[] = {
        {"rate 0", 0, false, false},        {"negative rate", -44100, false, false},
        {"rate 344", 344, false, false},    {"no device", 44100, true, false},
        {"rate 345", 345, false, true},     {"rate 22050", 22050, false, true},
        {"rate 44100", 44100, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device.SetOpenFails(c.deviceFails);
        EXPECT_EQ(output.Open(c.rate, services), c.opens);
        EXPECT_EQ(device.IsOpen(), c.opens);
        EXPECT_EQ(output.DeviceOpen(), c.opens);
        if (c.opens) {
            EXPECT_EQ(device.Format().framesPerSecond, c.rate);
            EXPECT_EQ(device.Format().channels, 2);
            EXPECT_EQ(device.Format().bitsPerSample, 16);
            EXPECT_EQ(output.Filler().Geometry().mixRate, c.rate);
        }
        output.Close();
        EXPECT_FALSE(device.IsOpen());
    }
}

TEST_F(WaveOutputTest, StartMixesTheWholeRingTickFirstThenHandsItToTheDeviceOnce) {
    Open(audio::Streaming::Manual);
    std::unique_ptr<player::Song> song = TestSong();
    const player::Song* started = song.get();
    ASSERT_TRUE(output.Start(std::move(song)));
    EXPECT_EQ(output.PlayingSong(), started);
    // One tick per block, the first one due before the first frame.
    EXPECT_EQ(ticks.load(), audio::blockCount);
    EXPECT_EQ(started->GetModule().tickCountdown, 0);
    EXPECT_EQ(FillCursor(), 0);
    EXPECT_EQ(faults.Calls("PlayLooping"), 1);
    ASSERT_TRUE(device.IsPlaying());
    EXPECT_EQ(device.Ring().size(), static_cast<std::size_t>(ringFrames) * 4);
    EXPECT_EQ(static_cast<const void*>(device.Ring().data()), static_cast<const void*>(output.Filler().Ring().data()));
    EXPECT_EQ(device.PlayedBytes(), 0u);
    EXPECT_EQ(output.RefillPlayedBlocks(), 0);
    EXPECT_EQ(output.Stop().get(), started);
}

// The refill rule, as the streaming thread applies it at each poll: every block the device has left
// is mixed again, so the cursor ends on the block being played, also when the device has crossed
// the ring's end since the last poll.
TEST_F(WaveOutputTest, RefillFollowsThePlayPositionAlsoAcrossTheRingEnd) {
    struct Step { std::uint64_t frames; int filled; int cursor; };
    struct Case { const char* name; std::vector<Step> steps; };
    const Case cases[] = {
        {"steady play, a block at a time", {{blockFrames, 1, 1}, {blockFrames, 1, 2}, {blockFrames, 1, 3}}},
        {"inside a block nothing is due", {{blockFrames - 1, 0, 0}, {1, 1, 1}, {blockFrames / 2, 0, 1}}},
        {"a poll that missed several blocks", {{5 * blockFrames + 7, 5, 5}, {10 * blockFrames, 10, 15}}},
        {"held from block 97 into block 0", {{97 * blockFrames, 97, 97}, {3 * blockFrames, 3, 0}}},
        {"held from block 97 into block 1", {{97 * blockFrames, 97, 97}, {4 * blockFrames, 4, 1}}},
        {"held from block 97 into block 3", {{97 * blockFrames, 97, 97}, {6 * blockFrames + 100, 6, 3}}},
        {"held from block 99 into block 50", {{99 * blockFrames, 99, 99}, {51 * blockFrames, 51, 50}}},
        {"whole rings later", {{ringFrames + 2 * blockFrames, 2, 2}, {3 * ringFrames + blockFrames, 1, 3}}},
    };
    Open(audio::Streaming::Manual);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(output.Start(TestSong()));
        int expectedTicks = audio::blockCount;
        for (const Step& step : c.steps) {
            device.Consume(step.frames);
            EXPECT_EQ(output.RefillPlayedBlocks(), step.filled);
            EXPECT_EQ(FillCursor(), step.cursor);
            expectedTicks += step.filled;
        }
        EXPECT_EQ(ticks.exchange(0), expectedTicks);
        EXPECT_NE(output.Stop(), nullptr);
    }
}

TEST_F(WaveOutputTest, PlayPositionBeyondFourGigabytesDoesNotJump) {
    Open(audio::Streaming::Manual);
    ASSERT_TRUE(output.Start(TestSong()));
    // 2^32 bytes are 2^30 frames: go to three blocks before that and refill, then cross it.
    const std::uint64_t wrapFrames = std::uint64_t{1} << 30;
    device.Consume(wrapFrames - 3 * blockFrames);
    (void)output.RefillPlayedBlocks();
    std::uint64_t frames = wrapFrames - 3 * blockFrames;
    for (int step = 0; step < 6; ++step) {
        SCOPED_TRACE(step);
        device.Consume(blockFrames);
        frames += blockFrames;
        EXPECT_EQ(output.RefillPlayedBlocks(), 1);
        EXPECT_EQ(FillCursor(), static_cast<int>((frames % ringFrames) / blockFrames));
    }
    EXPECT_GT(device.PlayedBytes(), std::uint64_t{0xFFFFFFFF});
    EXPECT_NE(output.Stop(), nullptr);
}

TEST(PlayingBlock, CountsWholeFramesModuloTheRing) {
    struct Case { std::uint64_t bytes; int block; };
    const Case cases[] = {{0, 0},
                          {4 * blockFrames - 1, 0},
                          {4 * blockFrames, 1},
                          {4 * (ringFrames - 1), 99},
                          {4 * ringFrames, 0},
                          {std::uint64_t{1} << 32, static_cast<int>(((std::uint64_t{1} << 30) % ringFrames) / blockFrames)},
                          {(std::uint64_t{1} << 32) + 4 * ringFrames, static_cast<int>(((std::uint64_t{1} << 30) % ringFrames) / blockFrames)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(audio::PlayingBlock(c.bytes, ringFrames, blockFrames), c.block);
    }
}

TEST_F(WaveOutputTest, StopWithoutPlaybackFreesNothingAndStartRefusesNoSong) {
    Open(audio::Streaming::Thread);
    EXPECT_EQ(output.Stop(), nullptr);
    EXPECT_FALSE(output.Start(nullptr));
    EXPECT_TRUE(output.Filler().Ring().empty());
    EXPECT_FALSE(device.IsPlaying());
    EXPECT_EQ(ticks.load(), 0);

    // Stopping again after a playback leaves the ring with the device until the close.
    ASSERT_TRUE(output.Start(TestSong()));
    EXPECT_NE(output.Stop(), nullptr);
    EXPECT_EQ(output.Stop(), nullptr);
    EXPECT_FALSE(output.StreamingThreadRunning());
    EXPECT_TRUE(device.IsPlaying());
    EXPECT_FALSE(output.Filler().Ring().empty());
    output.Close();
    EXPECT_FALSE(device.IsOpen());
    EXPECT_TRUE(output.Filler().Ring().empty());
}

TEST_F(WaveOutputTest, StartRefusesASongOfAnotherRateOrWithoutADevice) {
    EXPECT_FALSE(output.Start(TestSong()));
    EXPECT_EQ(output.PlayingSong(), nullptr);
    ASSERT_TRUE(output.Open(22050, services));
    EXPECT_FALSE(output.Start(TestSong()));
    EXPECT_EQ(output.PlayingSong(), nullptr);
    EXPECT_FALSE(output.StreamingThreadRunning());
    EXPECT_FALSE(device.IsPlaying());
    EXPECT_EQ(ticks.load(), 0);
}

TEST_F(WaveOutputTest, ThreadRefillsAsTheDevicePlaysAndCatchesUpAfterBeingHeldAcrossTheRingEnd) {
    Open(audio::Streaming::Thread);
    ASSERT_TRUE(output.Start(TestSong()));
    ASSERT_TRUE(output.StreamingThreadRunning());
    struct Step { std::uint64_t frames; int cursor; };
    // Steady play to block 97, then the thread is held while the device goes on to block 3.
    const Step steady[] = {{blockFrames, 1}, {10 * blockFrames, 11}, {86 * blockFrames + 3, 97}};
    int expectedTicks = audio::blockCount;
    for (const Step& step : steady) {
        SCOPED_TRACE(step.cursor);
        device.Consume(step.frames);
        clock.WaitForSleeps(2);
        EXPECT_EQ(FillCursor(), step.cursor);
    }
    expectedTicks += 97;
    clock.Hold();
    clock.WaitForSleeps(1);
    device.Consume(6 * blockFrames);
    clock.Release();
    clock.WaitForSleeps(2);
    EXPECT_EQ(FillCursor(), 3);
    expectedTicks += 6;
    EXPECT_EQ(ticks.load(), expectedTicks);
    EXPECT_NE(output.Stop(), nullptr);
    EXPECT_FALSE(output.StreamingThreadRunning());
    EXPECT_EQ(ticks.load(), expectedTicks);
}

// The gate a tick handler waits at, to hold the streaming thread inside a block fill.
struct FillGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool armed = false;
    bool inside = false;
    bool open = false;
};
FillGate gate;

void GatedTick(player::Module& module, player::ReplayState&) noexcept {
    module.samplesPerTick = blockFrames;
    std::unique_lock lock(gate.mutex);
    if (gate.armed) {
        gate.inside = true;
        gate.changed.notify_all();
        gate.changed.wait(lock, [] { return gate.open; });
    }
}

TEST_F(WaveOutputTest, StopWaitsForAFillUnderWayThenEndsTheThread) {
    Open(audio::Streaming::Thread);
    ASSERT_TRUE(output.Start(TestSong(&GatedTick)));
    {
        const std::lock_guard lock(gate.mutex);
        gate.armed = true;
        gate.inside = false;
        gate.open = false;
    }
    device.Consume(blockFrames);
    {
        std::unique_lock lock(gate.mutex);
        gate.changed.wait(lock, [] { return gate.inside; });
    }
    // The stop cannot end before the streaming thread has left the fill it is held in: it joins
    // that thread. So once the stopper has begun its call, StopPlayback has not returned for as
    // long as the gate stays shut.
    std::atomic<bool> stopped{false};
    std::latch calling{1};
    std::thread stopper([&] {
        calling.count_down();
        EXPECT_NE(output.Stop(), nullptr);
        stopped = true;
    });
    calling.wait();
    EXPECT_FALSE(stopped.load());
    {
        const std::lock_guard lock(gate.mutex);
        gate.open = true;
        gate.changed.notify_all();
    }
    stopper.join();
    EXPECT_TRUE(stopped.load());
    EXPECT_FALSE(output.StreamingThreadRunning());
    EXPECT_EQ(output.PlayingSong(), nullptr);
    EXPECT_EQ(output.Filler().CurrentSong(), nullptr);
    EXPECT_EQ(FillCursor(), 1);
}

// Threads whose bodies begin only when the test lets them, and which tell when someone starts
// joining one of them.
class LateThreads : public platform::Threads {
public:
    std::unique_ptr<platform::Thread> Start(std::function<void()> body) override {
        std::unique_ptr<platform::Thread> thread = inner.Start([this, body = std::move(body)] {
            std::unique_lock lock(mutex);
            changed.wait(lock, [this] { return begin; });
            lock.unlock();
            body();
        });
        if (!thread) {
            return nullptr;
        }
        return std::make_unique<WatchedThread>(*this, std::move(thread));
    }
    void RaiseCurrentPriority() override {}
    void Begin() {
        const std::lock_guard lock(mutex);
        begin = true;
        changed.notify_all();
    }
    // Returns once a thread of these has been asked to join.
    void WaitForJoin() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return joining; });
    }

private:
    class WatchedThread : public platform::Thread {
    public:
        WatchedThread(LateThreads& owner, std::unique_ptr<platform::Thread> thread)
            : threads(owner), inner(std::move(thread)) {}
        ~WatchedThread() override { inner.reset(); }
        void Join() override {
            {
                const std::lock_guard lock(threads.mutex);
                threads.joining = true;
                threads.changed.notify_all();
            }
            inner->Join();
        }

    private:
        LateThreads& threads;
        std::unique_ptr<platform::Thread> inner;
    };

    platform::common::FaultInjector faults;
    platform::memory::MemoryThreads inner{faults};
    std::mutex mutex;
    std::condition_variable changed;
    bool begin = false;
    bool joining = false;
};

TEST_F(WaveOutputTest, StopBeforeTheThreadBeganEndsItWithoutAFill) {
    LateThreads late;
    ASSERT_TRUE(output.Open(44100, audio::WaveServices{device, late, clock}));
    ASSERT_TRUE(output.Start(TestSong()));
    device.Consume(10 * blockFrames);
    std::thread stopper([&] { EXPECT_NE(output.Stop(), nullptr); });
    // The stop asks the thread to end before it joins it: once it joins, the thread may begin.
    late.WaitForJoin();
    late.Begin();
    stopper.join();
    EXPECT_EQ(ticks.load(), audio::blockCount);
    EXPECT_EQ(FillCursor(), 0);
    EXPECT_FALSE(output.StreamingThreadRunning());
    output.Close();
}

TEST_F(WaveOutputTest, FailuresOfTheDeviceOrTheThreadLeavePlaybackStopped) {
    struct Case { const char* call; };
    const Case cases[] = {{"PlayLooping"}, {"Start"}};
    Open(audio::Streaming::Thread);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        faults.Fail(c.call, platform::common::FaultPlan{});
        EXPECT_FALSE(output.Start(TestSong()));
        EXPECT_EQ(output.PlayingSong(), nullptr);
        EXPECT_EQ(output.Filler().CurrentSong(), nullptr);
        EXPECT_FALSE(output.StreamingThreadRunning());
        EXPECT_FALSE(device.IsPlaying());
        faults.ClearAll();
    }
}

// A song whose first channel plays a looped tone, read by the loader, played for ever.
std::unique_ptr<player::Song> ToneSong() {
    testsupport::XmSong song = testsupport::MinimalSong();
    testsupport::XmSample tone;
    tone.values = std::vector<std::int16_t>(32, 100);
    tone.loopBits = testsupport::xmLoopForward;
    tone.loopLength = 32;
    song.instruments.push_back(testsupport::SingleSampleInstrument(tone));
    song.patterns[0].At(0, 0, song.channels) = testsupport::XmCell{49, 1, 0, 0, 0};
    return player::Song::Create(player::LoadModule(testsupport::WriteXm(song)),
                                player::SongOptions{44100, player::RuleSet::Design, 0});
}

// The song is the output's while it plays: Stop ends the thread first and only then hands the
// song back, whole; starting another song ends the first one's playback the same way.
TEST_F(WaveOutputTest, StopHandsBackTheSongOnlyAfterTheThreadHasEnded) {
    Open(audio::Streaming::Thread);
    std::unique_ptr<player::Song> first = ToneSong();
    ASSERT_NE(first, nullptr);
    const player::Song* firstSong = first.get();
    ASSERT_TRUE(output.Start(std::move(first)));
    EXPECT_NE(firstSong->GetMixer().VoiceAt(0).sample, nullptr);
    device.Consume(3 * blockFrames);
    clock.WaitForSleeps(2);
    ASSERT_TRUE(output.Start(ToneSong()));
    EXPECT_TRUE(output.StreamingThreadRunning());
    EXPECT_NE(output.PlayingSong(), firstSong);
    device.Consume(3 * blockFrames);
    clock.WaitForSleeps(2);
    std::unique_ptr<player::Song> back = output.Stop();
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(output.StreamingThreadRunning());
    EXPECT_EQ(output.PlayingSong(), nullptr);
    EXPECT_EQ(output.Filler().CurrentSong(), nullptr);
    // Every block the device played, the prefill and the three refills, came from this song.
    EXPECT_EQ(back->FramesRendered(), static_cast<std::int64_t>(audio::blockCount + 3) * blockFrames);
    EXPECT_TRUE(device.IsPlaying());
}

}  // namespace
