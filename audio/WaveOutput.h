// audio/WaveOutput.h: a wave output: the device playing the ring of blocks in an endless loop, the
// streaming thread that re-renders every block the device has left, and the song they play,
// which the output owns while it plays.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "audio/BlockFiller.h"
#include "platform/Clock.h"
#include "platform/Threads.h"
#include "platform/WaveDevice.h"
#include "player/Song.h"

namespace audio {

// Between two looks at the device's play position.
constexpr std::uint32_t pollMilliseconds = 5;
// Between two looks at threadFinished while playback stops.
constexpr std::uint32_t stopWaitMilliseconds = 50;

// The platform services the wave output uses; they must outlive Close.
struct WaveServices {
    platform::WaveDevice& device;
    platform::Threads& threads;
    platform::Clock& clock;  // the streaming thread's polls and the stop's waits sleep on it
};

enum class Streaming {
    Thread,  // the streaming thread refills the ring (the show, live playback)
    Manual,  // no thread: the caller moves the device and calls RefillPlayedBlocks (offline capture)
};

// Every method but the streaming thread's own work runs on one thread (the window thread of the
// show, the main thread of a tool); the song playing belongs to the streaming thread between
// Start and Stop, apart from its EndFrame and RowAt, which any thread may ask.
class WaveOutput {
public:
    WaveOutput() = default;
    ~WaveOutput();
    WaveOutput(const WaveOutput&) = delete;
    WaveOutput& operator=(const WaveOutput&) = delete;

    // Stops playback and closes an earlier device, then opens `services.device` for 16-bit stereo
    // at `rate` and sets up the ring's geometry. False when the rate is refused (below
    // mixer::minimumMixRate or above mixer::maximumMixRate) or the device cannot be opened.
    [[nodiscard]] bool Open(std::int32_t rate, const WaveServices& services, Streaming streaming = Streaming::Thread);

    // Stops playback if any, resets and closes the device, and only then frees the ring the device
    // was looping. Harmless when no device is open.
    void Close();

    // Plays `song` from where it stands, owning it until Stop: stops any playback, resets the
    // device if it still loops an earlier ring, mixes all blockCount blocks (the first tick before
    // the first frame), hands the ring to the device once and starts the streaming thread. False
    // for null, a song of another rate than the device's, without an open device, or when memory,
    // the device or the thread fail; then nothing plays and the song is gone.
    [[nodiscard]] bool Start(std::unique_ptr<player::Song> song);

    // Ends playback: asks the thread to stop, waits while it fills, waits for it to finish and
    // joins it; then hands back the song (null when none played). The device goes on looping the
    // ring until Close.
    std::unique_ptr<player::Song> Stop();

    // One pass of the streaming thread's refill: reads the device's play position and renders every
    // block from the fill cursor up to the block being played. Returns the blocks rendered. Manual
    // streaming only (with the thread running it belongs to the thread).
    int RefillPlayedBlocks() noexcept;

    // True while a device opened by Open is open.
    [[nodiscard]] bool DeviceOpen() const noexcept { return services != nullptr; }
    // True while the streaming thread exists (between Start and Stop).
    [[nodiscard]] bool StreamingThreadRunning() const noexcept { return thread != nullptr; }
    // The song playing, or null; between Start and Stop only its EndFrame and RowAt may be asked.
    [[nodiscard]] const player::Song* PlayingSong() const noexcept { return song.get(); }
    // The ring and its filling, as the device plays them.
    [[nodiscard]] const BlockFiller& Filler() const noexcept { return filler; }

private:
    void StreamingThread() noexcept;
    [[nodiscard]] int RefillPass() noexcept;
    [[nodiscard]] int RefillUpTo(int playing) noexcept;
    void WaitWhileFilling() const noexcept;
    void StopStreaming();

    BlockFiller filler;
    std::unique_ptr<WaveServices> services;  // set while a device is open
    Streaming streaming = Streaming::Thread;
    bool ringWithDevice = false;  // the device was given the ring and not reset since
    std::unique_ptr<platform::Thread> thread;
    std::unique_ptr<player::Song> song;  // the song playing, between Start and Stop
    // Written by the owning thread (Start clears it, Stop sets it); read by the streaming thread
    // before every poll and between blocks.
    std::atomic<bool> stopRequested{false};
    // Written by the streaming thread around each FillBlock; read by the owning thread, which waits
    // while it is set before it stops playback.
    std::atomic<bool> filling{false};
    // Written by the streaming thread (false when it begins, true when it ends); read by the owning
    // thread in Stop. True before any thread has run.
    std::atomic<bool> threadFinished{true};
};

// The block the device plays after `playedBytes` bytes of a ring of `ringFrames` frames.
[[nodiscard]] int PlayingBlock(std::uint64_t playedBytes, std::int32_t ringFrames, std::int32_t blockFrames) noexcept;

}  // namespace audio
