/*
 * Turns a mix rate into block geometry, keeps the ring of 16-bit stereo blocks, and fills it one
 * block at a time from a song it does not own. Prepare stores the geometry, Begin sizes or clears
 * the ring and binds the song, FillBlock then renders round-robin from the fill cursor. End only
 * unbinds the song, leaving the ring for a device that may still loop it; only ReleaseRing frees
 * it.
 */
#include "audio/BlockFiller.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "mixer/MixSettings.h"

namespace audio {

std::optional<BlockGeometry> ComputeBlockGeometry(std::int32_t rate) noexcept {
    // Rates the mixer refuses give no geometry, so Prepare fails and nothing changes.
    if (rate < mixer::minimumMixRate || rate > mixer::maximumMixRate) {
        return std::nullopt;
    }
    BlockGeometry geometry;
    geometry.mixRate = rate;
    geometry.blockFrames = player::BlockFrames(rate);
    // At 44100, 884 frames per block times 100 blocks gives 88,400 frames, that is 176,800 samples
    // in the ring.
    geometry.ringFrames = blockCount * geometry.blockFrames;
    return geometry;
}

bool BlockFiller::Prepare(std::int32_t rate) noexcept {
    const std::optional<BlockGeometry> prepared = ComputeBlockGeometry(rate);
    if (!prepared) {
        return false;
    }
    // Playback ends before the geometry changes; the ring stays as it is until the next Begin.
    End();
    geometry = *prepared;
    return true;
}

std::size_t BlockFiller::SamplesPerBlock() const noexcept { return 2 * static_cast<std::size_t>(geometry.blockFrames); }

// False until Begin has sized the ring for the geometry in force (a later Prepare at another rate
// leaves the old ring, which a device may still be looping).
bool BlockFiller::RingMatchesGeometry() const noexcept {
    return ring && ringSamples == static_cast<std::size_t>(blockCount) * SamplesPerBlock();
}

bool BlockFiller::Begin(player::Song& playing) noexcept {
    End();
    // A zero blockFrames means Prepare never succeeded; a song mixing at another rate would not
    // match the block lengths.
    if (geometry.blockFrames <= 0 || playing.Rate() != geometry.mixRate) {
        return false;
    }
    const std::size_t samples = 2 * static_cast<std::size_t>(geometry.ringFrames);
    // Same-size ring is reused and zeroed in place; any other size is reallocated, and a failed
    // allocation leaves no ring, ringSamples 0, and Begin false.
    if (!ring || ringSamples != samples) {
        ring.reset(new (std::nothrow) std::int16_t[samples]());
        ringSamples = ring ? samples : 0;
    } else {
        std::memset(ring.get(), 0, samples * sizeof(std::int16_t));
    }
    if (!ring) {
        return false;
    }
    song = &playing;
    fillCursor = 0;
    return true;
}

void BlockFiller::End() noexcept { song = nullptr; }

void BlockFiller::ReleaseRing() noexcept {
    End();
    ring.reset();
    ringSamples = 0;
}

void BlockFiller::FillBlock() noexcept {
    // After a Prepare at another rate and before the next Begin, blocks are not written at all, so
    // the old ring keeps its contents.
    if (!RingMatchesGeometry()) {
        return;
    }
    const int block = fillCursor;
    std::int16_t* target = ring.get() + static_cast<std::size_t>(block) * SamplesPerBlock();
    const std::size_t rendered =
        song != nullptr ? song->Render(target, static_cast<std::size_t>(geometry.blockFrames)) : 0;
    std::memset(target + 2 * rendered, 0, (SamplesPerBlock() - 2 * rendered) * sizeof(std::int16_t));
    // Block 99 wraps to block 0.
    fillCursor = block + 1 == blockCount ? 0 : block + 1;
}

std::span<const std::int16_t> BlockFiller::RingBlock(int block) const noexcept {
    if (!RingMatchesGeometry() || block < 0 || block >= blockCount) {
        return {};
    }
    return {ring.get() + static_cast<std::size_t>(block) * SamplesPerBlock(), SamplesPerBlock()};
}

std::span<const std::int16_t> BlockFiller::Ring() const noexcept {
    // Unlike RingBlock, the whole ring is given even when it no longer matches the geometry.
    if (!ring) {
        return {};
    }
    return {ring.get(), ringSamples};
}

}  // namespace audio
