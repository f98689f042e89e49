#include "audio/BlockFiller.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "audio/Mixer.h"
#include "audio/Voice.h"
#include "player/Replay.h"
#include "player/XmLoader.h"

namespace audio {
namespace {

// Extra bytes allocated for the mix buffer so that it can start on a 16-byte boundary.
constexpr std::size_t alignmentReserve = 256;

// The state of the single output; the wave output adds the device and the streaming thread.
struct OutputState {
    BlockGeometry geometry;
    std::unique_ptr<std::int16_t[]> outputRing;  // ringFrames x 2 samples; outlives playback
    std::size_t ringSamples = 0;
    std::unique_ptr<std::byte[]> mixStorage;  // the allocation mixBuffer lies in
    float* mixBuffer = nullptr;               // blockFrames x 2 floats, 16-byte aligned
    int fillCursor = 0;                       // 0..blockCount-1
    player::Module* currentModule = nullptr;
};

OutputState output;

void StopModule(player::Module& module) {
    if (output.currentModule == &module) {
        EndPlayback();
    }
}

[[nodiscard]] std::size_t SamplesPerBlock() noexcept {
    return 2 * static_cast<std::size_t>(output.geometry.blockFrames);
}

// False until BeginPlayback has sized the ring for the geometry in force (a later PrepareOutput
// at another rate leaves the old ring, which a device may still be looping).
[[nodiscard]] bool RingMatchesGeometry() noexcept {
    return output.outputRing && output.ringSamples == static_cast<std::size_t>(blockCount) * SamplesPerBlock();
}

// Mixes one block of frames, calling the module's tick handler whenever its countdown has run
// out; the countdown left over is carried into the next block through the module.
void MixBlock(player::Module& module, float* slice, std::int32_t blockFrames) noexcept {
    std::int32_t done = 0;
    std::int32_t countdown = module.tickCountdown;
    while (done < blockFrames) {
        if (countdown <= 0) {
            if (module.tickHandler != nullptr) {
                module.tickHandler(module);
            }
            // A tick of no frames would never let the block end.
            countdown = module.samplesPerTick > 0 ? module.samplesPerTick : 1;
        }
        const std::int32_t frames = countdown < blockFrames - done ? countdown : blockFrames - done;
        MixVoices(slice + 2 * static_cast<std::ptrdiff_t>(done), frames);
        done += frames;
        countdown -= frames;
    }
    module.tickCountdown = countdown;
}

}  // namespace

std::optional<BlockGeometry> ComputeBlockGeometry(std::int32_t rate) noexcept {
    if (rate < minimumMixRate || rate > maximumMixRate) {
        return std::nullopt;
    }
    BlockGeometry geometry;
    geometry.mixRate = rate;
    geometry.blockFrames = (rate * blockMilliseconds / 1000 + 3) & ~3;
    geometry.ringFrames = (bufferLengthMs / blockMilliseconds) * geometry.blockFrames * 2;
    return geometry;
}

bool PrepareOutput(std::int32_t rate) noexcept {
    const std::optional<BlockGeometry> geometry = ComputeBlockGeometry(rate);
    if (!geometry) {
        return false;
    }
    EndPlayback();
    if (!SetMixRate(rate)) {
        return false;
    }
    output.geometry = *geometry;
    ResetVoices();
    player::PlaybackHooks hooks;
    hooks.stopPlayback = &StopModule;
    player::SetPlaybackHooks(hooks);
    return true;
}

bool BeginPlayback(player::Module& module) noexcept {
    EndPlayback();
    if (output.geometry.blockFrames <= 0) {
        return false;
    }
    const std::size_t samples = 2 * static_cast<std::size_t>(output.geometry.ringFrames);
    if (!output.outputRing || output.ringSamples != samples) {
        output.outputRing.reset(new (std::nothrow) std::int16_t[samples]());
        output.ringSamples = output.outputRing ? samples : 0;
    } else {
        std::memset(output.outputRing.get(), 0, samples * sizeof(std::int16_t));
    }
    // One block is mixed at a time: the float buffer holds one block, not the ring.
    const std::size_t mixBytes = SamplesPerBlock() * sizeof(float) + alignmentReserve;
    output.mixStorage.reset(new (std::nothrow) std::byte[mixBytes]());
    if (!output.outputRing || !output.mixStorage) {
        output.mixStorage.reset();
        return false;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(output.mixStorage.get());
    output.mixBuffer = reinterpret_cast<float*>((start + 15) & ~std::uintptr_t{15});
    player::StartReplay(module);
    output.currentModule = &module;
    output.fillCursor = 0;
    return true;
}

void EndPlayback() noexcept {
    // The voices point into the module's samples, which the caller may free next; a later module
    // must not start by mixing them.
    for (Voice& voice : voices) {
        voice.sample = nullptr;
    }
    output.mixBuffer = nullptr;
    output.mixStorage.reset();
    output.currentModule = nullptr;
}

void ReleaseRing() noexcept {
    EndPlayback();
    output.outputRing.reset();
    output.ringSamples = 0;
}

void FillBlock() noexcept {
    if (!RingMatchesGeometry()) {
        return;
    }
    const int block = output.fillCursor;
    const std::size_t offset = static_cast<std::size_t>(block) * SamplesPerBlock();
    std::int16_t* target = output.outputRing.get() + offset;
    if (output.mixBuffer != nullptr && output.currentModule != nullptr) {
        float* slice = output.mixBuffer;
        std::memset(slice, 0, SamplesPerBlock() * sizeof(float));
        MixBlock(*output.currentModule, slice, output.geometry.blockFrames);
        ConvertBlock(target, slice, output.geometry.blockFrames);
    } else {
        std::memset(target, 0, SamplesPerBlock() * sizeof(std::int16_t));
    }
    output.fillCursor = block + 1 == blockCount ? 0 : block + 1;
}

const BlockGeometry& OutputGeometry() noexcept { return output.geometry; }

int FillCursor() noexcept { return output.fillCursor; }

const player::Module* CurrentModule() noexcept { return output.currentModule; }

std::span<const std::int16_t> RingBlock(int block) noexcept {
    if (!RingMatchesGeometry() || block < 0 || block >= blockCount) {
        return {};
    }
    return {output.outputRing.get() + static_cast<std::size_t>(block) * SamplesPerBlock(), SamplesPerBlock()};
}

std::span<const std::int16_t> OutputRing() noexcept {
    if (!output.outputRing) {
        return {};
    }
    return {output.outputRing.get(), output.ringSamples};
}

}  // namespace audio
