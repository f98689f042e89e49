// audio/WaveOutput.h: the single wave output of the process: the device playing the ring of blocks
// in an endless loop, and the streaming thread that re-mixes every block the device has left.
#pragma once
#include <cstdint>

#include "platform/Clock.h"
#include "platform/Threads.h"
#include "platform/WaveDevice.h"
#include "player/Module.h"

namespace audio {

// Between two looks at the device's play position.
constexpr std::uint32_t pollMilliseconds = 5;
// Between two looks at threadFinished while playback stops.
constexpr std::uint32_t stopWaitMilliseconds = 50;

// The platform services the wave output uses; they must outlive CloseDevice.
struct WaveServices {
    platform::WaveDevice& device;
    platform::Threads& threads;
    platform::Clock& clock;  // the streaming thread's polls and the stop's waits sleep on it
};

enum class Streaming {
    Thread,  // the streaming thread refills the ring (the show, live playback)
    Manual,  // no thread: the caller moves the device and calls RefillPlayedBlocks (offline capture)
};

// Stops playback and closes an earlier device, then opens `services.device` for 16-bit stereo at
// `rate` and prepares the mixer (ramp, geometry, all 256 voices reset). False when the stream
// callbacks are not installed, the rate is refused (below audio::minimumMixRate or above
// audio::maximumMixRate) or the device cannot be opened. Window thread.
[[nodiscard]] bool OpenDevice(std::int32_t rate, const WaveServices& services, Streaming streaming = Streaming::Thread);

// Stops playback if any, resets and closes the device, and only then frees the ring the device
// was looping. Harmless when no device is open. Window thread.
void CloseDevice();

// Plays `module` from its start: stops any playback, resets the device if it still loops an
// earlier ring, starts the replay, mixes all blockCount blocks (the first tick before the first
// frame), hands the ring to the device once and starts the streaming thread. False for null,
// without an open device, or when memory, the device or the thread fail; then nothing plays.
// `module` must stay alive until StopPlayback (player::FreeModule stops it first). Window thread.
[[nodiscard]] bool StartPlayback(player::Module* module);

// Ends playback: asks the thread to stop, waits while it fills, waits for it to finish and joins
// it, then frees the mix buffer and silences the voices. The device goes on looping the ring until
// CloseDevice. False for null; true otherwise, also when nothing played. Window thread.
bool StopPlayback(player::Module* module);

// One pass of the streaming thread's refill: reads the device's play position and mixes every
// block from the fill cursor up to the block being played. Returns the blocks mixed. Manual
// streaming only (with the thread running it belongs to the thread).
int RefillPlayedBlocks() noexcept;

// The block the device plays after `playedBytes` bytes of a ring of `ringFrames` frames.
[[nodiscard]] int PlayingBlock(std::uint64_t playedBytes, std::int32_t ringFrames, std::int32_t blockFrames) noexcept;

// True while a device opened by OpenDevice is open.
[[nodiscard]] bool DeviceOpen() noexcept;
// True while the streaming thread exists (between StartPlayback and StopPlayback).
[[nodiscard]] bool StreamingThreadRunning() noexcept;

}  // namespace audio
