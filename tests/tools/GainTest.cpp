// Tests of quillon-play's --gain on 16-bit samples.
#include "tools/play/Gain.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Each case runs ApplyGain in place on a copy. At -6.0206 dB the factor is about one half, so 3
// gives 1.5 and rounds away from zero to 2. At +20 dB, 3277 gives 32770 and clips to 32767.
TEST(Gain, ScalesRoundsAndClipsAndLeavesSamplesAloneAtZeroDecibels) {
    struct Case { double decibels; std::vector<std::int16_t> input; std::vector<std::int16_t> expected; };
    const Case cases[] = {
        {0.0, {-32768, -1, 0, 1, 32767}, {-32768, -1, 0, 1, 32767}},
        {-6.0206, {1000, -1000, 3, -3, 1, -1}, {500, -500, 2, -2, 1, -1}},  // halves away from zero
        {6.0206, {1000, -1000, 20000, -20000, 16384, -16384}, {2000, -2000, 32767, -32768, 32767, -32768}},
        {20.0, {3276, -3276, 3277, -3277}, {32760, -32760, 32767, -32768}},
        {-40.0, {32767, -32768, 50, -51}, {327, -328, 0, -1}},  // x 655/65536
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.decibels);
        std::vector<std::int16_t> samples = c.input;
        play::ApplyGain(samples, play::GainFactor(c.decibels));
        EXPECT_EQ(samples, c.expected);
    }
    // Zero decibels must give exactly unityGain, not merely a factor close to one.
    EXPECT_EQ(play::GainFactor(0.0), play::unityGain);
}

}  // namespace
