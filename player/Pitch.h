// player/Pitch.h: note-to-period rules of both frequency tables and the period-to-step conversion.
#pragma once
#include <cstdint>

namespace player {

// Periods are kept within +-2^30 so that slides and offsets never overflow.
constexpr std::int32_t periodLimit = 1 << 30;
// Voices never step slower than this many Hz; negative and tiny frequencies play as it.
constexpr std::int32_t minimumFrequency = 100;

// Amiga-table period of note index `note` (realNote, 48 = 1712) with `finetune` in 1/128 semitone.
[[nodiscard]] std::int32_t AmigaPeriod(int note, int finetune) noexcept;

// Period of `realNote` in the module's table (linear: 64 units per semitone, 48 = 4608).
[[nodiscard]] std::int32_t NotePeriod(bool linear, int realNote, int finetune) noexcept;

// Playback rate in Hz of `period` + `periodOffset` (which must not be 0 in Amiga mode), limited
// to 255 x mixRate so that the step fits the mixer's 8 integer bits.
[[nodiscard]] std::int32_t PeriodFrequency(bool linear, std::int32_t period, std::int32_t periodOffset,
                                           std::int32_t mixRate) noexcept;

// A voice step as unsigned 32.32: frames of sample per output frame.
struct Step {
    std::int32_t whole = 0;
    std::uint32_t fraction = 0;
};

// The step that plays `frequency` (at least minimumFrequency) at `mixRate` frames per second.
[[nodiscard]] Step FrequencyStep(std::int32_t frequency, std::int32_t mixRate) noexcept;

// `period` clamped to +-periodLimit.
[[nodiscard]] std::int32_t SaturatePeriod(std::int64_t period) noexcept;

}  // namespace player
