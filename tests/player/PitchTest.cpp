// Tests of the pitch values that come from the C library's pow: every period and frequency a song
// can reach, hashed and held to values recorded on x86-64. C libraries round some pow results
// differently in the last bit (glibc's x86-64 variants with and without fused multiply-add already
// do); the truncated integers must not change with them, on any processor the program is built for.
#include "player/Pitch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>

#include "mixer/MixSettings.h"

namespace {

// 64-bit FNV-1a over the four little-endian bytes of each value.
class Fnv1a {
public:
    void Add(std::int32_t value) {
        const auto bits = static_cast<std::uint32_t>(value);
        for (int shift = 0; shift < 32; shift += 8) {
            hash_ = (hash_ ^ ((bits >> shift) & 0xffu)) * 0x100000001b3ull;
        }
    }
    [[nodiscard]] std::uint64_t Value() const { return hash_; }

private:
    std::uint64_t hash_ = 0xcbf29ce484222325ull;
};

TEST(PitchValues, EveryReachableInputGivesTheRecordedValue) {
    struct Case {
        const char* name;
        int first;
        int last;
        std::function<std::int32_t(int)> value;
        std::size_t distinct;  // how many different values the range gives
        std::uint64_t hash;
    };
    // Linear periods beyond the range play at the cap or at 0 Hz; the highest mix rate has the
    // widest range below the cap. Amiga notes: realNote 0..255 plus an arpeggio's 15 semitones,
    // at every finetune.
    const Case cases[] = {
        {"linear frequency", -16384, 16384,
         [](int period) { return player::PeriodFrequency(true, period, 0, mixer::maximumMixRate); }, 13728,
         0xc553b68cee8c658aull},
        {"amiga period", 0, 271 * 256 - 1,
         [](int i) { return player::AmigaPeriod(i / 256, i % 256 - 128); }, 12377,
         0x5a5c4e56eb047f25ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fnv1a hash;
        std::set<std::int32_t> values;
        for (int i = c.first; i <= c.last; ++i) {
            const std::int32_t value = c.value(i);
            hash.Add(value);
            values.insert(value);
        }
        EXPECT_EQ(values.size(), c.distinct);
        EXPECT_EQ(hash.Value(), c.hash) << std::hex << "got 0x" << hash.Value();
    }
    // The linear range reaches from the cap down to nothing.
    EXPECT_EQ(player::PeriodFrequency(true, -16384, 0, mixer::maximumMixRate), 255 * mixer::maximumMixRate);
    EXPECT_EQ(player::PeriodFrequency(true, 16384, 0, mixer::maximumMixRate), 0);
}

}  // namespace
