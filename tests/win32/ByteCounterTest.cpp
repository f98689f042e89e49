/*
 * Checks that ByteCounter turns a 32-bit device position that wraps into a 64-bit running total,
 * with Update returning the new total and Total agreeing after every reading, and that Reset
 * starts the total again from zero.
 */
#include "platform/win32/ByteCounter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct Reading {
    std::uint32_t device;
    std::uint64_t expected;
};

TEST(ByteCounter, CountsOnAcrossTheWrapOfTheDevicePosition) {
    struct Case {
        const char* name;
        std::vector<Reading> readings;
    };
    // Each time a reading is below the one before, the expected total gains one wrap: 0xFFFFF000
    // then 0x10 gives 2^32 + 0x10, and a repeated reading adds nothing.
    const std::uint64_t wrap = 1ull << 32;
    const Case cases[] = {
        {"steady growth", {{0, 0}, {3536, 3536}, {7072, 7072}, {7072, 7072}}},
        {"one wrap", {{0xFFFFF000u, 0xFFFFF000u}, {0x00000010u, wrap + 0x10}, {0x00002000u, wrap + 0x2000}}},
        {"wrap landing on zero", {{0xFFFFFFFCu, 0xFFFFFFFCu}, {0u, wrap}}},
        {"two wraps", {{0x80000000u, 0x80000000u}, {0x00000000u, wrap}, {0x80000000u, wrap + 0x80000000u},
                       {0x00000004u, 2 * wrap + 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::win32::ByteCounter counter;
        for (const Reading& reading : c.readings) {
            EXPECT_EQ(counter.Update(reading.device), reading.expected);
            EXPECT_EQ(counter.Total(), reading.expected);
        }
    }
}

TEST(ByteCounter, StartsAgainFromZeroAfterReset) {
    platform::win32::ByteCounter counter;
    (void)counter.Update(0xFFFFFFF0u);
    (void)counter.Update(0x10u);
    counter.Reset();
    EXPECT_EQ(counter.Total(), 0u);
    EXPECT_EQ(counter.Update(884u * 4u), 884u * 4u);
}

}  // namespace
