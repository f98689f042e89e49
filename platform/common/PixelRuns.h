// platform/common/PixelRuns.h: the inner loops of the software surfaces: filling and colour-keyed
// copying of one run of pixels in a row.
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform::common {

// Writes `count` 16-bit pixels of `colour` (low byte first) from `to` on; any byte alignment.
void FillPixels16(std::uint8_t* to, std::size_t count, std::uint16_t colour) noexcept;

// Copies `count` 16-bit pixels (low byte first) from `from` to `to`, leaving out every pixel whose
// value lies in low..high (nothing is left out when low > high). Pixels left out are not written at
// all. Any byte alignment; the two runs must not overlap. Uses SSE2 where the target has it.
void CopyKeyedPixels16(std::uint8_t* to, const std::uint8_t* from, std::size_t count, std::uint32_t low,
                       std::uint32_t high) noexcept;

// The same for 8-bit pixels.
void CopyKeyedPixels8(std::uint8_t* to, const std::uint8_t* from, std::size_t count, std::uint32_t low,
                      std::uint32_t high) noexcept;

}  // namespace platform::common
