// mixer/WideLoops.h: the four-wide inner loops (AVX2): the same operations as the portable loops,
// four frames per pass in the lanes of AVX2 registers, so every output bit is the same.
#pragma once
#include <cstdint>

#include "mixer/Loops.h"
#include "mixer/PortableLoops.h"

namespace mixer {

#if QUILLON_MIXER_WIDE
// Mixes `frames` frames (at least one) at the 32.32 `position` moving by `step` one way or the
// other; returns the position after them and, for a ramp, leaves in `levels` the levels reached.
// Only for runs that cannot read before frame 0, on a processor with AVX2.
[[nodiscard]] std::int64_t MixFourWide(StereoOut out, std::int32_t frames, const std::int16_t* data,
                                       std::int64_t position, std::int64_t step, bool backward,
                                       Levels& levels) noexcept;
#endif

}  // namespace mixer
