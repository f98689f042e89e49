// mixer/Loops.h: the sets of inner mixing loops, which all give the same bits, and which of them
// the processor running the program has.
#pragma once

// The wide loops are built for x86-64 with GCC or Clang, each behind its own target attribute,
// and chosen at run time.
#if defined(__x86_64__) && defined(__GNUC__)
#define QUILLON_MIXER_WIDE 1
#else
#define QUILLON_MIXER_WIDE 0
#endif

namespace mixer {

enum class MixerLoops {
    Portable,   // two frames per pass, any processor
    FourWide,   // four frames per pass, AVX2
    EightWide,  // eight frames per pass, AVX-512 (F, BW, DQ and VL)
};

// The widest loops up to `widest` that the processor running the program has.
[[nodiscard]] MixerLoops AvailableLoops(MixerLoops widest) noexcept;

}  // namespace mixer
