// mixer/VoiceMixing.h: one voice mixed into a run of output frames: split into segments at the
// sample's loop boundaries and at the ends of level ramps, each mixed by the loops in use.
#pragma once
#include <cstdint>

#include "mixer/MixSettings.h"
#include "mixer/PortableLoops.h"
#include "mixer/Voice.h"

namespace mixer {

// Adds `voice` into the first `frameCount` frames of `out` (on the 16-bit scale). Advances the voice's position, direction and ramp, and ends (sample = null) an
// unlooped voice that reaches its end. Nothing happens for a silent voice or a count <= 0.
void MixVoice(Voice& voice, StereoOut out, std::int32_t frameCount, const MixSettings& settings) noexcept;

}  // namespace mixer
