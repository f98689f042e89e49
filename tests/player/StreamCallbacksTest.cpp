// Tests of the stream wrappers and the resource- and memory-backed stream callbacks.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "player/ResourceStream.h"
#include "player/StreamCallbacks.h"
#include "player/XmLoader.h"

namespace {

// Resources holding at most one "TRACK" of type "XM".
class TrackResources : public platform::Resources {
public:
    // With found false every lookup misses, as if the module had no resource at all.
    explicit TrackResources(std::vector<std::uint8_t> bytes, bool found = true)
        : track(std::move(bytes)), present(found) {}
    // Only the pair "TRACK"/"XM" finds anything. The span views the vector held here, so these
    // resources must outlive every stream opened over them.
    std::optional<std::span<const std::uint8_t>> Find(std::string_view name, std::string_view type) const override {
        if (!present || name != "TRACK" || type != "XM") {
            return std::nullopt;
        }
        return std::span<const std::uint8_t>(track);
    }
    std::optional<std::span<const std::uint8_t>> Find(int, std::string_view) const override { return std::nullopt; }
    std::optional<std::string> LoadString(int) const override { return std::nullopt; }

private:
    std::vector<std::uint8_t> track;
    bool present;
};

// Fills byte i with i + 1, so for sizes up to 255 no byte is zero. A zero left in a buffer then
// shows a byte that was never written, and each value tells its own offset, e.g. a 5 was read from
// offset 4.
std::vector<std::uint8_t> Counting(int size) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i + 1);
    }
    return bytes;
}

// Counting(10) puts the bytes 1 to 10 in the resource, so byte i of a read holds i + 1. A read of
// 17 gets only the 10 that exist and leaves buffer[10] at its zero. Once the position reaches the
// end, further reads give 0. After a seek to 4, zero and negative counts read nothing, and a huge
// count gives the remaining 6 bytes, the first being 5.
TEST(ResourceStream, ReadsNoFurtherThanTheEnd) {
    const TrackResources resources(Counting(10));
    player::ModuleStream* stream = player::StreamOpen(player::ResourceStream(resources), "zorb#01.xm");
    ASSERT_NE(stream, nullptr);
    std::uint8_t buffer[32] = {};
    EXPECT_EQ(player::StreamRead(buffer, 17, stream), 10);
    EXPECT_EQ(buffer[9], 10);
    EXPECT_EQ(buffer[10], 0);
    EXPECT_EQ(player::StreamTell(stream), 10);
    EXPECT_EQ(player::StreamRead(buffer, 17, stream), 0);
    player::StreamSeek(stream, 4, player::seekAbsolute);
    EXPECT_EQ(player::StreamRead(buffer, 0, stream), 0);
    EXPECT_EQ(player::StreamRead(buffer, -5, stream), 0);
    // From position 4, adding 0x7FFFFFFF would pass the int32 range, so the read must still stop
    // at the end and return exactly 6.
    EXPECT_EQ(player::StreamRead(buffer, 0x7FFFFFFF, stream), 6);
    EXPECT_EQ(buffer[0], 5);
    player::StreamClose(stream);
}

// Every seek lands within 0..10, the resource size. Absolute offsets are clamped at both ends.
// Relative ones clamp too: 9 + 0x7FFFFFFF overflows int32 yet ends at 10, and 3 - 9 ends at 0.
// seekEnd goes to 10 whatever the offset, and mode 3, which no named constant covers, leaves the
// position where it was.
TEST(ResourceStream, SeeksWithinZeroAndTheSize) {
    struct Case {
        const char* name;
        std::int32_t start;
        std::int32_t offset;
        std::uint8_t mode;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"absolute", 0, 7, player::seekAbsolute, 7},
        {"absolute beyond the end", 3, 50, player::seekAbsolute, 10},
        {"absolute before the start", 3, -4, player::seekAbsolute, 0},
        {"relative", 3, 4, player::seekRelative, 7},
        {"relative before the start", 3, -9, player::seekRelative, 0},
        {"relative past the int32 range", 9, 0x7FFFFFFF, player::seekRelative, 10},
        {"end ignores the offset", 3, -6, player::seekEnd, 10},
        {"unknown mode keeps the position", 6, 2, 3, 6},
    };
    const TrackResources resources(Counting(10));
    // One callbacks set serves every case; each case opens its own stream, so no position carries
    // over between cases.
    const player::StreamCallbacks callbacks = player::ResourceStream(resources);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player::ModuleStream* stream = player::StreamOpen(callbacks, "x");
        ASSERT_NE(stream, nullptr);
        // Every start value lies inside 0..10, so this absolute seek sets the starting position
        // exactly before the seek under test.
        player::StreamSeek(stream, c.start, player::seekAbsolute);
        player::StreamSeek(stream, c.offset, c.mode);
        EXPECT_EQ(player::StreamTell(stream), c.expected);
        player::StreamClose(stream);
    }
}

// A failed lookup is refused at open time: StreamOpen gives null, and LoadModule turns that into
// the reason "cannot be opened".
TEST(ResourceStream, GivesNoStreamForAMissingResource) {
    const TrackResources resources({}, false);
    const player::StreamCallbacks callbacks = player::ResourceStream(resources);
    EXPECT_EQ(player::StreamOpen(callbacks, "zorb#01.xm"), nullptr);
    std::string reason;
    EXPECT_EQ(player::LoadModule(callbacks, "zorb#01.xm", nullptr, &reason), nullptr);
    EXPECT_EQ(reason, "cannot be opened");
}

// A memory stream over an empty span still supplies all five callbacks. Clearing any single one
// makes the set incomplete, and both StreamOpen and LoadModule then refuse it, the latter with its
// own reason.
TEST(StreamCallbacks, AnIncompleteSetOpensNothing) {
    const std::span<const std::uint8_t> none;
    const player::StreamCallbacks complete = player::MemoryStream(none);
    ASSERT_TRUE(player::IsComplete(complete));
    using Slot = void (*)(player::StreamCallbacks&);
    // Captureless lambdas convert to the plain function-pointer Slot, so each entry clears one
    // callback.
    const Slot clears[] = {
        [](player::StreamCallbacks& set) { set.open = nullptr; },
        [](player::StreamCallbacks& set) { set.close = nullptr; },
        [](player::StreamCallbacks& set) { set.read = nullptr; },
        [](player::StreamCallbacks& set) { set.seek = nullptr; },
        [](player::StreamCallbacks& set) { set.tell = nullptr; },
    };
    for (const Slot clear : clears) {
        // A fresh copy per slot means each pass lacks exactly one callback.
        player::StreamCallbacks incomplete = complete;
        clear(incomplete);
        EXPECT_FALSE(player::IsComplete(incomplete));
        EXPECT_EQ(player::StreamOpen(incomplete, "x"), nullptr);
        std::string reason;
        EXPECT_EQ(player::LoadModule(incomplete, "x", nullptr, &reason), nullptr);
        EXPECT_EQ(reason, "incomplete stream callbacks");
    }
}

// The wrappers accept a null stream: read and tell return 0, and seek and close simply return.
TEST(StreamCallbacks, WrappersIgnoreANullStream) {
    std::uint8_t byte = 0;
    EXPECT_EQ(player::StreamRead(&byte, 1, nullptr), 0);
    EXPECT_EQ(player::StreamTell(nullptr), 0);
    player::StreamSeek(nullptr, 1, player::seekAbsolute);
    player::StreamClose(nullptr);
}

// The memory stream serves its span under any name. A 4-byte read of the 3 served bytes returns 3.
TEST(MemoryStream, ServesTheBufferWhateverTheName) {
    const std::vector<std::uint8_t> bytes = Counting(3);
    const std::span<const std::uint8_t> served(bytes);
    player::ModuleStream* stream = player::StreamOpen(player::MemoryStream(served), "any name");
    ASSERT_NE(stream, nullptr);
    std::uint8_t buffer[4] = {};
    EXPECT_EQ(player::StreamRead(buffer, 4, stream), 3);
    EXPECT_EQ(buffer[2], 3);
    player::StreamClose(stream);
}

}  // namespace
