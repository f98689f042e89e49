#include "audio/WaveOutput.h"

#include <atomic>
#include <bit>
#include <memory>
#include <span>

#include "audio/BlockFiller.h"
#include "player/StreamCallbacks.h"
#include "player/XmLoader.h"

namespace audio {
namespace {

// The ring is handed to the device as it lies in memory; the device wants little-endian samples.
static_assert(std::endian::native == std::endian::little, "the ring is played as little-endian 16-bit samples");

constexpr std::int32_t bytesPerFrame = 4;  // 16-bit stereo

// What the wave output adds to the block filler's state. The window thread owns all of it; the
// streaming thread reads `services` and the flags.
struct WaveState {
    std::unique_ptr<WaveServices> services;  // set while a device is open
    Streaming streaming = Streaming::Thread;
    bool ringWithDevice = false;  // the device was given the ring and not reset since
    std::unique_ptr<platform::Thread> thread;
};

WaveState wave;

// Written by the window thread (StartPlayback clears it, StopPlayback sets it); read by the
// streaming thread before every poll and between blocks.
std::atomic<bool> stopRequested{false};
// Written by the streaming thread around each FillBlock; read by the window thread, which waits
// while it is set before it stops playback or frees a module.
std::atomic<bool> filling{false};
// Written by the streaming thread (false when it begins, true when it ends); read by the window
// thread in StopPlayback. True before any thread has run.
std::atomic<bool> threadFinished{true};

[[nodiscard]] int RefillUpTo(int playing) noexcept {
    int filled = 0;
    // Every block the device has left is mixed again, also when it has gone past the ring's end
    // since the last pass: the cursor follows it round to the playing block.
    while (FillCursor() != playing && !stopRequested.load(std::memory_order_acquire)) {
        filling.store(true, std::memory_order_release);
        FillBlock();
        filling.store(false, std::memory_order_release);
        ++filled;
    }
    return filled;
}

[[nodiscard]] int RefillPass(platform::WaveDevice& device) noexcept {
    const BlockGeometry& geometry = OutputGeometry();
    return RefillUpTo(PlayingBlock(device.PlayedBytes(), geometry.ringFrames, geometry.blockFrames));
}

void StreamingThread(const WaveServices& services) noexcept {
    threadFinished.store(false, std::memory_order_release);
    services.threads.RaiseCurrentPriority();
    while (!stopRequested.load(std::memory_order_acquire)) {
        (void)RefillPass(services.device);
        services.clock.Sleep(pollMilliseconds);
    }
    threadFinished.store(true, std::memory_order_release);
}

void WaitWhileFilling() {
    while (filling.load(std::memory_order_acquire)) {
    }
}

// Releasing a module stops playback only when that module is the one playing.
void StopFreedModule(player::Module& module) {
    if (CurrentModule() == &module) {
        (void)StopPlayback(&module);
    }
}

void StopStreaming() {
    stopRequested.store(true, std::memory_order_release);
    WaitWhileFilling();
    if (wave.thread) {
        while (!threadFinished.load(std::memory_order_acquire)) {
            wave.services->clock.Sleep(stopWaitMilliseconds);
        }
        // The flag only says the loop is over; joining makes everything the thread wrote ours.
        wave.thread->Join();
        wave.thread.reset();
    }
    EndPlayback();
}

[[nodiscard]] std::span<const std::uint8_t> RingBytes() {
    const std::span<const std::int16_t> ring = OutputRing();
    return {reinterpret_cast<const std::uint8_t*>(ring.data()), ring.size_bytes()};
}

}  // namespace

int PlayingBlock(std::uint64_t playedBytes, std::int32_t ringFrames, std::int32_t blockFrames) noexcept {
    if (ringFrames <= 0 || blockFrames <= 0) {
        return 0;
    }
    const std::uint64_t frames = playedBytes / bytesPerFrame;
    return static_cast<int>((frames % static_cast<std::uint64_t>(ringFrames)) / static_cast<std::uint64_t>(blockFrames));
}

bool OpenDevice(std::int32_t rate, const WaveServices& services, Streaming streaming) {
    if (!player::StreamCallbacksInstalled() || !ComputeBlockGeometry(rate)) {
        return false;
    }
    CloseDevice();
    platform::WaveFormat format;
    format.channels = 2;
    format.framesPerSecond = rate;
    format.bitsPerSample = 16;
    if (!services.device.Open(format)) {
        return false;
    }
    if (!PrepareOutput(rate)) {
        services.device.Close();
        return false;
    }
    wave.services = std::make_unique<WaveServices>(services);
    wave.streaming = streaming;
    player::PlaybackHooks hooks;
    hooks.waitWhileFilling = &WaitWhileFilling;
    hooks.stopPlayback = &StopFreedModule;
    player::SetPlaybackHooks(hooks);
    return true;
}

void CloseDevice() {
    if (!wave.services) {
        return;
    }
    StopStreaming();
    // Reset hands the ring back; only after the close is it certain the device reads it no more.
    wave.services->device.Reset();
    wave.services->device.Close();
    wave.ringWithDevice = false;
    ReleaseRing();
    wave.services.reset();
}

bool StartPlayback(player::Module* module) {
    if (module == nullptr) {
        return false;
    }
    (void)StopPlayback(module);
    if (!wave.services) {
        return false;
    }
    platform::WaveDevice& device = wave.services->device;
    if (wave.ringWithDevice) {
        // The ring is about to be cleared or replaced; the device must let go of it first.
        device.Reset();
        wave.ringWithDevice = false;
    }
    if (!BeginPlayback(*module)) {
        return false;
    }
    do {
        FillBlock();
    } while (FillCursor() != 0);
    if (!device.PlayLooping(RingBytes())) {
        EndPlayback();
        return false;
    }
    wave.ringWithDevice = true;
    stopRequested.store(false, std::memory_order_release);
    if (wave.streaming == Streaming::Thread) {
        const WaveServices& services = *wave.services;
        wave.thread = services.threads.Start([&services] { StreamingThread(services); });
        if (!wave.thread) {
            // Without the thread the ring would repeat its first two seconds for ever.
            device.Reset();
            wave.ringWithDevice = false;
            EndPlayback();
            return false;
        }
    }
    return true;
}

bool StopPlayback(player::Module* module) {
    if (module == nullptr) {
        return false;
    }
    if (wave.services) {
        StopStreaming();
    } else {
        EndPlayback();
    }
    return true;
}

int RefillPlayedBlocks() noexcept {
    if (!wave.services || wave.thread || CurrentModule() == nullptr) {
        return 0;
    }
    return RefillPass(wave.services->device);
}

bool DeviceOpen() noexcept { return wave.services != nullptr; }

bool StreamingThreadRunning() noexcept { return wave.thread != nullptr; }

}  // namespace audio
