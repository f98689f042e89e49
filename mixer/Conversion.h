// mixer/Conversion.h: the mixed floats to 16-bit PCM, with the same bits in every set of loops.
#pragma once
#include <cstdint>

#include "mixer/Loops.h"

namespace mixer {

// Rounds each of the 2 x `frameCount` values of `in` to the nearest integer (halves to even),
// limits it to -32768..32767 and stores it in `out`, with the widest of `loops` the processor has.
// Nothing happens for a null pointer or a count <= 0.
void ConvertBlock(std::int16_t* out, const float* in, std::int32_t frameCount, MixerLoops loops) noexcept;

}  // namespace mixer
