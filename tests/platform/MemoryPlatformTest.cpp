/*
 * Checks the in-memory platform against what each service promises: resources looked up by name or
 * number, a clock that moves only when told, a wave device whose playback moves only as the test
 * consumes frames, threads, debug output, and a presenter that keeps a copy of each frame. Each
 * test builds its own platform from CreateMemoryPlatform with a resource table. It reaches the
 * services through Services(), while the platform's own handles (Clock(), Wave(), Faults()) steer
 * them. MakeFrame builds padded RGB565 frames so the presenter test can see whether padding leaks
 * into what is kept.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/memory/MemoryPlatform.h"

namespace {

TEST(EmbeddedResources, FindsEntriesCaseInsensitivelyAndReadsStringsUpToTheFirstNul) {
    static const std::uint8_t track[] = {1, 2, 3};
    // sizeof text also counts the bytes after the embedded NUL, so the entry holds "hidden" as
    // well and LoadString must stop at the NUL.
    static const char text[] = "HELLO\0hidden";
    // 600 bytes with no NUL at all, so LoadString(2) has to cut it short.
    static const std::string longText(600, 'x');
    const platform::ResourceEntry table[] = {
        {"TRACK", 0, "XM", track, sizeof track},
        {nullptr, 1, "STRING", reinterpret_cast<const std::uint8_t*>(text), sizeof text},
        {nullptr, 2, "string", reinterpret_cast<const std::uint8_t*>(longText.data()), longText.size()},
    };
    auto platform = platform::memory::CreateMemoryPlatform(table);
    const platform::Resources& resources = platform->Services().resources;
    // A lower-case name and type still match the upper-case entry.
    const auto found = resources.Find("track", "xm");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->size(), 3u);
    EXPECT_FALSE(resources.Find("TRACK", "DAT"));
    // Id 1 exists, but only with type STRING, so the type must match too.
    EXPECT_FALSE(resources.Find(1, "XM"));
    EXPECT_EQ(resources.LoadString(1), "HELLO");
    // The lower-case type "string" still counts for LoadString, and the 600 characters come back
    // as the first 511.
    EXPECT_EQ(resources.LoadString(2), std::string(511, 'x'));
    EXPECT_FALSE(resources.LoadString(3));
}

TEST(VirtualClock, MovesOnlyWhenToldAndWrapsLikeTheTickCount) {
    auto platform = platform::memory::CreateMemoryPlatform({});
    platform::Clock& clock = platform->Services().clock;
    platform->Clock().Set(0xFFFFFFF0u);
    EXPECT_EQ(clock.Milliseconds(), 0xFFFFFFF0u);
    // No step is set, so repeated readings leave the clock where it is.
    EXPECT_EQ(clock.Milliseconds(), 0xFFFFFFF0u);
    clock.Sleep(0x20);
    // 0xFFFFFFF0 + 0x20 overflows 32 bits and wraps to 0x10.
    EXPECT_EQ(clock.Milliseconds(), 0x10u);
    platform->Clock().SetStepPerReading(5);
    // With a step of 5, each reading returns the current time and then moves on: 0x10 first, 0x15
    // next.
    EXPECT_EQ(clock.Milliseconds(), 0x10u);
    EXPECT_EQ(clock.Milliseconds(), 0x15u);
}

TEST(MemoryWaveDevice, PlaysOnlyWhatATestConsumes) {
    auto platform = platform::memory::CreateMemoryPlatform({});
    platform::WaveDevice& wave = platform->Services().wave;
    const std::vector<std::uint8_t> ring(400, 0);
    EXPECT_FALSE(wave.PlayLooping(ring));  // not open
    platform->Wave().SetOpenFails(true);
    EXPECT_FALSE(wave.Open({}));
    platform->Wave().SetOpenFails(false);
    ASSERT_TRUE(wave.Open({}));
    ASSERT_TRUE(wave.PlayLooping(ring));
    EXPECT_EQ(wave.PlayedBytes(), 0u);
    // Consume counts frames of 4 bytes (the 400-byte ring holds 100 frames), so two calls make
    // 1768 frames, 7072 bytes.
    platform->Wave().Consume(884);
    platform->Wave().Consume(884);
    // Past the end of the 100-frame ring: the count keeps growing across loops.
    EXPECT_EQ(wave.PlayedBytes(), 884u * 2 * 4);
    wave.Reset();
    platform->Wave().Consume(10);
    // After Reset, consumed frames no longer add to the count, which stays at 7072.
    EXPECT_EQ(wave.PlayedBytes(), 884u * 2 * 4);
    wave.Close();
    EXPECT_FALSE(platform->Wave().IsOpen());
}

TEST(MemoryPlatform, RunsThreadsAndKeepsDebugLines) {
    auto platform = platform::memory::CreateMemoryPlatform({});
    std::atomic<bool> ran{false};
    auto thread = platform->Services().threads.Start([&ran] { ran = true; });
    ASSERT_NE(thread, nullptr);
    thread->Join();
    EXPECT_TRUE(ran);
    // The default FaultPlan makes the next Start fail, which shows up as a null thread.
    platform->Faults().Fail("Start", platform::common::FaultPlan{});
    EXPECT_EQ(platform->Services().threads.Start([] {}), nullptr);

    platform->Services().debug.Output("createcompatible dc failed\n");
    // The text is kept as given, trailing newline included.
    EXPECT_EQ(platform->DebugLines(), std::vector<std::string>{"createcompatible dc failed\n"});
}

}  // namespace

namespace {

// Frames as the video device hands them over: rows of RGB565 words, `padding` bytes after each.
struct FrameBytes {
    // Owns the bytes that frame.pixels points into, so a copy of FrameBytes would still point at
    // the original's buffer.
    std::vector<std::uint8_t> bytes;
    platform::common::Frame frame;
};

FrameBytes MakeFrame(const std::vector<std::uint16_t>& pixels, std::int32_t width, std::int32_t padding) {
    FrameBytes made;
    // Only whole rows count: 6 pixels give 2 rows at width 3 and 3 rows at width 2.
    const std::int32_t height = static_cast<std::int32_t>(pixels.size()) / width;
    const std::int32_t pitch = 2 * width + padding;
    // Padding bytes carry junk, so a hash that reads them shows up.
    made.bytes.assign(static_cast<std::size_t>(pitch * height), static_cast<std::uint8_t>(0xA0 + padding));
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // Pixel 4 at width 3 and pitch 12 is row 1, column 1, so it lands at byte 12 + 2 = 14, low
        // byte first.
        const std::size_t at = (i / static_cast<std::size_t>(width)) * static_cast<std::size_t>(pitch) +
                               2 * (i % static_cast<std::size_t>(width));
        made.bytes[at] = static_cast<std::uint8_t>(pixels[i] & 0xFF);
        made.bytes[at + 1] = static_cast<std::uint8_t>(pixels[i] >> 8);
    }
    made.frame.pixels = made.bytes.data();
    made.frame.width = width;
    made.frame.height = height;
    made.frame.pitch = pitch;
    made.frame.bitsPerPixel = 16;
    return made;
}

TEST(MemoryPresenter, KeepsTheFrameWithoutPaddingAndHashesOnlyWhatIsSeen) {
    const std::vector<std::uint16_t> picture = {0x0001, 0xF800, 0x07E0, 0x001F, 0xFFFF, 0x1234};
    std::vector<std::uint16_t> oneChanged = picture;
    oneChanged[4] = 0xFFFE;
    struct Case {
        const char* name;
        std::vector<std::uint16_t> pixels;
        std::int32_t width;
        std::int32_t padding;
        bool sameHash;  // as the unpadded 3 x 2 picture
    };
    const Case cases[] = {
        {"same picture", picture, 3, 0, true},
        {"same picture with padded rows", picture, 3, 6, true},
        {"one pixel changed", oneChanged, 3, 6, false},
        {"same words in another shape", picture, 2, 0, false},
    };
    platform::memory::MemoryPresenter reference;
    const FrameBytes plain = MakeFrame(picture, 3, 0);
    ASSERT_EQ(reference.Present(plain.frame), platform::result::ok);
    // The unpadded 3 x 2 picture gives the hash that every case is compared with.
    const std::uint64_t referenceHash = reference.LastFrame().Hash();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::memory::MemoryPresenter presenter;
        const FrameBytes made = MakeFrame(c.pixels, c.width, c.padding);
        ASSERT_EQ(presenter.Present(made.frame), platform::result::ok);
        EXPECT_EQ(presenter.FrameCount(), 1);
        const platform::memory::PresentedFrame& kept = presenter.LastFrame();
        // The hash must ignore padding bytes but change when one pixel changes or the same words
        // form another shape.
        EXPECT_EQ(kept.Hash() == referenceHash, c.sameHash);
        for (std::int32_t y = 0; y < made.frame.height; ++y) {
            for (std::int32_t x = 0; x < c.width; ++x) {
                EXPECT_EQ(kept.Pixel(x, y), c.pixels[static_cast<std::size_t>(y * c.width + x)]);
            }
        }
        // Reads outside the frame, on either side, give 0.
        EXPECT_EQ(kept.Pixel(-1, 0), 0);
        EXPECT_EQ(kept.Pixel(c.width, 0), 0);
        EXPECT_EQ(kept.Pixel(0, made.frame.height), 0);
    }
}

}  // namespace
