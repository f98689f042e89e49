/*
 * Finds once per process which wide instruction sets the running processor has, and maps a
 * requested set of mixing loops onto the widest set available at or below it. Detection runs in
 * Detected's static initialiser, and each level requires the one below it, so AvailableLoops only
 * compares flags. Builds without wide loops always answer Portable. LoopsName and LoopsNamed
 * translate between sets and their names, and ChooseLoops and DefaultLoops turn the environment
 * variable into the loops every new mixer starts with.
 */
#include "mixer/Loops.h"

#include <cstdio>
#include <cstdlib>

namespace mixer {
namespace {

#if QUILLON_MIXER_WIDE
[[nodiscard]] bool DetectSse2() noexcept {
#if defined(__x86_64__)
    return true;  // part of the architecture
#else
    // __builtin_cpu_init fills in the data that __builtin_cpu_supports reads; calling it first
    // keeps the answer valid even during another unit's static initialisation.
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse2") != 0;
#endif
}

// The run-time checks look at the operating system's support too: the processor's AVX state is
// only usable when the system saves it, which these checks include.
[[nodiscard]] bool DetectAvx2() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

[[nodiscard]] bool DetectAvx512() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
           __builtin_cpu_supports("avx512dq") != 0 && __builtin_cpu_supports("avx512vl") != 0 &&
           __builtin_cpu_supports("avx2") != 0;
}

struct Features {
    bool sse2 = false;
    bool avx2 = false;
    bool avx512 = false;
};

// What the processor has, found on the first question (which may come from another unit's
// static initialisation).
[[nodiscard]] const Features& Detected() noexcept {
    static const Features features = [] {
        Features found;
        found.sse2 = DetectSse2();
        // The flags form a ladder: avx2 is only claimed with sse2, and avx512 only with avx2, so
        // AvailableLoops can step down them in order.
        found.avx2 = found.sse2 && DetectAvx2();
        found.avx512 = found.avx2 && DetectAvx512();
        return found;
    }();
    return features;
}
#endif

}  // namespace

MixerLoops AvailableLoops(MixerLoops widest) noexcept {
#if QUILLON_MIXER_WIDE
    const Features& features = Detected();
    // The choice steps down one level at a time: asking for EightWide on a processor with AVX2 but
    // no AVX-512 gives FourWide, and asking for Portable always gives Portable.
    if (widest == MixerLoops::EightWide && features.avx512) {
        return MixerLoops::EightWide;
    }
    if ((widest == MixerLoops::EightWide || widest == MixerLoops::FourWide) && features.avx2) {
        return MixerLoops::FourWide;
    }
    if (widest != MixerLoops::Portable && features.sse2) {
        return MixerLoops::TwoWide;
    }
#else
    static_cast<void>(widest);
#endif
    return MixerLoops::Portable;
}

// This is an exact match, not a "this or wider" test: on an AVX2-only processor
// HasLoops(EightWide) is false, while HasLoops(TwoWide) is true.
bool HasLoops(MixerLoops loops) noexcept { return AvailableLoops(loops) == loops; }

const char* LoopsName(MixerLoops loops) noexcept {
    switch (loops) {
        case MixerLoops::Portable: return "portable";
        case MixerLoops::TwoWide: return "sse2";
        case MixerLoops::FourWide: return "avx2";
        case MixerLoops::EightWide: return "avx512";
    }
    return "?";
}

std::optional<MixerLoops> LoopsNamed(std::string_view name) noexcept {
    for (const MixerLoops loops : allMixerLoops) {
        if (name == LoopsName(loops)) {
            return loops;
        }
    }
    return std::nullopt;
}

MixerLoops ChooseLoops(const char* name, bool report) noexcept {
    const MixerLoops widest = AvailableLoops(MixerLoops::EightWide);
    // A null or empty name asks for no particular set, so the widest available one is used.
    if (name == nullptr || name[0] == '\0') {
        return widest;
    }
    const std::optional<MixerLoops> named = LoopsNamed(name);
    // A known name the processor lacks does not fall back to the next narrower set; it goes to the
    // report below and ends with the widest available set.
    if (named && HasLoops(*named)) {
        return *named;
    }
    if (report) {
        if (named) {
            std::fprintf(stderr, "%s=%s: this processor has no %s loops; mixing with %s\n", loopsVariable, name,
                         name, LoopsName(widest));
        } else {
            std::fprintf(stderr, "%s=%s: not a set of mixing loops (portable, sse2, avx2, avx512); mixing with %s\n",
                         loopsVariable, name, LoopsName(widest));
        }
    }
    return widest;
}

MixerLoops DefaultLoops() noexcept {
    // Because this is a static local, the variable is read and any message printed only on the
    // first call; later changes to the environment have no effect.
    static const MixerLoops chosen = ChooseLoops(std::getenv(loopsVariable), true);
    return chosen;
}

}  // namespace mixer
