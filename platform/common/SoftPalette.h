// platform/common/SoftPalette.h: the palette object of the software video device: 256 entries fixed when made.
#pragma once
#include <array>

#include "platform/VideoDevice.h"

namespace platform::common {

class SoftPalette : public Palette {
public:
    explicit SoftPalette(const std::array<PaletteEntry, 256>& values);
    std::array<PaletteEntry, 256> Entries() const override;

private:
    std::array<PaletteEntry, 256> entries;
};

}  // namespace platform::common
