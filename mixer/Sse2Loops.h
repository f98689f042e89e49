// mixer/Sse2Loops.h: the SSE2 inner loops: the same operations as the portable loops, four frames
// per pass in pairs of double lanes, so every output bit is the same. SSE2 is the baseline of
// x86-64 and of the 32-bit program, so these need no run-time check.
#pragma once
#include <cstdint>

#include "mixer/Loops.h"
#include "mixer/PortableLoops.h"

namespace mixer {

#if QUILLON_MIXER_WIDE
// As MixFourWide (mixer/WideLoops.h), with SSE2 only.
[[nodiscard]] std::int64_t MixTwoWide(StereoOut out, std::int32_t frames, const std::int16_t* data,
                                      std::int64_t position, std::int64_t step, bool backward,
                                      Levels& levels) noexcept;
#endif

}  // namespace mixer
