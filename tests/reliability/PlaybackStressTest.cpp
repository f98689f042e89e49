// Playback started and stopped a thousand times with the streaming thread live on the memory wave
// device: stops that come before the thread has begun, stops that land while the thread is inside
// a block fill, and stops at random moments while the device plays. Run under ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "audio/WaveOutput.h"
#include "platform/memory/MemoryPlatform.h"
#include "player/Replay.h"
#include "player/Song.h"
#include "player/XmLoader.h"
#include "tests/support/XmWriter.h"

namespace {

using namespace std::chrono_literals;

// Two channels and two patterns, so every block mixes sound and most blocks hold a tick.
std::vector<std::uint8_t> StressSong() { return testsupport::WriteXm(testsupport::TwoPatternSquareSong()); }

// Threads that can hold a new thread at its start until it is joined, so that the stop surely
// comes before the thread has begun; otherwise plain threads.
class HoldingThreads : public platform::Threads {
public:
    std::unique_ptr<platform::Thread> Start(std::function<void()> body) override {
        auto gate = std::make_shared<std::atomic<bool>>(!holdStart);
        ++started;
        return std::make_unique<HeldThread>(gate, std::thread([gate, run = std::move(body)] {
            while (!gate->load(std::memory_order_acquire)) {
                std::this_thread::yield();
            }
            run();
        }));
    }
    void RaiseCurrentPriority() override {}

    bool holdStart = false;  // window thread only
    int started = 0;

private:
    class HeldThread : public platform::Thread {
    public:
        HeldThread(std::shared_ptr<std::atomic<bool>> startGate, std::thread running)
            : gate(std::move(startGate)), thread(std::move(running)) {}
        ~HeldThread() override { Join(); }
        void Join() override {
            gate->store(true, std::memory_order_release);
            if (thread.joinable()) {
                thread.join();
            }
        }

    private:
        std::shared_ptr<std::atomic<bool>> gate;
        std::thread thread;
    };
};

// Set by the window thread to make the next tick on the streaming thread wait inside its block
// fill until the stop has been issued; the streaming thread clears it and raises `heldInFill`.
std::atomic<bool> holdNextTick{false};
std::atomic<bool> heldInFill{false};
std::atomic<bool> stopIssued{false};

void HoldingTick(player::Module& module, player::ReplayState& replay) noexcept {
    player::ReplayTick(module, replay);
    if (holdNextTick.exchange(false, std::memory_order_acq_rel)) {
        heldInFill.store(true, std::memory_order_release);
        while (!stopIssued.load(std::memory_order_acquire)) {
            std::this_thread::yield();
        }
        // Widens the window in which the stop is already waiting on this fill when it ends. Jitter,
        // not an ordering: the stop may arrive before or after the fill ends, both are correct, and
        // nothing below depends on which (the stop's wait gives no sign a test could wait for).
        std::this_thread::sleep_for(200us);
    }
}

// The stress song, played for ever, its ticks the replay's followed by HoldingTick's hold.
std::unique_ptr<player::Song> LoadStressSong(const std::vector<std::uint8_t>& bytes) {
    player::ModulePtr module = player::LoadModule(bytes);
    if (module) {
        module->tickHandler = &HoldingTick;
    }
    return player::Song::Create(std::move(module), player::SongOptions{44100, player::RuleSet::Design, 0});
}

enum class StopKind { BeforeTheThreadBegins, DuringABlockFill, AtARandomMoment };

TEST(PlaybackStress, AThousandStartsAndStopsWithTheThreadLiveEndCleanly) {
    constexpr int cycles = 1000;
    const std::vector<std::uint8_t> bytes = StressSong();
    auto platform = platform::memory::CreateMemoryPlatform({});
    HoldingThreads threads;
    const audio::WaveServices services{platform->Wave(), threads, platform->Clock()};
    std::unique_ptr<player::Song> song = LoadStressSong(bytes);
    ASSERT_NE(song, nullptr);
    audio::WaveOutput output;
    ASSERT_TRUE(output.Open(44100, services));

    std::mt19937 random(20240611);
    int stopsBeforeBegin = 0;
    int stopsInFill = 0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        SCOPED_TRACE(cycle);
        const auto kind = static_cast<StopKind>(cycle % 3);
        threads.holdStart = kind == StopKind::BeforeTheThreadBegins;
        ASSERT_NE(song, nullptr);
        ASSERT_TRUE(output.Start(std::move(song)));
        ASSERT_TRUE(output.StreamingThreadRunning());
        if (kind == StopKind::DuringABlockFill) {
            stopIssued.store(false);
            heldInFill.store(false);
            holdNextTick.store(true);
            // A quarter of the ring played: the thread has blocks to fill, each with a tick.
            platform->Wave().Consume(22100);
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (!heldInFill.load() && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::yield();
            }
            ASSERT_TRUE(heldInFill.load()) << "the streaming thread never filled a block";
            stopIssued.store(true);
            ++stopsInFill;
        } else if (kind == StopKind::AtARandomMoment) {
            platform->Wave().Consume(std::uniform_int_distribution<std::uint64_t>(0, 88400)(random));
            std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 300)(random)));
        } else {
            ++stopsBeforeBegin;
        }
        if (cycle % 50 == 49) {
            // The show's own stop: close (which stops playback and lets the song go), open again
            // with a new song.
            output.Close();
            EXPECT_FALSE(platform->Wave().IsOpen());
            song = LoadStressSong(bytes);
            ASSERT_TRUE(output.Open(44100, services));
        } else {
            // The same song plays on from where it stopped at the next start.
            song = output.Stop();
            EXPECT_NE(song, nullptr);
        }
        EXPECT_FALSE(output.StreamingThreadRunning());
        holdNextTick.store(false);
    }
    EXPECT_EQ(threads.started, cycles);
    EXPECT_EQ(stopsBeforeBegin, 334);
    EXPECT_EQ(stopsInFill, 333);
    output.Close();
    EXPECT_FALSE(output.DeviceOpen());
    EXPECT_FALSE(platform->Wave().IsOpen());
}

}  // namespace
