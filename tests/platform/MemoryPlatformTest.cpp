#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/memory/MemoryPlatform.h"

namespace {

TEST(EmbeddedResources, FindsEntriesCaseInsensitivelyAndReadsStringsUpToTheFirstNul) {
    static const std::uint8_t track[] = {1, 2, 3};
    static const char text[] = "HELLO\0hidden";
    static const std::string longText(600, 'x');
    const platform::ResourceEntry table[] = {
        {"TRACK", 0, "XM", track, sizeof track},
        {nullptr, 1, "STRING", reinterpret_cast<const std::uint8_t*>(text), sizeof text},
        {nullptr, 2, "string", reinterpret_cast<const std::uint8_t*>(longText.data()), longText.size()},
    };
    auto platform = platform::memory::CreateMemoryPlatform(table);
    const platform::Resources& resources = platform->Services().resources;
    const auto found = resources.Find("track", "xm");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->size(), 3u);
    EXPECT_FALSE(resources.Find("TRACK", "DAT"));
    EXPECT_FALSE(resources.Find(1, "XM"));
    EXPECT_EQ(resources.LoadString(1), "HELLO");
    EXPECT_EQ(resources.LoadString(2), std::string(511, 'x'));
    EXPECT_FALSE(resources.LoadString(3));
}

TEST(VirtualClock, MovesOnlyWhenToldAndWrapsLikeTheTickCount) {
    auto platform = platform::memory::CreateMemoryPlatform({});
    platform::Clock& clock = platform->Services().clock;
    platform->Clock().Set(0xFFFFFFF0u);
    EXPECT_EQ(clock.Milliseconds(), 0xFFFFFFF0u);
    EXPECT_EQ(clock.Milliseconds(), 0xFFFFFFF0u);
    clock.Sleep(0x20);
    EXPECT_EQ(clock.Milliseconds(), 0x10u);
    platform->Clock().SetStepPerReading(5);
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
    platform->Wave().Consume(884);
    platform->Wave().Consume(884);
    // Past the end of the 100-frame ring: the count keeps growing across loops.
    EXPECT_EQ(wave.PlayedBytes(), 884u * 2 * 4);
    wave.Reset();
    platform->Wave().Consume(10);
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
    platform->Faults().Fail("Start", platform::common::FaultPlan{});
    EXPECT_EQ(platform->Services().threads.Start([] {}), nullptr);

    platform->Services().debug.Output("createcompatible dc failed\n");
    EXPECT_EQ(platform->DebugLines(), std::vector<std::string>{"createcompatible dc failed\n"});
}

}  // namespace
