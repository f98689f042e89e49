#include "player/Pitch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace player {
namespace {

// The single-precision constants nearest 1/12 and 1/768; results depend on their exact bits.
constexpr float semitoneExponent = 0.083333336f;
constexpr float linearPeriodExponent = 0.0013020834f;
// 8363 Hz at linear period 4608; the Amiga clock gives 8362 Hz at period 1712.
constexpr double linearBaseFrequency = 8363.0;
constexpr std::int32_t linearBasePeriod = 4608;
constexpr std::int32_t amigaClock = 14317056;

// 13.375 x 2^(k / 12), truncated toward zero; T(84) = 1712.
std::int32_t AmigaTableValue(int k) noexcept {
    const double value = 13.375 * std::pow(2.0, static_cast<double>(k) * static_cast<double>(semitoneExponent));
    return static_cast<std::int32_t>(value);
}

}  // namespace

std::int32_t AmigaPeriod(int note, int finetune) noexcept {
    const std::int32_t p0 = AmigaTableValue(132 - note);
    // Finetune interpolates toward the neighbouring semitone on its side; integer division truncates.
    if (finetune >= 0 || note == 0) {
        return p0 + ((p0 - AmigaTableValue(131 - note)) * finetune) / -128;
    }
    return p0 + ((p0 - AmigaTableValue(133 - note)) * std::abs(finetune)) / -128;
}

std::int32_t NotePeriod(bool linear, int realNote, int finetune) noexcept {
    if (linear) {
        return 7680 - 64 * realNote - finetune / 2;
    }
    return AmigaPeriod(realNote, finetune);
}

std::int32_t PeriodFrequency(bool linear, std::int32_t period, std::int32_t periodOffset,
                             std::int32_t mixRate) noexcept {
    const double highest = 255.0 * static_cast<double>(mixRate);
    double frequency = 0.0;
    if (linear) {
        // A positive offset raises the pitch here, unlike in Amiga mode.
        const double exponent = static_cast<double>(linearBasePeriod - period + periodOffset) *
                                static_cast<double>(linearPeriodExponent);
        frequency = linearBaseFrequency * std::pow(2.0, exponent);
    } else {
        const std::int64_t divisor = static_cast<std::int64_t>(period) + periodOffset;
        if (divisor == 0) {
            return static_cast<std::int32_t>(highest);
        }
        frequency = static_cast<double>(amigaClock / divisor);
    }
    // Truncation toward zero after the cap keeps the value inside int32 whatever the period.
    return static_cast<std::int32_t>(std::clamp(frequency, -2147483648.0, highest));
}

Step FrequencyStep(std::int32_t frequency, std::int32_t mixRate) noexcept {
    if (mixRate <= 0) {
        return Step{1, 0};
    }
    const std::uint64_t rate = static_cast<std::uint64_t>(mixRate);
    const std::uint64_t f = static_cast<std::uint64_t>(std::max(frequency, minimumFrequency));
    Step step;
    step.whole = static_cast<std::int32_t>(f / rate);
    step.fraction = static_cast<std::uint32_t>(((f % rate) << 32) / rate);
    return step;
}

std::int32_t SaturatePeriod(std::int64_t period) noexcept {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(period, -periodLimit, periodLimit));
}

}  // namespace player
