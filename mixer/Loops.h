// mixer/Loops.h: the sets of inner mixing loops, which all give the same bits, which of them the
// processor running the program has, and the set a new mixer uses.
#pragma once
#include <optional>
#include <string_view>

// The wide loops are built for x86 (64-bit, and 32-bit with SSE2 arithmetic) with GCC or Clang:
// the SSE2 loops for the baseline, the AVX2 and AVX-512 loops each behind its own target
// attribute, chosen at run time.
#if (defined(__x86_64__) || (defined(__i386__) && defined(__SSE2__))) && defined(__GNUC__)
#define QUILLON_MIXER_WIDE 1
#else
#define QUILLON_MIXER_WIDE 0
#endif

namespace mixer {

// From the narrowest to the widest; each set may stand in for any narrower one.
enum class MixerLoops {
    Portable,   // two frames per pass, any processor
    TwoWide,    // four frames per pass in pairs of lanes, SSE2
    FourWide,   // four frames per pass, AVX2
    EightWide,  // eight frames per pass, AVX-512 (F, BW, DQ and VL)
};

// Every set, from the narrowest to the widest.
inline constexpr MixerLoops allMixerLoops[] = {MixerLoops::Portable, MixerLoops::TwoWide, MixerLoops::FourWide,
                                               MixerLoops::EightWide};

// The widest loops up to `widest` that the processor running the program has.
[[nodiscard]] MixerLoops AvailableLoops(MixerLoops widest) noexcept;

// Whether the processor running the program has exactly these loops.
[[nodiscard]] bool HasLoops(MixerLoops loops) noexcept;

// "portable", "sse2", "avx2" or "avx512".
[[nodiscard]] const char* LoopsName(MixerLoops loops) noexcept;
// The set of that name; empty for any other text.
[[nodiscard]] std::optional<MixerLoops> LoopsNamed(std::string_view name) noexcept;

// The environment variable that picks the loops of every new mixer, by name.
inline constexpr const char* loopsVariable = "QUILLON_MIXER";

// The loops a new mixer uses: those `name` names when the processor has them, otherwise the
// widest it has. A name the processor lacks, or no set's name, is reported in one line on stderr
// when `report` is set. An empty or null name means the widest.
[[nodiscard]] MixerLoops ChooseLoops(const char* name, bool report) noexcept;

// ChooseLoops for the environment variable, read and reported once per process.
[[nodiscard]] MixerLoops DefaultLoops() noexcept;

}  // namespace mixer
