// audio/BlockFiller.h: the output ring of 16-bit stereo blocks and the filling of one block, which
// mixes the voices in segments that end at the replay's ticks. Needs no device: the wave output
// plays the ring, and offline renderers read it block by block.
#pragma once
#include <cstdint>
#include <optional>
#include <span>

#include "player/Module.h"

namespace audio {

constexpr int blockMilliseconds = 20;  // nominal length of one block
constexpr int bufferLengthMs = 1000;
constexpr int blockCount = 2 * (bufferLengthMs / blockMilliseconds);  // blocks in the ring: 100

struct BlockGeometry {
    std::int32_t mixRate = 0;      // frames per second
    std::int32_t blockFrames = 0;  // 20 ms rounded up to a multiple of 4 frames: 884 at 44100
    std::int32_t ringFrames = 0;   // blockCount x blockFrames: 88,400 at 44100
};

// Empty for a rate outside minimumMixRate..maximumMixRate (audio/Mixer.h).
[[nodiscard]] std::optional<BlockGeometry> ComputeBlockGeometry(std::int32_t rate) noexcept;

// What opening the output does apart from the device: sets the mix rate, the ramp and the block
// geometry and resets all 256 voices. False, changing nothing, for a rate the mixer refuses.
// Stops any playback first. Window thread, while no block is being filled.
[[nodiscard]] bool PrepareOutput(std::int32_t rate) noexcept;

// Playback start without the device: stops any earlier playback, starts the replay of `module`
// (a tick is due before the first frame), allocates the zeroed ring and mix buffer and sets the
// fill cursor to block 0. False when the output is not prepared or memory runs out; then nothing
// plays. `module` must stay alive until EndPlayback (releasing it through player::FreeModule
// ends playback first). Window thread, while no block is being filled.
[[nodiscard]] bool BeginPlayback(player::Module& module) noexcept;

// Ends playback: frees the mix buffer, forgets the module and silences every voice (they point
// into its samples). The ring stays, since a device may still be looping it. Harmless when
// nothing plays.
void EndPlayback() noexcept;

// Frees the ring, which must not be in a device's hands any more (after its reset or close).
// Ends playback first. Window thread, while no block is being filled.
void ReleaseRing() noexcept;

// Mixes block FillCursor() into the ring and moves the cursor on (after block 99, to 0). A block
// filled while nothing plays is silence. Thread that fills blocks; no allocation, no locks.
void FillBlock() noexcept;

// The geometry set by PrepareOutput; all zero before.
[[nodiscard]] const BlockGeometry& OutputGeometry() noexcept;
// Index 0..blockCount-1 of the next block FillBlock fills.
[[nodiscard]] int FillCursor() noexcept;
// The module playing, or null.
[[nodiscard]] const player::Module* CurrentModule() noexcept;
// Block `block` of the ring, blockFrames x 2 samples (left, right); empty without a ring or for
// an index outside 0..blockCount-1.
[[nodiscard]] std::span<const std::int16_t> RingBlock(int block) noexcept;
// The whole ring, ringFrames x 2 samples; empty before the first BeginPlayback.
[[nodiscard]] std::span<const std::int16_t> OutputRing() noexcept;

}  // namespace audio
