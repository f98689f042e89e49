// The row loops of the software surfaces against their plain definitions, at every length that
// reaches the wide steps and their tails, on odd byte addresses too.
#include "platform/common/PixelRuns.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using platform::common::CopyKeyedPixels16;
using platform::common::CopyKeyedPixels8;
using platform::common::FillPixels16;

// Guard bytes on each side of the destination run; any change to them means a write outside the
// run.
constexpr std::size_t guardBytes = 16;
// Filler for untouched bytes; the expected buffer starts from the same filler, so only real writes
// differ.
constexpr std::uint8_t guard = 0xA5;

// A row mixing long black runs, lone lit pixels, values at the edges of the test key ranges and the
// largest values, so every group of 8 and 32 pixels meets a different mix.
std::vector<std::uint16_t> MixedRow(std::size_t count) {
    const std::uint16_t values[] = {0x0010, 0x0020, 0x000F, 0x0021, 0x7FFF, 0x8000, 0x8001, 0xFFF0, 0xFFFF, 0x1234};
    std::vector<std::uint16_t> row(count, 0);
    // A fixed seed gives the same row for each length on every run.
    std::uint32_t state = 7;
    for (std::size_t i = 0; i < count; ++i) {
        // A linear congruential step; only the bits from 16 up feed the pick.
        state = state * 1103515245u + 12345u;
        const std::uint32_t pick = (state >> 16) % 16;
        // About half black, in runs long enough to fill whole groups now and then.
        if ((i / 40) % 3 == 1 || pick < 6) {
            row[i] = 0;
        } else {
            // pick is at least 6 here, so picks 6 to 9 take values 6 to 9 and picks 10 to 15 take
            // values 0 to 5.
            row[i] = values[pick % std::size(values)];
        }
    }
    return row;
}

// Writes each pixel low byte first, a byte at a time, so any address works: 0x1234 becomes 0x34,
// 0x12.
void StoreRow(std::uint8_t* to, const std::vector<std::uint16_t>& row) {
    for (std::size_t i = 0; i < row.size(); ++i) {
        to[2 * i] = static_cast<std::uint8_t>(row[i] & 0xFF);
        to[2 * i + 1] = static_cast<std::uint8_t>(row[i] >> 8);
    }
}

TEST(PixelRuns, KeyedCopiesWriteExactlyThePixelsOutsideTheKeyRange) {
    struct Case {
        const char* name;
        std::uint32_t low;
        std::uint32_t high;
    };
    const Case cases[] = {
        {"black", 0, 0},
        {"empty range: plain copy", 1, 0},
        {"small range", 0x0010, 0x0020},
        {"range across 0x8000", 0x7FFF, 0x8001},
        {"range past 0xFFFF", 0xFFF0, 0x1FFFF},
        {"range above every pixel", 0x10000, 0x20000},
        {"every pixel", 0, 0xFFFF},
        {"everything but black", 1, 0xFFFFFFFF},
    };
    const std::size_t lengths[] = {0, 1, 7, 8, 9, 31, 32, 33, 40, 63, 64, 65, 100, 640};
    for (const Case& c : cases) {
        for (const std::size_t length : lengths) {
            for (const std::size_t misalign : {0, 1}) {
                SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(length) + " pixels, offset " +
                             std::to_string(misalign));
                const std::vector<std::uint16_t> source = MixedRow(length);
                // One spare byte lets the row start at offset 1.
                std::vector<std::uint8_t> from(2 * length + 1);
                StoreRow(from.data() + misalign, source);
                // Guards on both sides, plus one byte for the odd offset.
                std::vector<std::uint8_t> to(2 * length + 2 * guardBytes + 1, guard);
                std::uint8_t* run = to.data() + guardBytes + misalign;
                std::vector<std::uint8_t> expected = to;
                for (std::size_t i = 0; i < length; ++i) {
                    // The key range is inclusive, and a pixel inside it leaves the guard bytes as
                    // they were. With low above high no pixel is inside, so all are copied;
                    // comparisons happen in 32 bits, so a high of 0x1FFFF covers every value up to
                    // 0xFFFF.
                    if (source[i] < c.low || source[i] > c.high) {
                        StoreRow(expected.data() + guardBytes + misalign + 2 * i, {source[i]});
                    }
                }
                // Source and destination are offset alike, so both start on an odd address
                // together.
                CopyKeyedPixels16(run, from.data() + misalign, length, c.low, c.high);
                ASSERT_EQ(to, expected);
            }
        }
    }
}

TEST(PixelRuns, EightBitKeyedCopiesLeaveOutTheKeyRange) {
    const std::vector<std::uint8_t> from = {0, 5, 10, 15, 20, 255, 0, 9};
    struct Case {
        std::uint32_t low;
        std::uint32_t high;
        std::vector<std::uint8_t> expected;
    };
    const Case cases[] = {
        {0, 0, {guard, 5, 10, 15, 20, 255, guard, 9}},
        {5, 15, {0, guard, guard, guard, 20, 255, 0, guard}},
        {1, 0, from},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.low) + ".." + std::to_string(c.high));
        std::vector<std::uint8_t> to(from.size(), guard);
        CopyKeyedPixels8(to.data(), from.data(), from.size(), c.low, c.high);
        EXPECT_EQ(to, c.expected);
    }
}

TEST(PixelRuns, FillsWriteTheColourLowByteFirstAndNothingElse) {
    // 0x2121 has two equal bytes, while 0x1234 and 0x00FF show the byte order, 0x1234 being stored
    // as 0x34, 0x12.
    const std::uint16_t colours[] = {0x0000, 0x2121, 0x1234, 0xFFFF, 0x00FF};
    const std::size_t lengths[] = {0, 1, 31, 32, 33, 100, 640};
    for (const std::uint16_t colour : colours) {
        for (const std::size_t length : lengths) {
            for (const std::size_t misalign : {0, 1}) {
                SCOPED_TRACE(std::to_string(colour) + ", " + std::to_string(length) + " pixels, offset " +
                             std::to_string(misalign));
                std::vector<std::uint8_t> to(2 * length + 2 * guardBytes + 1, guard);
                std::vector<std::uint8_t> expected = to;
                StoreRow(expected.data() + guardBytes + misalign, std::vector<std::uint16_t>(length, colour));
                // The same fill at an odd address must give the same bytes and touch no guard.
                FillPixels16(to.data() + guardBytes + misalign, length, colour);
                ASSERT_EQ(to, expected);
            }
        }
    }
}

}  // namespace
