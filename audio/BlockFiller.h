// audio/BlockFiller.h: the output ring of 16-bit stereo blocks and the filling of one block from
// the song that plays. Needs no device: the wave output hands the ring to one and refills it.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "player/Song.h"

namespace audio {

constexpr int blockMilliseconds = player::blockMilliseconds;  // nominal length of one block
constexpr int bufferLengthMs = 1000;
constexpr int blockCount = 2 * (bufferLengthMs / blockMilliseconds);  // blocks in the ring: 100

struct BlockGeometry {
    std::int32_t mixRate = 0;      // frames per second
    std::int32_t blockFrames = 0;  // player::BlockFrames: 884 at 44100
    std::int32_t ringFrames = 0;   // blockCount x blockFrames: 88,400 at 44100
};

// Empty for a rate outside mixer::minimumMixRate..maximumMixRate.
[[nodiscard]] std::optional<BlockGeometry> ComputeBlockGeometry(std::int32_t rate) noexcept;

// The ring and the song it is filled from. The song is not owned: whoever begins playback keeps
// it alive until End. Set up on one thread while no block is filled; FillBlock then runs on the
// thread that fills blocks.
class BlockFiller {
public:
    // Sets the block geometry for `rate` and ends any playback. False, changing nothing, for a
    // rate the mixer refuses.
    [[nodiscard]] bool Prepare(std::int32_t rate) noexcept;

    // Ends any earlier playback, allocates the zeroed ring (or clears the one of this geometry)
    // and sets the fill cursor to block 0; `song` plays from where it stands. False when the
    // filler is not prepared, the song's rate is not the geometry's, or memory runs out.
    [[nodiscard]] bool Begin(player::Song& song) noexcept;

    // Forgets the song; blocks filled from now on are silence. The ring stays, since a device
    // may still be looping it. Harmless when nothing plays.
    void End() noexcept;

    // Frees the ring, which must not be in a device's hands any more (after its reset or close).
    // Ends playback first.
    void ReleaseRing() noexcept;

    // Renders block FillCursor() into the ring and moves the cursor on (after block 99, to 0). A
    // block filled while nothing plays, or after the song's end, is silence where the song gives
    // no frames. No allocation, no locks.
    void FillBlock() noexcept;

    // The geometry set by Prepare; all zero before.
    [[nodiscard]] const BlockGeometry& Geometry() const noexcept { return geometry; }
    // Index 0..blockCount-1 of the next block FillBlock fills.
    [[nodiscard]] int FillCursor() const noexcept { return fillCursor; }
    // The song playing, or null.
    [[nodiscard]] const player::Song* CurrentSong() const noexcept { return song; }
    // Block `block` of the ring, blockFrames x 2 samples (left, right); empty without a ring or for
    // an index outside 0..blockCount-1.
    [[nodiscard]] std::span<const std::int16_t> RingBlock(int block) const noexcept;
    // The whole ring, ringFrames x 2 samples; empty before the first Begin.
    [[nodiscard]] std::span<const std::int16_t> Ring() const noexcept;

private:
    [[nodiscard]] std::size_t SamplesPerBlock() const noexcept;
    [[nodiscard]] bool RingMatchesGeometry() const noexcept;

    BlockGeometry geometry;
    std::unique_ptr<std::int16_t[]> ring;  // ringFrames x 2 samples; outlives playback
    std::size_t ringSamples = 0;
    int fillCursor = 0;  // 0..blockCount-1
    player::Song* song = nullptr;
};

}  // namespace audio
