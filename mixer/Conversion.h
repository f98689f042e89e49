// mixer/Conversion.h: the mix buffer to 16-bit PCM, with the same bits in every set of loops.
#pragma once
#include <cstdint>

#include "mixer/Loops.h"

namespace mixer {

// Rounds the `frameCount` left values of `left` and right values of `right` to the nearest integer
// (halves to even), limits each to -32768..32767 (NaN to 0) and stores them in `out` as interleaved
// stereo frames, with the widest of `loops` the processor has. Nothing happens for a null pointer
// or a count <= 0.
void ConvertBlock(std::int16_t* out, const double* left, const double* right, std::int32_t frameCount,
                  MixerLoops loops) noexcept;

}  // namespace mixer
