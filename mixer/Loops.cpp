#include "mixer/Loops.h"

namespace mixer {
namespace {

#if QUILLON_MIXER_WIDE
[[nodiscard]] bool DetectWide() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

[[nodiscard]] bool DetectWide512() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
           __builtin_cpu_supports("avx512dq") != 0 && __builtin_cpu_supports("avx512vl") != 0 &&
           __builtin_cpu_supports("avx2") != 0;
}

// What the processor has, found once at start-up.
const bool wideAvailable = DetectWide();
const bool wide512Available = wideAvailable && DetectWide512();
#endif

}  // namespace

MixerLoops AvailableLoops(MixerLoops widest) noexcept {
#if QUILLON_MIXER_WIDE
    if (widest == MixerLoops::EightWide && wide512Available) {
        return MixerLoops::EightWide;
    }
    if (widest != MixerLoops::Portable && wideAvailable) {
        return MixerLoops::FourWide;
    }
#else
    static_cast<void>(widest);
#endif
    return MixerLoops::Portable;
}

}  // namespace mixer
