// Tests of the block geometry and of filling blocks between replay ticks.
#include "audio/BlockFiller.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/Mixer.h"
#include "audio/Voice.h"
#include "player/Module.h"
#include "player/ResourceStream.h"
#include "player/XmLoader.h"
#include "tests/support/XmWriter.h"

namespace {

TEST(BlockGeometry, RoundsTwentyMillisecondsUpToFourFrames) {
    struct Case { std::int32_t rate; std::int32_t blockFrames; std::int32_t ringFrames; std::int32_t rampLength; };
    const Case cases[] = {{44100, 884, 88400, 128}, {22050, 444, 44400, 64}, {48000, 960, 96000, 139},
                          {8000, 160, 16000, 23},   {345, 8, 800, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        ASSERT_TRUE(audio::PrepareOutput(c.rate));
        EXPECT_EQ(audio::OutputGeometry().blockFrames, c.blockFrames);
        EXPECT_EQ(audio::OutputGeometry().ringFrames, c.ringFrames);
        EXPECT_EQ(audio::RampLength(), c.rampLength);
        EXPECT_EQ(audio::MixRate(), c.rate);
    }
    for (const std::int32_t rate : {344, 0, -44100, audio::maximumMixRate + 1}) {
        SCOPED_TRACE(rate);
        EXPECT_FALSE(audio::ComputeBlockGeometry(rate).has_value());
        EXPECT_FALSE(audio::PrepareOutput(rate));
        EXPECT_EQ(audio::OutputGeometry().mixRate, 345);
    }
}

// A tick handler that records, for each tick, how many frames voice 0 had played by then (it plays
// a long sample at step 1.0, so its position counts mixed frames), and sets the next tick length.
std::vector<std::int32_t> tickFrames;
std::int32_t nextTickLength = 0;

void RecordingTick(player::Module& module) noexcept {
    tickFrames.push_back(audio::voices[0].position);
    module.samplesPerTick = nextTickLength;
}

// The ring and the voices belong to the process: each test leaves them as it found them, so the
// wave output's tests see no ring of a render that ran before them.
class FillBlock : public ::testing::Test {
protected:
    void SetUp() override { audio::ReleaseRing(); }
    void TearDown() override {
        audio::ReleaseRing();
        audio::ResetVoices();
    }
};

TEST_F(FillBlock, TicksFallInsideBlocksAndTheCountdownCarriesOver) {
    player::Sample counter;
    counter.length = 100000;
    counter.data.reset(new std::int16_t[counter.length + player::sampleGuardFrames]());
    counter.loopType = player::LoopType::LoopNone;
    counter.loopLength = counter.length;
    for (const std::int32_t tickLength : {882, 884, 1, 300, 5000}) {
        SCOPED_TRACE(tickLength);
        ASSERT_TRUE(audio::PrepareOutput(44100));
        player::Module module;
        module.tickHandler = &RecordingTick;
        ASSERT_TRUE(audio::BeginPlayback(module));
        audio::voices[0].sample = &counter;
        tickFrames.clear();
        nextTickLength = tickLength;
        for (int block = 0; block < 3; ++block) {
            EXPECT_EQ(audio::FillCursor(), block);
            audio::FillBlock();
        }
        const std::int32_t mixed = 3 * 884;
        ASSERT_EQ(static_cast<std::int32_t>(tickFrames.size()), (mixed + tickLength - 1) / tickLength);
        for (std::size_t i = 0; i < tickFrames.size(); ++i) {
            EXPECT_EQ(tickFrames[i], static_cast<std::int32_t>(i) * tickLength) << "tick " << i;
        }
        EXPECT_EQ(module.tickCountdown, static_cast<std::int32_t>(tickFrames.size()) * tickLength - mixed);
        audio::EndPlayback();
    }
}

TEST_F(FillBlock, WritesTheMixedBlockIntoTheRingAndWrapsTheCursor) {
    player::Sample loud;
    loud.length = 64;
    loud.data.reset(new std::int16_t[loud.length + player::sampleGuardFrames]);
    for (std::uint32_t i = 0; i < loud.length + player::sampleGuardFrames; ++i) {
        loud.data[i] = 1000;
    }
    loud.loopType = player::LoopType::LoopForward;
    loud.loopLength = loud.length;
    ASSERT_TRUE(audio::PrepareOutput(22050));
    player::Module module;
    module.tickHandler = [](player::Module&) noexcept {};
    ASSERT_TRUE(audio::BeginPlayback(module));
    audio::Voice& voice = audio::voices[5];
    voice.sample = &loud;
    voice.volumeLeft = voice.seenVolumeLeft = voice.appliedVolumeLeft = 255;
    for (int block = 0; block < audio::blockCount; ++block) {
        audio::FillBlock();
    }
    EXPECT_EQ(audio::FillCursor(), 0);
    ASSERT_EQ(audio::OutputRing().size(), 2u * 44400u);
    for (int block = 0; block < audio::blockCount; block += 33) {
        SCOPED_TRACE(block);
        const std::span<const std::int16_t> samples = audio::RingBlock(block);
        ASSERT_EQ(samples.size(), 2u * 444u);
        for (std::size_t i = 0; i < samples.size(); i += 2) {
            ASSERT_EQ(samples[i], 1000);
            ASSERT_EQ(samples[i + 1], 0);
        }
    }
    EXPECT_TRUE(audio::RingBlock(audio::blockCount).empty());
    EXPECT_TRUE(audio::RingBlock(-1).empty());
    audio::EndPlayback();
    EXPECT_EQ(audio::CurrentModule(), nullptr);
}

TEST_F(FillBlock, FreeingThePlayingModuleEndsPlaybackFirst) {
    testsupport::XmSong song = testsupport::MinimalSong();
    testsupport::XmSample tone;
    tone.values = std::vector<std::int16_t>(32, 100);
    tone.loopBits = testsupport::xmLoopForward;
    tone.loopLength = 32;
    song.instruments.push_back(testsupport::SingleSampleInstrument(tone));
    song.patterns[0].At(0, 0, song.channels) = testsupport::XmCell{49, 1, 0, 0, 0};
    const std::vector<std::uint8_t> bytes = testsupport::WriteXm(song);
    player::InstallMemoryStream(bytes);
    player::ModulePtr module = player::LoadModule("song.xm", nullptr);
    ASSERT_NE(module, nullptr);
    ASSERT_TRUE(audio::PrepareOutput(44100));
    ASSERT_TRUE(audio::BeginPlayback(*module));
    audio::FillBlock();
    EXPECT_EQ(audio::voices[0].sample, module->instruments[0].samples[0]);
    EXPECT_TRUE(player::FreeModule(module));
    EXPECT_EQ(audio::CurrentModule(), nullptr);
    EXPECT_EQ(audio::voices[0].sample, nullptr);
    audio::FillBlock();  // silence, and no use of the freed module
    for (const std::int16_t value : audio::RingBlock(1)) {
        ASSERT_EQ(value, 0);
    }
}

}  // namespace
