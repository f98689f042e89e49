// Tests of quillon-play's live playback on the memory backend's wave device: what the device plays
// is what the player renders, pause silences it and resumes where it stopped, seeks act at once.
#include "tools/play/LiveSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/common/FaultInjector.h"
#include "platform/memory/MemoryPlatform.h"
#include "quillon/player.h"
#include "tests/support/XmWriter.h"
#include "tools/play/Gain.h"

namespace {

// The device opens at this rate and the session and the player render at it, so ring frames and
// rendered frames match one to one.
constexpr int rate = 44100;
// 44100 Hz at 125 BPM gives 882 frames a tick. Six ticks a row make 5292, four rows make 21168 per
// order position, and eight positions make 169344.
constexpr std::int64_t framesPerOrder = 4 * 6 * 882;  // four rows at speed 6 and 125 BPM

struct PlayerFree {
    void operator()(quillon_player* player) const { quillon_player_free(player); }
};
using PlayerPtr = std::unique_ptr<quillon_player, PlayerFree>;

// Eight order positions of one four-row pattern; the first channel plays a looped square wave.
PlayerPtr EightOrderSong() {
    testsupport::XmSong song = testsupport::MinimalSong(2, 4);
    // Eight order positions, all pattern 0, so each lasts framesPerOrder and the song ends after
    // the eighth.
    song.orders = std::vector<std::uint8_t>(8, 0);
    song.instruments.push_back(testsupport::SingleSampleInstrument(testsupport::LoopedSquare(32, 20000)));
    song.patterns[0].At(0, 0, song.channels) = testsupport::XmCell{49, 1, 0, 0, 0};
    const std::vector<std::uint8_t> bytes = testsupport::WriteXm(song);
    return PlayerPtr(quillon_player_load(bytes.data(), bytes.size(), rate, QUILLON_RULES_FT2, nullptr, 0));
}

std::vector<std::int16_t> Rendered(std::int64_t frames) {
    // A fresh player, so the reference render starts at frame 0 whatever other players have
    // played.
    PlayerPtr player = EightOrderSong();
    std::vector<std::int16_t> samples(static_cast<std::size_t>(2 * frames));
    // The vector is cut to the frames the render returned, two samples each, so the equality
    // checks also compare lengths.
    samples.resize(2 * quillon_player_render(player.get(), samples.data(), static_cast<std::size_t>(frames)));
    return samples;
}

class LiveSessionTest : public ::testing::Test {
protected:
    // Two channels of 16 bits make four bytes per frame, which the divisions by 4 in Play depend
    // on.
    void SetUp() override { ASSERT_TRUE(device.Open(platform::WaveFormat{2, rate, 16})); }

    // Lets the device play `frames` frames in steps of a tenth of a block, the session refilling
    // before each step, and returns what it played.
    std::vector<std::int16_t> Play(std::int64_t frames) {
        std::vector<std::int16_t> played;
        while (frames > 0) {
            // Pump comes first so that the session has refilled the ring before the device reads
            // from it.
            session.Pump();
            const std::span<const std::uint8_t> ring = device.Ring();
            // An empty ring ends the loop early; the pause test depends on this to get nothing
            // back while paused.
            if (ring.empty()) {
                break;
            }
            const std::int64_t ringFrames = static_cast<std::int64_t>(ring.size() / 4);
            // Playing wraps round the ring, so the current frame is the frames played modulo the
            // ring's frames.
            const std::int64_t at = static_cast<std::int64_t>(device.PlayedBytes() / 4) % ringFrames;
            // A step is at most 88 frames, what is left to play, and what is left before the
            // ring's end, so it never wraps; at frame ringFrames - 10 it takes 10.
            const std::int64_t step = std::min({std::int64_t{88}, frames, ringFrames - at});
            for (std::int64_t i = 2 * at; i < 2 * (at + step); ++i) {
                const auto index = static_cast<std::size_t>(2 * i);
                // Samples are little-endian: byte 2i is the low half and byte 2i+1 the high half.
                played.push_back(static_cast<std::int16_t>(ring[index] | ring[index + 1] << 8));
            }
            // Consume is given a frame count; it advances PlayedBytes and so moves the next read
            // along the ring.
            device.Consume(static_cast<std::uint64_t>(step));
            frames -= step;
        }
        return played;
    }

    // Declared in this order so that faults is built before the device that takes it, and the
    // device before the session; they are destroyed in reverse order.
    platform::common::FaultInjector faults;
    platform::memory::MemoryWaveDevice device{faults};
    play::LiveSession session{device, rate};
};

TEST_F(LiveSessionTest, PlaysExactlyWhatThePlayerRendersUpToTheSongsEndOrTheLimit) {
    struct Case { const char* name; std::int64_t limit; std::int64_t frames; };
    const Case cases[] = {
        {"the song once, longer than the ring", -1, 8 * framesPerOrder},
        {"a limit inside the song", 66150, 66150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerPtr player = EightOrderSong();
        // After the player come the starting order position, the frame limit (-1 for none) and the
        // gain.
        ASSERT_TRUE(session.Begin(player.get(), 0, c.limit, play::unityGain));
        // Stopping one frame short checks that Ended turns true exactly on the last frame and not
        // before.
        std::vector<std::int16_t> played = Play(c.frames - 1);
        EXPECT_FALSE(session.Ended());
        const std::vector<std::int16_t> last = Play(1);
        played.insert(played.end(), last.begin(), last.end());
        EXPECT_TRUE(session.Ended());
        EXPECT_TRUE(played == Rendered(c.frames));
        // The frame after the last: silence, and the session has ended.
        const std::vector<std::int16_t> after = Play(1);
        EXPECT_EQ(after, std::vector<std::int16_t>(2, 0));
        EXPECT_TRUE(session.Ended());
        // The silent frame after the end still counts as played, hence frames + 1.
        EXPECT_EQ(session.Heard().playedFrames, c.frames + 1);
        // End lets the same session Begin again for the next case.
        session.End();
    }
}

TEST_F(LiveSessionTest, PauseSilencesTheDeviceAndResumeGoesOnFromTheFrameItStoppedAt) {
    PlayerPtr player = EightOrderSong();
    ASSERT_TRUE(session.Begin(player.get(), 0, -1, play::unityGain));
    std::vector<std::int16_t> played = Play(30000);
    ASSERT_TRUE(session.SetPaused(true));
    EXPECT_TRUE(session.Paused());
    EXPECT_FALSE(device.IsPlaying());
    EXPECT_TRUE(Play(5000).empty());
    // Neither count moves while paused; both stay at the 30000 frames heard before the pause.
    EXPECT_EQ(session.Heard().playedFrames, 30000);
    EXPECT_EQ(session.Heard().songFrame, 30000);
    ASSERT_TRUE(session.SetPaused(false));
    EXPECT_TRUE(device.IsPlaying());
    const std::vector<std::int16_t> rest = Play(8 * framesPerOrder - 30000);
    played.insert(played.end(), rest.begin(), rest.end());
    // The song, split by the pause, must equal one render without a break, so resuming neither
    // skips nor repeats a frame.
    EXPECT_TRUE(played == Rendered(8 * framesPerOrder));
}

TEST_F(LiveSessionTest, SeeksOneOrderPositionFromTheOneHeardAtOnceAndNotPastTheSongsEnds) {
    PlayerPtr player = EightOrderSong();
    ASSERT_TRUE(session.Begin(player.get(), 0, -1, play::unityGain));
    (void)Play(framesPerOrder / 2);
    EXPECT_FALSE(session.Seek(-1));  // before order position 0
    EXPECT_EQ(session.Heard().order, 0);
    (void)Play(2 * framesPerOrder);  // into order position 2
    // Half an order position plus two more is 52920 frames, inside order position 2 (frames 42336
    // to 63503).
    ASSERT_EQ(session.Heard().order, 2);
    struct Step { int delta; bool paused; bool moves; int order; };
    const Step steps[] = {
        {+1, false, true, 3}, {+1, false, true, 4}, {-1, false, true, 3}, {+1, true, true, 4},
        {+1, false, true, 5}, {+1, false, true, 6}, {+1, false, true, 7}, {+1, false, false, 7},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.order);
        ASSERT_TRUE(session.SetPaused(step.paused));
        const std::int64_t before = session.Heard().playedFrames;
        // A seek counts from the order position heard; at position 7 a further +1 fails and leaves
        // it there.
        EXPECT_EQ(session.Seek(step.delta), step.moves);
        EXPECT_EQ(session.Paused(), step.paused);
        const play::HeardPosition heard = session.Heard();
        EXPECT_EQ(heard.order, step.order);
        EXPECT_EQ(heard.playedFrames, before);  // nothing played is taken back or skipped
        if (step.moves) {
            EXPECT_EQ(heard.row, 0);
            // A seek lands on row 0 of the new position, whose song time is the player's start for
            // that position.
            EXPECT_EQ(heard.songFrame, quillon_player_order_start(player.get(), step.order));
        }
        ASSERT_TRUE(session.SetPaused(false));
        if (step.moves) {
            (void)Play(framesPerOrder / 4 + 2000);  // into the second row: the new position is heard at once
            // 5292 + 2000 = 7292 frames is past row 0's 5292 frames, so row 1 of the new position
            // is heard.
            EXPECT_EQ(session.Heard().order, step.order);
            EXPECT_EQ(session.Heard().row, 1);
        }
    }
}

TEST_F(LiveSessionTest, StartsAtTheOrderPositionAskedForWithItsTime) {
    PlayerPtr player = EightOrderSong();
    ASSERT_TRUE(session.Begin(player.get(), 6, -1, play::unityGain));
    EXPECT_EQ(session.Heard().order, 6);
    // 6 * 21168 = 127008 frames: the time of order position 6, counted from the song's start.
    EXPECT_EQ(session.Heard().songFrame, 6 * framesPerOrder);
    (void)Play(2 * framesPerOrder - 100);
    // 100 frames short of two positions further on, it is still in order position 7.
    EXPECT_EQ(session.Heard().order, 7);
    // The song's pass counts from the start: it goes round to order position 0.
    (void)Play(2100);
    EXPECT_EQ(session.Heard().order, 0);
    EXPECT_FALSE(session.Ended());
    // An eight-position song has positions 0 to 7, so Begin refuses 8.
    EXPECT_FALSE(session.Begin(player.get(), 8, -1, play::unityGain));  // outside the song
}

}  // namespace
