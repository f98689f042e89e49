/*
 * Keeps a copy of the 256 entries given at creation; Entries returns another copy.
 */
#include "platform/common/SoftPalette.h"

namespace platform::common {

SoftPalette::SoftPalette(const std::array<PaletteEntry, 256>& values) : entries(values) {}

std::array<PaletteEntry, 256> SoftPalette::Entries() const { return entries; }

}  // namespace platform::common
