// mixer/Wide512Loops.h: the eight-wide inner loops (AVX-512 F, BW, DQ and VL): the same operations
// as the portable loops, eight frames per pass, so every output bit is the same.
#pragma once
#include <cstdint>

#include "mixer/Loops.h"
#include "mixer/PortableLoops.h"

namespace mixer {

#if QUILLON_MIXER_WIDE
// As MixFourWide (mixer/WideLoops.h), eight frames per pass, on a processor with AVX-512.
[[nodiscard]] std::int64_t MixEightWide(StereoOut out, std::int32_t frames, const std::int16_t* data,
                                        std::int64_t position, std::int64_t step, bool backward,
                                        Levels& levels) noexcept;
#endif

}  // namespace mixer
