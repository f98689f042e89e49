// Tests of FastTracker 2's rules of the replay: each case builds a small song and states the
// behaviour it checks, as a volume, a period or a note start at a given tick.
#include "player/Ft2Rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "player/Replay.h"
#include "tests/player/ReplayTestSongs.h"

namespace {

using namespace replaytest;
using player::PatternCell;

// The effect numbers are as the cells store them; the cases below name 0x14 as K, 0x1D as T and
// 0x21 as X.
constexpr std::uint8_t keyOff = player::noteKeyOff;
constexpr std::uint8_t volumeSlide = 0x0A;
constexpr std::uint8_t tonePorta = 0x03;
constexpr std::uint8_t extended = 0x0E;
constexpr std::uint8_t keyOffCommand = 0x14;
constexpr std::uint8_t tremor = 0x1D;
constexpr std::uint8_t multiRetrig = 0x1B;
constexpr std::uint8_t extraFine = 0x21;
constexpr std::int32_t middlePeriod = 4608;  // note 49, finetune 0, linear

class Ft2Rules : public ::testing::Test {
protected:
    // The rig shared by Start, RunTicks and the channel and voice accessors is reset before each
    // test, so no state carries over from an earlier one.
    void SetUp() override { TestRig() = Rig{}; }
};

// One channel, one pattern of `rows` rows, one instrument (volume 64, no envelope); the song
// plays by FastTracker 2's rules.
player::Module Ft2Song(int rows = 8, int channels = 1) {
    // This is a single pattern of `rows` rows, and the order list plays only pattern 0.
    player::Module module = MakeSong(channels, {rows}, {0});
    AddInstrument(module);
    module.rules = player::RuleSet::Ft2;
    return module;
}

// A volume envelope held at 64 from tick 0 to 10, with a sustain point at its start.
void GiveSustainedEnvelope(player::Instrument& instrument) {
    // The envelope is flat at 64, so with the key held the output volume stays at 64 and only the
    // key-off state or the fade-out changes.
    instrument.volumeEnvelope[0] = {0, 64};
    instrument.volumeEnvelope[1] = {10, 64};
    instrument.volumeEnvelope[2] = {20, 0};
    instrument.volumePointCount = 3;
    instrument.volumeSustain = 0;
    instrument.volumeType = player::envelopeOn | player::envelopeSustain;
    // After a release the fade-out takes 4096 a tick from 65536, which is what
    // FadeOutRunsOnlyAfterTheKeyIsReleased counts.
    instrument.fadeout = 4096;
}

struct VolumeCase {
    std::string rule;
    std::vector<PatternCell> rows;  // rows 0, 1, ... of channel 0
    bool envelope;                  // the instrument has a sustained volume envelope
    int ticks;                      // ticks run before looking
    int outVolume;
    bool keyedOff;
};

TEST_F(Ft2Rules, VolumeAndKeyOffFollowFastTracker2) {
    // At speed 6, 7 ticks is all of row 0 plus tick 0 of row 1, and 9 and 10 are ticks 2 and 3 of
    // row 1. EA4 adds 4, EB1 takes 1, and EA0 reuses EA's 4, so 19 ticks land on row 3's first
    // tick. A slide of 0x20 adds 2 on each of row 1's five later ticks.
    const VolumeCase cases[] = {
        {"a key-off without volume envelope cuts the note", {Note(49, 1), Note(keyOff)}, false, 7, 0, true},
        {"a volume beside the key-off keeps it sounding", {Note(49, 1), VolumeCommand(0x30, keyOff)}, false, 7, 32,
         true},
        {"with an envelope the key-off only releases it", {Note(49, 1), Note(keyOff)}, true, 7, 64, true},
        {"K00 releases the key instead of the note beside it", {Note(49, 1), Command(keyOffCommand, 0, 49, 1)}, false,
         7, 64, true},
        {"K03 releases it on tick 3", {Note(49, 1), Command(keyOffCommand, 3)}, true, 10, 64, true},
        {"K03 not yet on tick 2", {Note(49, 1), Command(keyOffCommand, 3)}, true, 9, 64, false},
        {"an instrument number alone presses the key again", {Note(49, 1), Note(keyOff), Note(0, 1)}, true, 13, 64,
         false},
        {"a delayed key-off restarts the envelope instead", {Note(49, 1), Command(extended, 0xD2, keyOff)}, true, 11,
         64, false},
        {"EC2 cuts on tick 2", {Note(49, 1), Command(extended, 0xC2)}, false, 9, 0, false},
        {"EA and EB keep their own memories", {VolumeCommand(0x30, 49, 1), Command(extended, 0xA4),
                                               Command(extended, 0xB1), Command(extended, 0xA0)},
         false, 19, 32 + 4 - 1 + 4, false},
        {"a volume slide runs on every tick but the first", {VolumeCommand(0x30, 49, 1), Command(volumeSlide, 0x20)},
         false, 12, 32 + 5 * 2, false},
        {"T12: on for two ticks, off for three, not counted on the first tick",
         {Note(49, 1), Command(tremor, 0x12)}, false, 9, 64, false},
        {"T12 in its off phase", {Note(49, 1), Command(tremor, 0x12)}, false, 10, 0, false},
    };
    for (const VolumeCase& c : cases) {
        SCOPED_TRACE(c.rule);
        player::Module module = Ft2Song();
        if (c.envelope) {
            GiveSustainedEnvelope(module.instruments[0]);
        }
        for (std::size_t row = 0; row < c.rows.size(); ++row) {
            // Each entry of `rows` goes into channel 0 of pattern 0, starting at row 0.
            SetCell(module, 0, static_cast<int>(row), 0, c.rows[row]);
        }
        Start(module);
        RunTicks(module, c.ticks);
        EXPECT_EQ(Ft2ChannelAt(0).outVolume, c.outVolume);
        EXPECT_EQ(Ft2ChannelAt(0).keyOff, c.keyedOff);
    }
}

TEST_F(Ft2Rules, FadeOutRunsOnlyAfterTheKeyIsReleased) {
    player::Module module = Ft2Song();
    GiveSustainedEnvelope(module.instruments[0]);
    SetCell(module, 0, 0, 0, Note(49, 1));
    SetCell(module, 0, 1, 0, Note(keyOff));
    Start(module);
    RunTicks(module, 6);
    // Six ticks still lie within row 0 with the key held, so the fade-out has not started.
    EXPECT_EQ(Ft2ChannelAt(0).fadeoutVolume, 65536);
    RunTicks(module, 3);
    // The three ticks from row 1's key-off onwards each take 4096, so the fade-out already runs on
    // the key-off tick itself.
    EXPECT_EQ(Ft2ChannelAt(0).fadeoutVolume, 65536 - 3 * 4096);
}

TEST_F(Ft2Rules, NoteDelayStartsTheCellOnItsTick) {
    struct Case {
        std::string rule;
        PatternCell cell;  // row 1, after a note on row 0 that ended
        int startTick;     // tick of row 1 on which the voice starts again; -1 never
    };
    const Case cases[] = {
        {"ED3 starts the note on tick 3", Command(extended, 0xD3, 49, 1), 3},
        {"ED0 is an ordinary note", Command(extended, 0xD0, 49, 1), 0},
        {"a delay without a note plays the last note again", Command(extended, 0xD2), 2},
        {"a delay past the row never plays", Command(extended, 0xD9, 49, 1), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        player::Module module = Ft2Song();
        SetCell(module, 0, 0, 0, Note(49, 1));
        SetCell(module, 0, 1, 0, c.cell);
        Start(module);
        RunTicks(module, 6);
        // Clearing the sample marks the voice as silent, so a later restart shows up as a non-null
        // sample.
        VoiceAt(0).sample = nullptr;  // as if the note had ended
        int started = -1;
        // The loop stops at the first tick on which the voice starts, so `started` holds the
        // earliest such tick.
        for (int tick = 0; tick < 6 && started < 0; ++tick) {
            RunTicks(module, 1);
            if (VoiceAt(0).sample != nullptr) {
                started = tick;
            }
        }
        EXPECT_EQ(started, c.startTick);
    }
}

TEST_F(Ft2Rules, TonePortamentoKeepsTheSampleAndItsTarget) {
    player::Module module = Ft2Song();
    // This adds a second instrument with volume 20, whose sample sits 12 semitones higher.
    AddInstrument(module, 1, 20);
    SampleOf(module, 1).relativeNote = 12;
    SetCell(module, 0, 0, 0, VolumeCommand(0x30, 49, 1));
    SetCell(module, 0, 1, 0, Command(tonePorta, 0x10, 61, 2));  // an octave up, beside another instrument
    SetCell(module, 0, 2, 0, Note(0, 2));                      // an instrument number alone
    SetCell(module, 0, 3, 0, Command(tonePorta, 0));            // slides on towards the same target
    Start(module);
    RunTicks(module, 12);
    // The instrument beside the portamento recalls the playing sample's volume (64), not its own
    // (20), and the target is judged with the playing sample's relative note (0, not 12).
    EXPECT_EQ(Ft2ChannelAt(0).outVolume, 64);
    // Note 61 is 12 semitones above 49, and linear periods use 64 units a semitone: 4608 - 768.
    EXPECT_EQ(Ft2ChannelAt(0).wantPeriod, middlePeriod - 12 * 64);
    // Row 1 slides 0x10 x 4 = 64 units on each of its five ticks after the first, 320 in all.
    EXPECT_EQ(Ft2ChannelAt(0).realPeriod, middlePeriod - 5 * 64);
    RunTicks(module, 12);
    // Row 2's instrument number alone does not slide. Row 3's 300 reuses the slide speed for five
    // more steps, which gives 10 x 64 while the target stays the same.
    EXPECT_EQ(Ft2ChannelAt(0).realPeriod, middlePeriod - 10 * 64);
    EXPECT_EQ(Ft2ChannelAt(0).wantPeriod, middlePeriod - 12 * 64);
}

TEST_F(Ft2Rules, ArpeggioCountsItsTicksDownFromTheRowEnd) {
    player::Module module = Ft2Song();
    SetCell(module, 0, 0, 0, Command(0x00, 0x47, 49, 1));
    Start(module);
    std::vector<std::int32_t> semitones;
    for (int tick = 0; tick < 6; ++tick) {
        RunTicks(module, 1);
        // The period drop from the middle period, divided by 64, gives the arpeggio's semitone
        // offset on each tick.
        semitones.push_back((middlePeriod - Ft2ChannelAt(0).outPeriod) / 64);
    }
    // Speed 6: ticks 1..5 have 5..1 ticks left, which read 2, 1, 0, 2, 1 from the table.
    EXPECT_EQ(semitones, (std::vector<std::int32_t>{0, 7, 4, 0, 7, 4}));
}

TEST_F(Ft2Rules, PatternDelayRepeatsTheRowButNotItsFirstTickCommands) {
    // The second channel carries the EE2 pattern delay, so it affects the row that channel 0's X12
    // is on.
    player::Module module = Ft2Song(8, 2);
    SetCell(module, 0, 0, 0, Note(49, 1));
    SetCell(module, 0, 1, 0, Command(extraFine, 0x12));
    SetCell(module, 0, 1, 1, Command(extended, 0xE2));
    Start(module);
    // Six ticks of row 0 plus 18 ticks of row 1 played three times leave the song on row 1's last
    // tick.
    RunTicks(module, 6 + 18);
    EXPECT_EQ(module.row, 1);  // played three times
    // X12 raises the pitch by 2 period units. It acts only on the row's first pass, not on the
    // repeats.
    EXPECT_EQ(Ft2ChannelAt(0).realPeriod, middlePeriod - 2);  // X12 once
    RunTicks(module, 1);
    EXPECT_EQ(module.row, 2);
}

TEST_F(Ft2Rules, PatternLoopRepeatsAndLeavesItsRowForTheNextPattern) {
    player::Module module = MakeSong(1, {4, 4}, {0, 1});
    module.rules = player::RuleSet::Ft2;
    // E60 marks row 1 as the loop start, and E61 on row 2 jumps back to it once.
    SetCell(module, 0, 1, 0, Command(extended, 0x60));
    SetCell(module, 0, 2, 0, Command(extended, 0x61));
    Start(module);
    std::vector<int> rows;
    for (int i = 0; i < 8; ++i) {
        RunTicks(module, 1);
        // The order position times 10 plus the row makes each entry readable, so 11 is order 1,
        // row 1.
        rows.push_back(module.orderPosition * 10 + module.row);
        // The sample is taken on each row's first tick, and these five ticks finish the row.
        RunTicks(module, 5);
    }
    // Rows 1-2 twice; then the next pattern starts at the loop's row, FastTracker 2's quirk.
    EXPECT_EQ(rows, (std::vector<int>{0, 1, 2, 1, 2, 3, 11, 12}));
}

TEST_F(Ft2Rules, PeriodsStopAtTheirLimits) {
    struct Case {
        std::uint8_t effect;  // 1 up, 2 down, FF a tick on every row
        std::uint8_t note;    // where the slide starts
        std::int32_t limit;
    };
    // A slide down from note 1 stops at period 31999, and a slide up from note 96 stops at period
    // 1.
    const Case cases[] = {{0x02, 1, 31999}, {0x01, 96, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effect);
        player::Module module = Ft2Song(64);
        SetCell(module, 0, 0, 0, Command(c.effect, 0xFF, c.note, 1));
        for (int row = 1; row < 64; ++row) {
            SetCell(module, 0, row, 0, Command(c.effect, 0xFF));
        }
        Start(module);
        // This runs up to row 63's last tick, after 63 rows of FF slides.
        RunTicks(module, 64 * 6 - 1);
        EXPECT_EQ(Ft2ChannelAt(0).realPeriod, c.limit);
    }
}

TEST_F(Ft2Rules, SampleOffsetPastTheEndSilencesTheChannel) {
    player::Module module = Ft2Song();
    SetCell(module, 0, 0, 0, Command(0x09, 0x03, 49, 1));  // frame 768 of 1000
    SetCell(module, 0, 1, 0, Command(0x09, 0x04, 49, 1));  // frame 1024: past the end
    Start(module);
    // On the first tick, offset 03 puts the voice at frame 3 x 256 = 768.
    RunTicks(module, 1);
    ASSERT_NE(VoiceAt(0).sample, nullptr);
    EXPECT_EQ(VoiceAt(0).position, 768);
    RunTicks(module, 6);
    EXPECT_EQ(VoiceAt(0).sample, nullptr);
}

TEST_F(Ft2Rules, VolumeColumnPanningAndItsSlides) {
    struct Case {
        std::string rule;
        std::uint8_t volume;
        int ticks;
        int panning;
    };
    // The high nibble picks the volume-column command and the low nibble is its value: C8 is 8 x
    // 16 and CF is 15 x 16. E3 over 3 ticks slides on only 2 of them: 100 + 6.
    const Case cases[] = {
        {"C8 pans to 8 x 16", 0xC8, 1, 128},
        {"CF is 240, not 255", 0xCF, 1, 240},
        {"pan slide left by 0 goes hard left after the first tick", 0xD0, 2, 0},
        {"pan slide left by 0 leaves the first tick alone", 0xD0, 1, 100},
        {"pan slide right by 3 a tick", 0xE3, 3, 106},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        player::Module module = Ft2Song();
        // The sample's own panning of 100 is where the slides start.
        SampleOf(module, 0).panning = 100;
        SetCell(module, 0, 0, 0, VolumeCommand(c.volume, 49, 1));
        Start(module);
        RunTicks(module, c.ticks);
        EXPECT_EQ(Ft2ChannelAt(0).outPanning, c.panning);
    }
}

TEST_F(Ft2Rules, MultiRetrigRestartsOnItsIntervalAndScalesTheVolume) {
    player::Module module = Ft2Song();
    SetCell(module, 0, 0, 0, Command(multiRetrig, 0x83, 49, 1));  // every 3 ticks, the volume kept
    SetCell(module, 0, 1, 0, Command(multiRetrig, 0x53));          // every 3 ticks, volume - 16
    Start(module);
    std::vector<int> starts;
    for (int tick = 0; tick < 12; ++tick) {
        // Moving the voice to 500 before each tick lets a restart show up as position 0.
        VoiceAt(0).position = 500;
        RunTicks(module, 1);
        if (VoiceAt(0).position == 0) {
            starts.push_back(tick);
        }
    }
    EXPECT_EQ(starts, (std::vector<int>{0, 2, 5, 8, 11}));
    // The two restarts at ticks 8 and 11 fall in row 1, and each takes 16: 64 - 32.
    EXPECT_EQ(Ft2ChannelAt(0).outVolume, 64 - 2 * 16);
}

TEST_F(Ft2Rules, SquareRootPanLaw) {
    // Pan 128 at gain 1.0 gives 65535 x sqrt(0.5) on each side.
    const player::StereoLevels centre = player::SquareRootPan(1.0, 128);
    EXPECT_EQ(centre.left, centre.right);
    EXPECT_NEAR(centre.left, 65535 * 0.7071, 2);
    const player::StereoLevels right = player::SquareRootPan(1.0, 255);
    EXPECT_GT(right.left, 0);  // never quite silent on the other side
    EXPECT_NEAR(right.right, 65407, 1);  // 65535 x sqrt(255 / 256)
    // Pan 0 at gain 0.5 gives half the level on the left and nothing on the right.
    const player::StereoLevels left = player::SquareRootPan(0.5, 0);
    EXPECT_EQ(left.right, 0);
    EXPECT_NEAR(left.left, 32767, 1);
}

TEST_F(Ft2Rules, FinetuneCommandActsOnlyBesideANote) {
    player::Module module = Ft2Song();
    SetCell(module, 0, 0, 0, Command(extended, 0x5F, 49, 1));  // E5F: finetune +112
    SetCell(module, 0, 1, 0, Command(extended, 0x50));          // no note: nothing changes
    Start(module);
    RunTicks(module, 1);
    EXPECT_EQ(Ft2ChannelAt(0).finetune, 112);
    // Finetune 112 lowers the period by half its value, 56 units.
    EXPECT_EQ(Ft2ChannelAt(0).realPeriod, middlePeriod - 56);
    RunTicks(module, 6);
    // E50 without a note leaves the finetune at 112.
    EXPECT_EQ(Ft2ChannelAt(0).finetune, 112);
}

}  // namespace
