// Memory wave device: no sound; the play position moves only when a test consumes frames. No timing, no underruns.
#include "platform/memory/MemoryPlatform.h"

namespace platform::memory {

MemoryWaveDevice::MemoryWaveDevice(common::FaultInjector& faultInjector) : faults(faultInjector) {}

bool MemoryWaveDevice::Open(const WaveFormat& wanted) {
    // An injected fault fails the call before the lock is taken, so neither format nor open
    // changes.
    if (faults.Check("Open")) {
        return false;
    }
    const std::lock_guard lock(mutex);
    // Refuses a second Open while already open, any Open while SetOpenFails holds, and any format
    // other than one or two channels of 16-bit samples at a positive rate.
    if (openFails || open || wanted.channels < 1 || wanted.channels > 2 || wanted.bitsPerSample != 16 ||
        wanted.framesPerSecond <= 0) {
        return false;
    }
    format = wanted;
    open = true;
    return true;
}

bool MemoryWaveDevice::PlayLooping(std::span<const std::uint8_t> newRing) {
    if (faults.Check("PlayLooping")) {
        return false;
    }
    const std::lock_guard lock(mutex);
    // Bytes per frame from the opened format: stereo gives 2 * 16 / 8 = 4, so a 10-byte ring is
    // refused and a 12-byte ring holds three frames.
    const auto frameBytes = static_cast<std::size_t>(format.channels * format.bitsPerSample / 8);
    if (!open || newRing.empty() || newRing.size() % frameBytes != 0) {
        return false;
    }
    ring = newRing;
    // Each new ring restarts the count, so PlayedBytes measures from this ring's start.
    playedBytes.store(0);
    return true;
}

std::uint64_t MemoryWaveDevice::PlayedBytes() { return playedBytes.load(); }

void MemoryWaveDevice::Reset() {
    const std::lock_guard lock(mutex);
    // Empties the ring but keeps the device open and playedBytes as it was; Consume then adds
    // nothing.
    ring = {};
}

void MemoryWaveDevice::Close() {
    const std::lock_guard lock(mutex);
    ring = {};
    open = false;
}

void MemoryWaveDevice::Consume(std::uint64_t frames) {
    const std::lock_guard lock(mutex);
    if (ring.empty()) {
        return;
    }
    const auto frameBytes = static_cast<std::uint64_t>(format.channels * format.bitsPerSample / 8);
    // The count grows without wrapping at the ring's size: 100 stereo frames add 400 bytes.
    playedBytes.fetch_add(frames * frameBytes);
}

void MemoryWaveDevice::SetOpenFails(bool fails) {
    const std::lock_guard lock(mutex);
    openFails = fails;
}

bool MemoryWaveDevice::IsOpen() const {
    const std::lock_guard lock(mutex);
    return open;
}

bool MemoryWaveDevice::IsPlaying() const {
    const std::lock_guard lock(mutex);
    return !ring.empty();
}

WaveFormat MemoryWaveDevice::Format() const {
    const std::lock_guard lock(mutex);
    return format;
}

std::span<const std::uint8_t> MemoryWaveDevice::Ring() const {
    const std::lock_guard lock(mutex);
    // The span views the caller's ring memory.
    return ring;
}

}  // namespace platform::memory
