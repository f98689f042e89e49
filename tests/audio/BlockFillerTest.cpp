// Tests of the block geometry and of filling the ring's blocks from a song, whose ticks fall
// between them.
#include "audio/BlockFiller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "mixer/MixSettings.h"
#include "mixer/Voice.h"
#include "player/Module.h"
#include "player/Replay.h"
#include "player/Song.h"
#include "player/XmLoader.h"
#include "tests/support/XmWriter.h"

namespace {

// Each rate's 20 ms is rounded up to a multiple of four frames, and the ring holds 100 blocks. For
// example, 44100 Hz gives 882 frames, which rounds to 884, and 345 Hz gives 6.9 frames, which
// rounds to 8. The ramp lengths are checked against the mixer settings for the same rate.
TEST(BlockGeometry, RoundsTwentyMillisecondsUpToFourFrames) {
    struct Case { std::int32_t rate; std::int32_t blockFrames; std::int32_t ringFrames; std::int32_t rampLength; };
    const Case cases[] = {{44100, 884, 88400, 128}, {22050, 444, 44400, 64}, {48000, 960, 96000, 139},
                          {8000, 160, 16000, 23},   {345, 8, 800, 1}};
    audio::BlockFiller filler;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        ASSERT_TRUE(filler.Prepare(c.rate));
        EXPECT_EQ(filler.Geometry().blockFrames, c.blockFrames);
        EXPECT_EQ(filler.Geometry().ringFrames, c.ringFrames);
        EXPECT_EQ(filler.Geometry().mixRate, c.rate);
        EXPECT_EQ(player::BlockFrames(c.rate), c.blockFrames);
        const std::optional<mixer::MixSettings> settings = mixer::SettingsForRate(c.rate, mixer::MixerLoops::Portable);
        ASSERT_TRUE(settings.has_value());
        EXPECT_EQ(settings->rampLength, c.rampLength);
    }
    // 344 lies just below the lowest accepted rate. A refused rate leaves the filler's geometry as
    // it was, which is why the rate stays 345 from the last case above.
    for (const std::int32_t rate : {344, 0, -44100, mixer::maximumMixRate + 1}) {
        SCOPED_TRACE(rate);
        EXPECT_FALSE(audio::ComputeBlockGeometry(rate).has_value());
        EXPECT_FALSE(filler.Prepare(rate));
        EXPECT_EQ(filler.Geometry().mixRate, 345);
    }
}

// A song whose ticks are `tick` instead of the replay's, at `rate`, that never ends.
std::unique_ptr<player::Song> SongOfTicks(player::TickHandler tick, std::int32_t rate) {
    player::ModulePtr module = std::make_unique<player::Module>();
    module->tickHandler = tick;
    return player::Song::Create(std::move(module), player::SongOptions{rate, player::RuleSet::Design, 0});
}

// A tick handler that records, for each tick, how many frames voice 0 had played by then (it plays
// a long sample at step 1.0, so its position counts mixed frames), and sets the next tick length.
std::vector<std::int32_t> tickFrames;
// Read by RecordingTick on every tick, so every tick after the first lasts this many frames.
std::int32_t nextTickLength = 0;

// Because the counter voice steps one frame per mixed frame, its position at a tick is the frame
// at which that tick fell.
void RecordingTick(player::Module& module, player::ReplayState& replay) noexcept {
    tickFrames.push_back(replay.voices[0].position);
    module.samplesPerTick = nextTickLength;
}

// Three blocks mix 2652 frames. With 882-frame ticks, that gives four ticks at 0, 882, 1764 and
// 2646, and a countdown of 4 × 882 − 2652 = 876 carried into the next block. With 5000-frame
// ticks, there is one tick at 0 and a countdown of 2348.
TEST(FillBlock, TicksFallInsideBlocksAndTheCountdownCarriesOver) {
    player::Sample counter;
    counter.length = 100000;
    // The sample is zeroed because only the voice's position matters here, not its sound.
    counter.data.reset(new std::int16_t[counter.length + player::sampleGuardFrames]());
    counter.loopType = player::LoopType::LoopNone;
    counter.loopLength = counter.length;
    for (const std::int32_t tickLength : {882, 884, 1, 300, 5000}) {
        SCOPED_TRACE(tickLength);
        audio::BlockFiller filler;
        ASSERT_TRUE(filler.Prepare(44100));
        std::unique_ptr<player::Song> song = SongOfTicks(&RecordingTick, 44100);
        ASSERT_NE(song, nullptr);
        ASSERT_TRUE(filler.Begin(*song));
        song->GetMixer().VoiceAt(0).sample = &counter;
        tickFrames.clear();
        nextTickLength = tickLength;
        for (int block = 0; block < 3; ++block) {
            EXPECT_EQ(filler.FillCursor(), block);
            filler.FillBlock();
        }
        const std::int32_t mixed = 3 * 884;
        // The tick count is the ceiling of 2652 divided by the tick length, since a tick fires at
        // frame 0.
        ASSERT_EQ(static_cast<std::int32_t>(tickFrames.size()), (mixed + tickLength - 1) / tickLength);
        for (std::size_t i = 0; i < tickFrames.size(); ++i) {
            EXPECT_EQ(tickFrames[i], static_cast<std::int32_t>(i) * tickLength) << "tick " << i;
        }
        EXPECT_EQ(song->GetModule().tickCountdown, static_cast<std::int32_t>(tickFrames.size()) * tickLength - mixed);
        filler.End();
    }
}

void NoTick(player::Module&, player::ReplayState&) noexcept {}

// Voice 5 plays a constant 1000 on the left at full volume, and its right volume is left at zero.
// Each ring frame should therefore hold 1000 on the left and 0 on the right.
TEST(FillBlock, WritesTheMixedBlockIntoTheRingAndWrapsTheCursor) {
    player::Sample loud;
    loud.length = 64;
    loud.data.reset(new std::int16_t[loud.length + player::sampleGuardFrames]);
    for (std::uint32_t i = 0; i < loud.length + player::sampleGuardFrames; ++i) {
        loud.data[i] = 1000;
    }
    loud.loopType = player::LoopType::LoopForward;
    loud.loopLength = loud.length;
    audio::BlockFiller filler;
    ASSERT_TRUE(filler.Prepare(22050));
    std::unique_ptr<player::Song> song = SongOfTicks(&NoTick, 22050);
    ASSERT_NE(song, nullptr);
    ASSERT_TRUE(filler.Begin(*song));
    mixer::Voice& voice = song->GetMixer().VoiceAt(5);
    voice.sample = &loud;
    voice.volumeLeft = voice.seenVolumeLeft = voice.appliedVolumeLeft = 255;
    // Filling all 100 blocks brings the cursor round to 0 again.
    for (int block = 0; block < audio::blockCount; ++block) {
        filler.FillBlock();
    }
    EXPECT_EQ(filler.FillCursor(), 0);
    // The ring holds interleaved stereo samples: 100 blocks of 444 frames, two samples per frame.
    ASSERT_EQ(filler.Ring().size(), 2u * 44400u);
    // Blocks 0, 33, 66 and 99 are checked, so the first and last blocks of the ring are both
    // covered.
    for (int block = 0; block < audio::blockCount; block += 33) {
        SCOPED_TRACE(block);
        const std::span<const std::int16_t> samples = filler.RingBlock(block);
        ASSERT_EQ(samples.size(), 2u * 444u);
        for (std::size_t i = 0; i < samples.size(); i += 2) {
            ASSERT_EQ(samples[i], 1000);
            ASSERT_EQ(samples[i + 1], 0);
        }
    }
    // An index outside 0 to blockCount − 1 gives an empty span rather than a block.
    EXPECT_TRUE(filler.RingBlock(audio::blockCount).empty());
    EXPECT_TRUE(filler.RingBlock(-1).empty());
    filler.End();
    EXPECT_EQ(filler.CurrentSong(), nullptr);
}

// Begin needs a prepared geometry whose rate equals the song's rate. A refused Begin leaves no
// current song and no ring.
TEST(FillBlock, RefusesASongOfAnotherRateOrBeforeTheGeometry) {
    std::unique_ptr<player::Song> song = SongOfTicks(&NoTick, 22050);
    ASSERT_NE(song, nullptr);
    audio::BlockFiller filler;
    EXPECT_FALSE(filler.Begin(*song));
    ASSERT_TRUE(filler.Prepare(44100));
    EXPECT_FALSE(filler.Begin(*song));
    EXPECT_EQ(filler.CurrentSong(), nullptr);
    EXPECT_TRUE(filler.Ring().empty());
    ASSERT_TRUE(filler.Prepare(22050));
    EXPECT_TRUE(filler.Begin(*song));
    EXPECT_EQ(filler.CurrentSong(), song.get());
}

// A song whose first channel plays a looped tone from its first row; one pattern of `rows` rows.
std::vector<std::uint8_t> ToneSong(int rows) {
    testsupport::XmSong song = testsupport::MinimalSong(2, rows);
    testsupport::XmSample tone;
    tone.values = std::vector<std::int16_t>(32, 100);
    tone.loopBits = testsupport::xmLoopForward;
    tone.loopLength = 32;
    song.instruments.push_back(testsupport::SingleSampleInstrument(tone));
    // The note starts on the first row of channel 0, so the tone sounds from frame 0 onward.
    song.patterns[0].At(0, 0, song.channels) = testsupport::XmCell{49, 1, 0, 0, 0};
    return testsupport::WriteXm(song);
}

// The song is 4 × 6 × 882 = 21168 frames long. Filling 21168 / 884 + 2 = 25 blocks mixes 22100
// frames, which runs past the song's end.
TEST(FillBlock, BlocksAfterTheEndOfPlaybackOrOfTheSongAreSilence) {
    // Four rows at speed 6 and 125 BPM: 4 x 6 x 882 frames, then the song comes round and ends.
    std::unique_ptr<player::Song> song =
        player::Song::Create(player::LoadModule(ToneSong(4)), player::SongOptions{44100, player::RuleSet::Design, 1});
    ASSERT_NE(song, nullptr);
    audio::BlockFiller filler;
    ASSERT_TRUE(filler.Prepare(44100));
    ASSERT_TRUE(filler.Begin(*song));
    const int songFrames = 4 * 6 * 882;
    const int blocks = songFrames / 884 + 2;
    for (int block = 0; block < blocks; ++block) {
        filler.FillBlock();
    }
    EXPECT_EQ(song->EndFrame(), songFrames);
    int lastSound = -1;
    // Each ring frame's left sample is checked; the last nonzero one should fall in the song's
    // final block of 884 frames.
    for (int frame = 0; frame < blocks * 884; ++frame) {
        if (filler.RingBlock(frame / 884)[2 * static_cast<std::size_t>(frame % 884)] != 0) {
            lastSound = frame;
        }
    }
    EXPECT_GT(lastSound, songFrames - 884);
    EXPECT_LT(lastSound, songFrames);

    // After End the same ring gets silence, and the song is not touched.
    ASSERT_TRUE(filler.Begin(*song));
    std::unique_ptr<player::Song> other =
        player::Song::Create(player::LoadModule(ToneSong(64)), player::SongOptions{44100, player::RuleSet::Design, 1});
    ASSERT_NE(other, nullptr);
    // Begin with another song replaces the current one.
    ASSERT_TRUE(filler.Begin(*other));
    filler.FillBlock();
    const std::span<const std::int16_t> sounding = filler.RingBlock(0);
    EXPECT_NE(std::count(sounding.begin(), sounding.end(), std::int16_t{0}), static_cast<std::ptrdiff_t>(sounding.size()));
    filler.End();
    // Block 1 held the first song's tone before this point, so the zeros found there can only come
    // from this fill after End.
    filler.FillBlock();
    for (const std::int16_t value : filler.RingBlock(1)) {
        ASSERT_EQ(value, 0);
    }
    // The song given up at End rendered only the one block filled while it was current.
    EXPECT_EQ(other->FramesRendered(), 884);
}

}  // namespace
