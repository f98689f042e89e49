#include "audio/WaveOutput.h"

#include <bit>
#include <span>
#include <utility>

namespace audio {
namespace {

// The ring is handed to the device as it lies in memory; the device wants little-endian samples.
static_assert(std::endian::native == std::endian::little, "the ring is played as little-endian 16-bit samples");

constexpr std::int32_t bytesPerFrame = 4;  // 16-bit stereo

[[nodiscard]] std::span<const std::uint8_t> RingBytes(const BlockFiller& filler) {
    const std::span<const std::int16_t> ring = filler.Ring();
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

WaveOutput::~WaveOutput() { Close(); }

int WaveOutput::RefillUpTo(int playing) noexcept {
    int filled = 0;
    // Every block the device has left is rendered again, also when it has gone past the ring's end
    // since the last pass: the cursor follows it round to the playing block.
    while (filler.FillCursor() != playing && !stopRequested.load(std::memory_order_acquire)) {
        filling.store(true, std::memory_order_release);
        filler.FillBlock();
        filling.store(false, std::memory_order_release);
        ++filled;
    }
    return filled;
}

int WaveOutput::RefillPass() noexcept {
    const BlockGeometry& geometry = filler.Geometry();
    return RefillUpTo(PlayingBlock(services->device.PlayedBytes(), geometry.ringFrames, geometry.blockFrames));
}

void WaveOutput::StreamingThread() noexcept {
    threadFinished.store(false, std::memory_order_release);
    services->threads.RaiseCurrentPriority();
    while (!stopRequested.load(std::memory_order_acquire)) {
        (void)RefillPass();
        services->clock.Sleep(pollMilliseconds);
    }
    threadFinished.store(true, std::memory_order_release);
}

void WaveOutput::WaitWhileFilling() const noexcept {
    while (filling.load(std::memory_order_acquire)) {
    }
}

void WaveOutput::StopStreaming() {
    stopRequested.store(true, std::memory_order_release);
    WaitWhileFilling();
    if (thread) {
        while (!threadFinished.load(std::memory_order_acquire)) {
            services->clock.Sleep(stopWaitMilliseconds);
        }
        // The flag only says the loop is over; joining makes everything the thread wrote ours.
        thread->Join();
        thread.reset();
    }
    filler.End();
}

bool WaveOutput::Open(std::int32_t rate, const WaveServices& opened, Streaming mode) {
    if (!ComputeBlockGeometry(rate)) {
        return false;
    }
    Close();
    platform::WaveFormat format;
    format.channels = 2;
    format.framesPerSecond = rate;
    format.bitsPerSample = 16;
    if (!opened.device.Open(format)) {
        return false;
    }
    if (!filler.Prepare(rate)) {
        opened.device.Close();
        return false;
    }
    services = std::make_unique<WaveServices>(opened);
    streaming = mode;
    return true;
}

void WaveOutput::Close() {
    if (!services) {
        return;
    }
    (void)Stop();
    // Reset hands the ring back; only after the close is it certain the device reads it no more.
    services->device.Reset();
    services->device.Close();
    ringWithDevice = false;
    filler.ReleaseRing();
    services.reset();
}

bool WaveOutput::Start(std::unique_ptr<player::Song> starting) {
    (void)Stop();
    if (!starting || !services) {
        return false;
    }
    platform::WaveDevice& device = services->device;
    if (ringWithDevice) {
        // The ring is about to be cleared or replaced; the device must let go of it first.
        device.Reset();
        ringWithDevice = false;
    }
    if (!filler.Begin(*starting)) {
        return false;
    }
    song = std::move(starting);
    do {
        filler.FillBlock();
    } while (filler.FillCursor() != 0);
    if (!device.PlayLooping(RingBytes(filler))) {
        filler.End();
        song.reset();
        return false;
    }
    ringWithDevice = true;
    stopRequested.store(false, std::memory_order_release);
    if (streaming == Streaming::Thread) {
        thread = services->threads.Start([this] { StreamingThread(); });
        if (!thread) {
            // Without the thread the ring would repeat its first two seconds for ever.
            device.Reset();
            ringWithDevice = false;
            filler.End();
            song.reset();
            return false;
        }
    }
    return true;
}

std::unique_ptr<player::Song> WaveOutput::Stop() {
    if (services) {
        StopStreaming();
    } else {
        filler.End();
    }
    return std::move(song);
}

int WaveOutput::RefillPlayedBlocks() noexcept {
    if (!services || thread || !song) {
        return 0;
    }
    return RefillPass();
}

}  // namespace audio
