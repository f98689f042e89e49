// Tests of the wave output: opening, the prefill, the refill rule as the device moves (also across
// the ring's end and beyond 2^32 bytes), and stopping the streaming thread in every state.
#include "audio/WaveOutput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/BlockFiller.h"
#include "audio/Voice.h"
#include "platform/common/FaultInjector.h"
#include "platform/memory/MemoryPlatform.h"
#include "player/Module.h"
#include "player/ResourceStream.h"
#include "player/StreamCallbacks.h"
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

void CountingTick(player::Module& module) noexcept {
    ticks.fetch_add(1);
    module.samplesPerTick = blockFrames;
}

// A module whose only behaviour is its tick handler; playback sets no sample.
player::Module TestModule() {
    player::Module module;
    module.tickHandler = &CountingTick;
    return module;
}

// The memory wave device, real threads and the stepping clock, with the output opened at 44100.
class WaveOutputTest : public ::testing::Test {
protected:
    // The wave output is one per process: whatever an earlier test left open or allocated (a
    // device, a ring from a render without a device) goes before this one begins.
    void SetUp() override {
        audio::CloseDevice();
        audio::ReleaseRing();
        player::InstallMemoryStream(std::span<const std::uint8_t>());
        ticks = 0;
    }
    void TearDown() override { audio::CloseDevice(); }

    void Open(audio::Streaming streaming) {
        ASSERT_TRUE(audio::OpenDevice(44100, services, streaming));
    }

    platform::common::FaultInjector faults;
    platform::memory::MemoryWaveDevice device{faults};
    platform::memory::MemoryThreads threads{faults};
    SteppingClock clock;
    audio::WaveServices services{device, threads, clock};
};

TEST_F(WaveOutputTest, OpenRefusesMissingCallbacksLowRatesAndADeviceThatWillNotOpen) {
    struct Case { const char* name; bool callbacks; std::int32_t rate; bool deviceFails; bool opens; };
    const Case cases[] = {
        {"no stream callbacks", false, 44100, false, false}, {"rate 0", true, 0, false, false},
        {"negative rate", true, -44100, false, false},      {"rate 344", true, 344, false, false},
        {"no device", true, 44100, true, false},            {"rate 345", true, 345, false, true},
        {"rate 22050", true, 22050, false, true},           {"rate 44100", true, 44100, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.callbacks) {
            player::InstallMemoryStream(std::span<const std::uint8_t>());
        } else {
            player::SetStreamCallbacks(player::StreamCallbacks{});
        }
        device.SetOpenFails(c.deviceFails);
        EXPECT_EQ(audio::OpenDevice(c.rate, services), c.opens);
        EXPECT_EQ(device.IsOpen(), c.opens);
        EXPECT_EQ(audio::DeviceOpen(), c.opens);
        if (c.opens) {
            EXPECT_EQ(device.Format().framesPerSecond, c.rate);
            EXPECT_EQ(device.Format().channels, 2);
            EXPECT_EQ(device.Format().bitsPerSample, 16);
            EXPECT_EQ(audio::OutputGeometry().mixRate, c.rate);
        }
        audio::CloseDevice();
        EXPECT_FALSE(device.IsOpen());
    }
}

TEST_F(WaveOutputTest, StartMixesTheWholeRingTickFirstThenHandsItToTheDeviceOnce) {
    Open(audio::Streaming::Manual);
    player::Module module = TestModule();
    ASSERT_TRUE(audio::StartPlayback(&module));
    // One tick per block, the first one due before the first frame.
    EXPECT_EQ(ticks.load(), audio::blockCount);
    EXPECT_EQ(module.tickCountdown, 0);
    EXPECT_EQ(audio::FillCursor(), 0);
    EXPECT_EQ(faults.Calls("PlayLooping"), 1);
    ASSERT_TRUE(device.IsPlaying());
    EXPECT_EQ(device.Ring().size(), static_cast<std::size_t>(ringFrames) * 4);
    EXPECT_EQ(static_cast<const void*>(device.Ring().data()), static_cast<const void*>(audio::OutputRing().data()));
    EXPECT_EQ(device.PlayedBytes(), 0u);
    EXPECT_EQ(audio::RefillPlayedBlocks(), 0);
    EXPECT_TRUE(audio::StopPlayback(&module));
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
        player::Module module = TestModule();
        ASSERT_TRUE(audio::StartPlayback(&module));
        int expectedTicks = audio::blockCount;
        for (const Step& step : c.steps) {
            device.Consume(step.frames);
            EXPECT_EQ(audio::RefillPlayedBlocks(), step.filled);
            EXPECT_EQ(audio::FillCursor(), step.cursor);
            expectedTicks += step.filled;
        }
        EXPECT_EQ(ticks.exchange(0), expectedTicks);
        EXPECT_TRUE(audio::StopPlayback(&module));
    }
}

TEST_F(WaveOutputTest, PlayPositionBeyondFourGigabytesDoesNotJump) {
    Open(audio::Streaming::Manual);
    player::Module module = TestModule();
    ASSERT_TRUE(audio::StartPlayback(&module));
    // 2^32 bytes are 2^30 frames: go to three blocks before that and refill, then cross it.
    const std::uint64_t wrapFrames = std::uint64_t{1} << 30;
    device.Consume(wrapFrames - 3 * blockFrames);
    (void)audio::RefillPlayedBlocks();
    std::uint64_t frames = wrapFrames - 3 * blockFrames;
    for (int step = 0; step < 6; ++step) {
        SCOPED_TRACE(step);
        device.Consume(blockFrames);
        frames += blockFrames;
        EXPECT_EQ(audio::RefillPlayedBlocks(), 1);
        EXPECT_EQ(audio::FillCursor(), static_cast<int>((frames % ringFrames) / blockFrames));
    }
    EXPECT_GT(device.PlayedBytes(), std::uint64_t{0xFFFFFFFF});
    EXPECT_TRUE(audio::StopPlayback(&module));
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

TEST_F(WaveOutputTest, StopWithoutPlaybackFreesNothingAndRefusesOnlyNull) {
    Open(audio::Streaming::Thread);
    player::Module never = TestModule();
    EXPECT_FALSE(audio::StopPlayback(nullptr));
    EXPECT_TRUE(audio::StopPlayback(&never));
    EXPECT_FALSE(audio::StartPlayback(nullptr));
    EXPECT_TRUE(audio::OutputRing().empty());
    EXPECT_FALSE(device.IsPlaying());
    EXPECT_EQ(ticks.load(), 0);

    // Stopping again after a playback leaves the ring with the device until the close.
    player::Module module = TestModule();
    ASSERT_TRUE(audio::StartPlayback(&module));
    EXPECT_TRUE(audio::StopPlayback(&module));
    EXPECT_TRUE(audio::StopPlayback(&module));
    EXPECT_FALSE(audio::StreamingThreadRunning());
    EXPECT_TRUE(device.IsPlaying());
    EXPECT_FALSE(audio::OutputRing().empty());
    audio::CloseDevice();
    EXPECT_FALSE(device.IsOpen());
    EXPECT_TRUE(audio::OutputRing().empty());
}

TEST_F(WaveOutputTest, ThreadRefillsAsTheDevicePlaysAndCatchesUpAfterBeingHeldAcrossTheRingEnd) {
    Open(audio::Streaming::Thread);
    player::Module module = TestModule();
    ASSERT_TRUE(audio::StartPlayback(&module));
    ASSERT_TRUE(audio::StreamingThreadRunning());
    struct Step { std::uint64_t frames; int cursor; };
    // Steady play to block 97, then the thread is held while the device goes on to block 3.
    const Step steady[] = {{blockFrames, 1}, {10 * blockFrames, 11}, {86 * blockFrames + 3, 97}};
    int expectedTicks = audio::blockCount;
    for (const Step& step : steady) {
        SCOPED_TRACE(step.cursor);
        device.Consume(step.frames);
        clock.WaitForSleeps(2);
        EXPECT_EQ(audio::FillCursor(), step.cursor);
    }
    expectedTicks += 97;
    clock.Hold();
    clock.WaitForSleeps(1);
    device.Consume(6 * blockFrames);
    clock.Release();
    clock.WaitForSleeps(2);
    EXPECT_EQ(audio::FillCursor(), 3);
    expectedTicks += 6;
    EXPECT_EQ(ticks.load(), expectedTicks);
    EXPECT_TRUE(audio::StopPlayback(&module));
    EXPECT_FALSE(audio::StreamingThreadRunning());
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

void GatedTick(player::Module& module) noexcept {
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
    player::Module module = TestModule();
    module.tickHandler = &GatedTick;
    ASSERT_TRUE(audio::StartPlayback(&module));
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
        EXPECT_TRUE(audio::StopPlayback(&module));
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
    EXPECT_FALSE(audio::StreamingThreadRunning());
    EXPECT_EQ(audio::CurrentModule(), nullptr);
    EXPECT_EQ(audio::FillCursor(), 1);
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
    ASSERT_TRUE(audio::OpenDevice(44100, audio::WaveServices{device, late, clock}));
    player::Module module = TestModule();
    ASSERT_TRUE(audio::StartPlayback(&module));
    device.Consume(10 * blockFrames);
    std::thread stopper([&] { EXPECT_TRUE(audio::StopPlayback(&module)); });
    // The stop asks the thread to end before it joins it: once it joins, the thread may begin.
    late.WaitForJoin();
    late.Begin();
    stopper.join();
    EXPECT_EQ(ticks.load(), audio::blockCount);
    EXPECT_EQ(audio::FillCursor(), 0);
    EXPECT_FALSE(audio::StreamingThreadRunning());
    audio::CloseDevice();
}

TEST_F(WaveOutputTest, FailuresOfTheDeviceOrTheThreadLeavePlaybackStopped) {
    struct Case { const char* call; };
    const Case cases[] = {{"PlayLooping"}, {"Start"}};
    Open(audio::Streaming::Thread);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        faults.Fail(c.call, platform::common::FaultPlan{});
        player::Module module = TestModule();
        EXPECT_FALSE(audio::StartPlayback(&module));
        EXPECT_EQ(audio::CurrentModule(), nullptr);
        EXPECT_FALSE(audio::StreamingThreadRunning());
        EXPECT_FALSE(device.IsPlaying());
        faults.ClearAll();
    }
}

// A song whose first channel plays a looped tone, read by the loader.
player::ModulePtr ToneModule(std::vector<std::uint8_t>& bytes) {
    testsupport::XmSong song = testsupport::MinimalSong();
    testsupport::XmSample tone;
    tone.values = std::vector<std::int16_t>(32, 100);
    tone.loopBits = testsupport::xmLoopForward;
    tone.loopLength = 32;
    song.instruments.push_back(testsupport::SingleSampleInstrument(tone));
    song.patterns[0].At(0, 0, song.channels) = testsupport::XmCell{49, 1, 0, 0, 0};
    bytes = testsupport::WriteXm(song);
    player::InstallMemoryStream(bytes);
    return player::LoadModule("song.xm", nullptr);
}

TEST_F(WaveOutputTest, FreeingThePlayingModuleStopsTheThreadFirstAndAnotherModuleLeavesItPlaying) {
    Open(audio::Streaming::Thread);
    std::vector<std::uint8_t> bytes;
    player::ModulePtr playing = ToneModule(bytes);
    player::ModulePtr other = ToneModule(bytes);
    ASSERT_NE(playing, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(audio::StartPlayback(playing.get()));
    EXPECT_EQ(audio::voices[0].sample, playing->instruments[0].samples[0]);
    EXPECT_TRUE(player::FreeModule(other));
    EXPECT_TRUE(audio::StreamingThreadRunning());
    EXPECT_NE(audio::CurrentModule(), nullptr);
    device.Consume(3 * blockFrames);
    clock.WaitForSleeps(2);
    EXPECT_TRUE(player::FreeModule(playing));
    EXPECT_FALSE(audio::StreamingThreadRunning());
    EXPECT_EQ(audio::CurrentModule(), nullptr);
    for (const audio::Voice& voice : audio::voices) {
        ASSERT_EQ(voice.sample, nullptr);
    }
    EXPECT_TRUE(device.IsPlaying());
}

}  // namespace
