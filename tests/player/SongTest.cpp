// Tests of the song object: where a song ends by each rule set's idea of coming round, the rows it
// marks as it renders, and what it refuses to be made from.
#include "player/Song.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/XmLoader.h"
#include "tests/support/XmWriter.h"

namespace {

constexpr std::int64_t rowFrames = 882;  // one tick at 125 BPM and 44100, and speed 1: one row

// A song of two channels at speed 1 playing `orders` over three patterns of four rows.
testsupport::XmSong FourRowSong(std::vector<std::uint8_t> orders) {
    testsupport::XmSong song = testsupport::MinimalSong(2, 4);
    song.speed = 1;
    song.patterns.push_back(testsupport::EmptyXmPattern(4, 2));
    song.patterns.push_back(testsupport::EmptyXmPattern(4, 2));
    song.orders = std::move(orders);
    return song;
}

// Renders until the song ends (at most a minute); the frames rendered.
std::int64_t RenderToTheEnd(player::Song& song) {
    std::vector<std::int16_t> block(2 * 1000);
    std::int64_t frames = 0;
    for (std::size_t got = 1; got > 0 && frames < 60 * 44100;) {
        got = song.Render(block.data(), 1000);
        frames += static_cast<std::int64_t>(got);
    }
    return frames;
}

TEST(Song, EndsWhereEachRuleSetSeesItComeRound) {
    struct Case {
        const char* name;
        testsupport::XmSong song;
        int loops;
        std::int64_t designRows;
        std::int64_t ft2Rows;
    };
    testsupport::XmSong restart = FourRowSong({0, 1, 2});
    restart.restartPosition = 1;
    testsupport::XmSong jump = FourRowSong({0, 1});
    jump.patterns[1].At(1, 0, 2) = testsupport::XmCell{0, 0, 0, 0x0B, 0x00};  // B00 in row 1
    testsupport::XmSong loop = FourRowSong({0});
    loop.patterns[0].At(0, 1, 2) = testsupport::XmCell{0, 0, 0, 0x0E, 0x60};  // E60: loop start
    loop.patterns[0].At(2, 1, 2) = testsupport::XmCell{0, 0, 0, 0x0E, 0x62};  // E62: twice more
    const Case cases[] = {
        {"the order list played through", FourRowSong({0, 1}), 1, 8, 8},
        {"twice, from the restart position", restart, 2, 12 + 8, 12 + 8},
        {"a jump back in the second pattern", jump, 1, 4 + 2, 4 + 2},
        // The design's rules have no pattern loop; FastTracker 2's play rows 0-2 three times.
        {"a pattern loop", loop, 1, 4, 3 * 3 + 1},
        {"three times through a pattern loop", loop, 3, 3 * 4, 3 * 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const player::RuleSet rules : {player::RuleSet::Design, player::RuleSet::Ft2}) {
            SCOPED_TRACE(rules == player::RuleSet::Ft2 ? "ft2" : "design");
            std::unique_ptr<player::Song> song = player::Song::Create(
                player::LoadModule(testsupport::WriteXm(c.song)), player::SongOptions{44100, rules, c.loops});
            ASSERT_NE(song, nullptr);
            const std::int64_t rows = rules == player::RuleSet::Ft2 ? c.ft2Rows : c.designRows;
            EXPECT_EQ(RenderToTheEnd(*song), rows * rowFrames);
            EXPECT_EQ(song->EndFrame(), rows * rowFrames);
            if (c.loops == 1) {
                EXPECT_EQ(song->Length(), rows * rowFrames);
            }
        }
    }
}

// Rows are marked with their order position, pattern and row, also past row 255.
TEST(Song, MarksEveryRowWithItsPositionPatternAndRow) {
    testsupport::XmSong written = testsupport::MinimalSong(1, 300);
    written.speed = 1;
    written.patterns.push_back(testsupport::EmptyXmPattern(4, 1));
    written.orders = {1, 0};
    std::unique_ptr<player::Song> song = player::Song::Create(player::LoadModule(testsupport::WriteXm(written)),
                                                              player::SongOptions{44100, player::RuleSet::Ft2, 0});
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->RowAt(0).frame, -1);
    std::vector<std::int16_t> frames(2 * 304 * rowFrames);
    ASSERT_EQ(song->Render(frames.data(), frames.size() / 2), frames.size() / 2);
    struct Case { std::int64_t frame; int order; int pattern; int row; };
    const Case cases[] = {{0, 0, 1, 0}, {rowFrames - 1, 0, 1, 0}, {3 * rowFrames + 5, 0, 1, 3},
                          {4 * rowFrames, 1, 0, 0}, {(4 + 299) * rowFrames, 1, 0, 299}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        const player::RowMark mark = song->RowAt(c.frame);
        EXPECT_EQ(mark.order, c.order);
        EXPECT_EQ(mark.pattern, c.pattern);
        EXPECT_EQ(mark.row, c.row);
        EXPECT_LE(mark.frame, c.frame);
        EXPECT_GT(mark.frame + rowFrames, c.frame);
    }
    EXPECT_EQ(song->Position().row, 299);
}

TEST(Song, RefusesNoModuleAndARateTheMixerRefuses) {
    std::string reason;
    EXPECT_EQ(player::Song::Create(nullptr, player::SongOptions{}, &reason), nullptr);
    EXPECT_EQ(reason, "no module");
    for (const std::int32_t rate : {344, 384001}) {
        EXPECT_EQ(player::Song::Create(player::LoadModule(testsupport::WriteXm(testsupport::MinimalSong())),
                                       player::SongOptions{rate, player::RuleSet::Design, 1}, &reason),
                  nullptr);
        EXPECT_EQ(reason, "the mixer refuses the rate");
    }
}

}  // namespace
