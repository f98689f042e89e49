// Tests of the replay engine: tempo, row and order sequencing, notes, instruments, key-off,
// periods in both frequency tables and what reaches the voices.
#include "player/Replay.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "player/Pitch.h"
#include "player/ResourceStream.h"
#include "player/XmLoader.h"
#include "tests/player/ReplayTestSongs.h"
#include "tests/support/XmWriter.h"

namespace {

using namespace replaytest;
using player::PatternCell;

// The note value a pattern cell carries to release the key; the tests put it in cells built by
// Note and by PatternCell directly.
constexpr std::uint8_t keyOffNote = player::noteKeyOff;

class Replay : public ::testing::Test {
protected:
    // TestRig is one static shared by every test, so it is rebuilt before each test; without this,
    // a test that reads channels or voices before its first Start would see the previous test's
    // state.
    void SetUp() override { TestRig() = Rig{}; }
};

// 2^32 x frequency / 44100, the step fraction of a frequency below the mix rate.
std::uint32_t FractionAt44100(std::uint64_t frequency) {
    // The shift puts the frequency in the upper 32 bits, so the quotient is frequency / 44100 in
    // 32.32 fixed point, and the cast keeps only the fraction: 8363 gives about 0.1896 × 2^32. The
    // whole part is lost, so this matches only frequencies below 44100.
    return static_cast<std::uint32_t>((frequency << 32) / 44100);
}

TEST_F(Replay, SetTempoGivesFramesPerTickAtTheMixRate) {
    struct Case {
        int bpm;
        int expectedBpm;
        int framesPerTick;
    };
    // 42 BPM is exactly 2625 frames; single-precision evaluation would give 2624.
    const Case cases[] = {{125, 125, 882}, {32, 32, 3445}, {255, 255, 432}, {42, 42, 2625},
                          {0, 125, 882},   {-5, 125, 882}, {65535, 65535, 1}};
    // Each case fits frames per tick = 110250 / bpm truncated (44100 × 2.5 / bpm): 110250 / 125 =
    // 882, 110250 / 32 = 3445.3 gives 3445, and 110250 / 65535 gives 1. A BPM of 0 or below leaves
    // 125 in place.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bpm);
        // A new module for each case, so the tempo of one case cannot carry into the next.
        player::Module module = MakeSong(1, {1}, {0});
        player::SetTempo(module, c.bpm);
        EXPECT_EQ(module.bpm, c.expectedBpm);
        EXPECT_EQ(module.samplesPerTick, c.framesPerTick);
    }
}

TEST_F(Replay, StartsAtTheFirstRowWithATickDueAtOnce) {
    player::Module module = MakeSong(2, {4}, {0});
    // Stale position, countdown and global volume are set before Start to show that Start
    // overwrites them.
    module.row = 3;
    module.tick = 2;
    module.tickCountdown = 100;
    module.globalVolume = 10;
    Start(module);
    EXPECT_EQ(module.orderPosition, 0);
    EXPECT_EQ(module.row, 0);
    EXPECT_EQ(module.tick, 0);
    // A countdown of 0 means the first Tick plays row 0 at once.
    EXPECT_EQ(module.tickCountdown, 0);
    EXPECT_EQ(module.nextRow, -1);
    EXPECT_EQ(module.nextOrder, -1);
    // Global volume, speed and frame count come from the defaults MakeSong set: 64, 6, and 882
    // frames at 125 BPM.
    EXPECT_EQ(module.globalVolume, 64);
    EXPECT_EQ(module.speed, 6);
    EXPECT_EQ(module.samplesPerTick, 882);
    // Start binds channel k to the mixer voice of the same index, both by pointer and by number.
    EXPECT_EQ(ChannelAt(1).voice, &VoiceAt(1));
    EXPECT_EQ(ChannelAt(1).voiceIndex, 1);
}

TEST_F(Replay, ARowLastsSpeedTicks) {
    player::Module module = MakeSong(1, {8}, {0});
    Start(module);
    std::vector<int> rows;
    // Thirteen ticks at speed 6: ticks 1 to 6 stay on row 0, the seventh begins row 1 and the
    // thirteenth begins row 2.
    for (int i = 0; i < 13; ++i) {
        Tick(module);
        rows.push_back(module.row);
    }
    // Speed 6 at 882 frames per tick: a new row every 5292 frames.
    EXPECT_EQ(rows, (std::vector<int>{0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 2}));
    EXPECT_EQ(module.speed * module.samplesPerTick, 5292);
}

// Order position and row of each of the first `ticks` ticks, at speed 1.
std::vector<std::pair<int, int>> Positions(player::Module& module, int ticks) {
    // Speed 1 makes every tick a row tick, so each entry is one row. It is set on defaultSpeed
    // because Start takes the speed from there.
    module.defaultSpeed = 1;
    Start(module);
    std::vector<std::pair<int, int>> positions;
    for (int i = 0; i < ticks; ++i) {
        Tick(module);
        positions.emplace_back(module.orderPosition, module.row);
    }
    return positions;
}

TEST_F(Replay, PlaysRowsThenOrdersAndContinuesAtTheRestartPosition) {
    player::Module module = MakeSong(1, {2, 3}, {0, 1, 0});
    module.restartPosition = 1;
    // Orders 0, 1, 0 play pattern 0 (2 rows), pattern 1 (3 rows), then pattern 0 again. After
    // order 2, playback jumps to order 1, the restart position, not to order 0.
    const std::vector<std::pair<int, int>> expected = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {1, 2}, {2, 0},
                                                       {2, 1}, {1, 0}, {1, 1}, {1, 2}, {2, 0}};
    EXPECT_EQ(Positions(module, 11), expected);
}

TEST_F(Replay, PlaysAPatternOfZeroRowsAsOneEmptyRow) {
    // Pattern 1 has 0 rows, so MakeSong gives it no cells at all; order 1 still takes one tick, as
    // row 0, before order 2.
    player::Module module = MakeSong(1, {2, 0, 1}, {0, 1, 2});
    const std::vector<std::pair<int, int>> expected = {{0, 0}, {0, 1}, {1, 0}, {2, 0}, {0, 0}};
    EXPECT_EQ(Positions(module, 5), expected);
}

TEST_F(Replay, RestartPositionOutsideTheSongRestartsAtTheStart) {
    player::Module module = MakeSong(1, {1, 1}, {0, 1});
    // 7 is past the song length of 2, so the song wraps to order 0.
    module.restartPosition = 7;
    const std::vector<std::pair<int, int>> expected = {{0, 0}, {1, 0}, {0, 0}, {1, 0}};
    EXPECT_EQ(Positions(module, 4), expected);
}

TEST_F(Replay, SpeedZeroMakesEveryTickARowTick) {
    player::Module module = MakeSong(1, {3}, {0});
    module.defaultSpeed = 0;
    Start(module);
    std::vector<int> rows;
    for (int i = 0; i < 4; ++i) {
        Tick(module);
        rows.push_back(module.row);
        // At speed 0 the tick counter stays at 0 and the row moves on every tick; the single 3-row
        // pattern wraps back to row 0 on the fourth tick.
        EXPECT_EQ(module.tick, 0);
    }
    EXPECT_EQ(rows, (std::vector<int>{0, 1, 2, 0}));
}

TEST_F(Replay, ABreakBeyondTheNextPatternStartsItAtRowZero) {
    struct Case {
        std::uint8_t param;
        int expectedRow;
    };
    // Effect 13 on row 0 jumps to the next order at the row its parameter gives. Pattern 1 has
    // rows 0 to 2, so 0x02 lands on row 2, while 0x03 and 0x05, past the last row, start at row 0.
    const Case cases[] = {{0x02, 2}, {0x03, 0}, {0x05, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.param);
        player::Module module = MakeSong(1, {4, 3}, {0, 1});
        SetCell(module, 0, 0, 0, Command(13, c.param));
        const std::vector<std::pair<int, int>> positions = Positions(module, 2);
        EXPECT_EQ(positions[1], std::make_pair(1, c.expectedRow));
    }
}

TEST_F(Replay, ANoteStartsItsSampleAtItsPeriodInBothTables) {
    struct Case {
        bool linear;
        int period;
        int frequency;
    };
    // Note index 48: 8363 Hz from the linear table, 14317056 / 1712 = 8362 Hz from the Amiga table.
    const Case cases[] = {{true, 4608, 8363}, {false, 1712, 8362}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.linear);
        player::Module module = MakeSong(1, {1}, {0});
        // The flag selects the linear table and zero selects the Amiga table, so the same note
        // gives different periods.
        module.moduleFlags = c.linear ? player::linearFrequencyFlag : std::int16_t{0};
        AddInstrument(module);
        SetCell(module, 0, 0, 0, Note(middleNote, 1));
        Start(module);
        VoiceAt(0).startOffset = 0;
        Tick(module);
        EXPECT_EQ(ChannelAt(0).period, c.period);
        EXPECT_EQ(VoiceAt(0).sample, &SampleOf(module, 0));
        EXPECT_EQ(VoiceAt(0).position, 0);
        EXPECT_EQ(VoiceAt(0).direction, mixer::Direction::Forward);
        // Both frequencies are below 44100, so the whole step is 0 and the whole pitch lies in the
        // fraction.
        EXPECT_EQ(VoiceAt(0).frequency, c.frequency);
        EXPECT_EQ(VoiceAt(0).step, 0);
        EXPECT_EQ(VoiceAt(0).stepFraction, FractionAt44100(static_cast<std::uint64_t>(c.frequency)));
    }
}

// Rows without a note ask again for the pitch of the same period: a change of the frequency
// table or of the mix rate in between must still reach the voice.
TEST_F(Replay, TheSamePeriodIsWorkedOutAgainForAnotherTableOrMixRate) {
    player::Module module = MakeSong(1, {4}, {0});
    module.defaultSpeed = 1;
    AddInstrument(module);
    SetCell(module, 0, 0, 0, Note(middleNote, 1));
    Start(module);
    VoiceAt(0).startOffset = 0;
    // Speed 1 and a four-row pattern: each Tick in this test is a new row, and only the first row
    // holds a note.
    Tick(module);
    ASSERT_EQ(ChannelAt(0).period, 4608);
    EXPECT_EQ(VoiceAt(0).frequency, 8363);
    EXPECT_EQ(VoiceAt(0).stepFraction, FractionAt44100(8363));

    // Period 4608 in the Amiga table: 14317056 / 4608 = 3107 Hz.
    module.moduleFlags = 0;
    // The period stays 4608 but is now read through the Amiga table, so the voice must get the new
    // frequency although no note was played.
    Tick(module);
    ASSERT_EQ(ChannelAt(0).period, 4608);
    EXPECT_EQ(VoiceAt(0).frequency, 3107);
    EXPECT_EQ(VoiceAt(0).stepFraction, FractionAt44100(3107));

    // Halving the mix rate keeps the frequency and doubles the fraction. 3107 / 22050 is still
    // below 1, so the whole step stays 0.
    module.mixRate = 22050;
    Tick(module);
    EXPECT_EQ(VoiceAt(0).frequency, 3107);
    EXPECT_EQ(VoiceAt(0).step, 0);
    EXPECT_EQ(VoiceAt(0).stepFraction, static_cast<std::uint32_t>((std::uint64_t{3107} << 32) / 22050));

    module.mixRate = 44100;
    // Back to the first table and rate, the voice returns exactly to the values of the note row.
    module.moduleFlags = player::linearFrequencyFlag;
    Tick(module);
    EXPECT_EQ(VoiceAt(0).frequency, 8363);
    EXPECT_EQ(VoiceAt(0).stepFraction, FractionAt44100(8363));
}

TEST(Pitch, NotePeriodsFollowBothTables) {
    struct Case {
        bool linear;
        int note;
        int finetune;
        int period;
    };
    // The linear cases fit 7680 − 64 × note − finetune / 2, with division toward zero: finetune −1
    // adds nothing, −3 adds 1 and 127 takes off 63, giving 4608, 4609 and 4545. Amiga periods
    // halve per octave (3424, 1712, 856 for notes 36, 48, 60), and finetune ±64 moves note 48 to
    // 1664 and 1762.
    const Case cases[] = {
        {true, 48, 0, 4608},  {true, 48, -1, 4608}, {true, 48, -3, 4609}, {true, 48, 127, 4545},
        {true, 0, 0, 7680},   {true, 95, 0, 1600},  {false, 48, 0, 1712}, {false, 60, 0, 856},
        {false, 36, 0, 3424}, {false, 49, 0, 1615}, {false, 48, 64, 1664}, {false, 48, -64, 1762},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.linear << " " << c.note << " " << c.finetune);
        EXPECT_EQ(player::NotePeriod(c.linear, c.note, c.finetune), c.period);
    }
}

TEST(Pitch, StepsNeverBelowOneHundredHertzNorBeyondTheMixersRange) {
    struct Case {
        std::int32_t frequency;
        std::int32_t step;
        std::uint32_t fraction;
    };
    // FrequencyStep splits frequency / mix rate into a whole step and a 32-bit fraction: 44100
    // gives 1 and 0, and 66150, 1.5 times the rate, gives 1 and 0x80000000. 50 Hz and −8000 Hz
    // both come out as 100 Hz.
    const Case cases[] = {
        {44100, 1, 0},
        {66150, 1, 0x80000000u},
        {100, 0, FractionAt44100(100)},
        {50, 0, FractionAt44100(100)},
        {-8000, 0, FractionAt44100(100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frequency);
        const player::Step step = player::FrequencyStep(c.frequency, 44100);
        EXPECT_EQ(step.whole, c.step);
        EXPECT_EQ(step.fraction, c.fraction);
    }
    // A period of 1 (Amiga) or far above the table (linear) is capped at 255 x the mix rate.
    EXPECT_EQ(player::PeriodFrequency(false, 1, 0, 44100), 255 * 44100);
    EXPECT_EQ(player::PeriodFrequency(true, -player::periodLimit, 0, 44100), 255 * 44100);
    EXPECT_EQ(player::PeriodFrequency(true, player::periodLimit, 0, 44100), 0);
    // 14317056 / 1712 = 8362.8, truncated to 8362.
    EXPECT_EQ(player::PeriodFrequency(false, 1712, 0, 44100), 8362);
    EXPECT_EQ(player::PeriodFrequency(false, 1700, 12, 44100), 8362);
    // Finetune 64 raises linear period 4608 by a semitone: 8363 × 2^(1/12) = 8860.4, truncated to
    // 8860.
    EXPECT_EQ(player::PeriodFrequency(true, 4608, 64, 44100), 8860);
}

TEST_F(Replay, RelativeNotesAtTheEdgesStayPlayable) {
    struct Case {
        std::uint8_t note;
        std::int8_t relativeNote;
        int realNote;
        int frequency;
        int step;
    };
    // Far below the lowest note plays note 0 (7680: 8363 / 16 Hz); far above is capped at step 255.
    const Case cases[] = {{1, -128, 0, 522, 0}, {96, 127, 222, 255 * 44100, 255}};
    // Note 1 is index 0, and −128 would take it far below 0, so the real note is held at 0, period
    // 7680: 8363 / 16 = 522.7 gives 522. Note 96 is index 95, and adding 127 gives 222, whose
    // pitch is above the cap of 255 × 44100, so the step is 255.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        player::Module module = MakeSong(1, {1}, {0});
        AddInstrument(module);
        SampleOf(module, 0).relativeNote = c.relativeNote;
        SetCell(module, 0, 0, 0, Note(c.note, 1));
        Start(module);
        Tick(module);
        EXPECT_EQ(ChannelAt(0).realNote, c.realNote);
        EXPECT_EQ(VoiceAt(0).frequency, c.frequency);
        EXPECT_EQ(VoiceAt(0).step, c.step);
    }
}

// A song at speed 1 whose rows 0.. are `cells` in channel 0, with one instrument whose
// volume envelope runs (0, 64) to (10, 0) and whose fade-out is 200 per tick.
player::Module EnvelopeSong(const std::vector<PatternCell>& cells, bool volumeEnvelope) {
    player::Module module = MakeSong(1, {static_cast<int>(cells.size())}, {0});
    module.defaultSpeed = 1;
    player::Instrument& instrument = AddInstrument(module);
    if (volumeEnvelope) {
        instrument.volumeEnvelope[0] = {0, 64};
        instrument.volumeEnvelope[1] = {10, 0};
        instrument.volumePointCount = 2;
        // The envelope is switched on only when asked for, but the fade-out is set either way, so
        // key-off tests compare both cases with the same fade.
        instrument.volumeType = player::envelopeOn;
    }
    instrument.fadeout = 200;
    for (std::size_t row = 0; row < cells.size(); ++row) {
        SetCell(module, 0, static_cast<int>(row), 0, cells[row]);
    }
    return module;
}

TEST_F(Replay, ANoteWithoutInstrumentRestartsTheSampleButKeepsVolumeAndEnvelopes) {
    // Row 0 starts the note with instrument 1, row 1 sets volume 0x20 (32) with effect 12, and row
    // 2 plays an octave higher without an instrument: period 4608 − 12 × 64 = 3840.
    player::Module module = EnvelopeSong({Note(middleNote, 1), Command(12, 0x20), Note(middleNote + 12)}, true);
    Start(module);
    // Two ticks play rows 0 and 1, and the Tick below is row 2, the envelope's third tick: (0, 64)
    // to (10, 0) gives 64 − 2 × 6.4 = 51.2, truncated to 51.
    RunTicks(module, 2);
    VoiceAt(0).position = 500;
    Tick(module);
    EXPECT_EQ(VoiceAt(0).position, 0);
    EXPECT_EQ(ChannelAt(0).period, 4608 - 768);
    EXPECT_EQ(ChannelAt(0).volume, 32);
    EXPECT_EQ(ChannelAt(0).envelopeVolume, 51);  // third tick of the envelope, not restarted
}

TEST_F(Replay, AnInstrumentWithoutNoteResetsVolumeAndEnvelopesButKeepsTheSamplePlaying) {
    // Row 0 combines note, instrument and volume 0x20. Row 2 carries instrument 1 with note 0,
    // which means no note.
    player::Module module = EnvelopeSong({Command(12, 0x20, middleNote, 1), PatternCell{}, Note(0, 1)}, true);
    Start(module);
    RunTicks(module, 2);
    EXPECT_EQ(ChannelAt(0).volume, 32);
    EXPECT_EQ(ChannelAt(0).envelopeVolume, 57);
    VoiceAt(0).position = 500;
    // The instrument alone resets volume to the sample's 64, restarts the envelope at 64 and the
    // fade at 65536; position 500 shows the sample itself was not restarted.
    Tick(module);
    EXPECT_EQ(VoiceAt(0).position, 500);
    EXPECT_EQ(VoiceAt(0).sample, &SampleOf(module, 0));
    EXPECT_EQ(ChannelAt(0).volume, 64);
    EXPECT_EQ(ChannelAt(0).envelopeVolume, 64);
    EXPECT_EQ(ChannelAt(0).fadeoutVolume, 65536);
}

TEST_F(Replay, KeyOffSilencesOrReleasesByVolumeEnvelope) {
    struct Case {
        bool volumeEnvelope;
        int envelopeVolume;  // on the key-off row
        int voiceVolume;
    };
    // Without an envelope: silent at once. With one: it goes on from its position and fades.
    // 64 x 51 x 65336 x 64 x 255 / 2^35 = 101.3.
    const Case cases[] = {{false, 0, 0}, {true, 51, 101}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volumeEnvelope);
        player::Module module =
            EnvelopeSong({Note(middleNote, 1), PatternCell{}, Note(keyOffNote)}, c.volumeEnvelope);
        Start(module);
        // Three ticks reach the key-off row, where the fade has taken one step of 200 in both
        // cases.
        RunTicks(module, 3);
        EXPECT_EQ(ChannelAt(0).keyOff, 1);
        EXPECT_EQ(ChannelAt(0).envelopeVolume, c.envelopeVolume);
        EXPECT_EQ(ChannelAt(0).fadeoutVolume, 65536 - 200);
        EXPECT_EQ(VoiceAt(0).volume, c.voiceVolume);
    }
}

TEST_F(Replay, KeyOffWithAnInstrumentResetsTheInstrumentFirst) {
    // Row 0 sets volume 0x10 (16). Row 1 has key-off with instrument 1, and the instrument reset
    // comes first: volume is back to 64 while the key is released, and with no volume envelope the
    // envelope volume is 0.
    player::Module module = EnvelopeSong({Command(12, 0x10, middleNote, 1), PatternCell{keyOffNote, 1, 0, 0, 0}}, false);
    Start(module);
    RunTicks(module, 2);
    EXPECT_EQ(ChannelAt(0).volume, 64);
    EXPECT_EQ(ChannelAt(0).keyOff, 1);
    EXPECT_EQ(ChannelAt(0).envelopeVolume, 0);
    EXPECT_EQ(ChannelAt(0).fadeoutVolume, 65536 - 200);
}

TEST_F(Replay, KeyOffEffectReleasesTheKeyWhateverItsParameter) {
    // Effect 20 with parameter 0 or 5 releases the key on its own row; with no volume envelope,
    // the voice is silent after two ticks.
    for (const std::uint8_t param : {std::uint8_t{0x00}, std::uint8_t{0x05}}) {
        SCOPED_TRACE(param);
        player::Module module = EnvelopeSong({Note(middleNote, 1), Command(20, param)}, false);
        Start(module);
        RunTicks(module, 2);
        EXPECT_EQ(ChannelAt(0).keyOff, 1);
        EXPECT_EQ(VoiceAt(0).volume, 0);
    }
}

TEST_F(Replay, MissingInstrumentsAndSamplesPlayTheEmptySample) {
    struct Case {
        std::uint8_t instrument;
        std::uint8_t keymapEntry;
    };
    // Instruments 2 and 200 lie past the only one added, and keymap entries 1, 16 and 255 point to
    // sample slots the one-sample instrument lacks. Each case must fall back to the shared empty
    // sample at volume 0.
    const Case cases[] = {{2, 0}, {200, 0}, {1, 16}, {1, 255}, {1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.instrument} << " " << int{c.keymapEntry});
        player::Module module = MakeSong(1, {1}, {0});
        AddInstrument(module).keymap.fill(c.keymapEntry);
        SetCell(module, 0, 0, 0, Note(middleNote, c.instrument));
        Start(module);
        Tick(module);
        EXPECT_EQ(VoiceAt(0).sample, &player::emptySample);
        EXPECT_EQ(VoiceAt(0).position, 0);
        EXPECT_EQ(VoiceAt(0).volume, 0);
    }
}

TEST_F(Replay, StereoLevelsPutPanningZeroOnTheLeft) {
    struct Case {
        std::uint8_t panning;
        std::uint8_t left;
        std::uint8_t right;
        std::uint8_t leftAtHalfVolume;
        std::uint8_t rightAtHalfVolume;
    };
    // Full volume is 127; half volume (C20) is 63. Levels truncate.
    const Case cases[] = {
        {0, 127, 0, 63, 0}, {255, 0, 127, 0, 63}, {128, 63, 63, 31, 31}, {64, 95, 31, 47, 15}, {192, 31, 95, 15, 47},
    };
    // The cases fit linear levels, truncated: volume × (255 − panning) / 255 on the left and
    // volume × panning / 255 on the right. Panning 64 gives 127 × 191 / 255 = 95.1 and 127 × 64 /
    // 255 = 31.9, so 95 and 31.
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.panning});
        player::Module module = MakeSong(1, {2}, {0});
        module.defaultSpeed = 1;
        AddInstrument(module);
        // Effect 8 sets panning on the note row. Row 1 halves the volume with effect 12, so the
        // levels are worked out again from a new volume and unchanged panning.
        SetCell(module, 0, 0, 0, Command(8, c.panning, middleNote, 1));
        SetCell(module, 0, 1, 0, Command(12, 0x20));
        Start(module);
        Tick(module);  // the panning step
        EXPECT_EQ(VoiceAt(0).volume, 127);
        EXPECT_EQ(VoiceAt(0).panning, c.panning);
        EXPECT_EQ(VoiceAt(0).volumeLeft, c.left);
        EXPECT_EQ(VoiceAt(0).volumeRight, c.right);
        Tick(module);  // the volume step alone
        EXPECT_EQ(VoiceAt(0).volume, 63);
        EXPECT_EQ(VoiceAt(0).volumeLeft, c.leftAtHalfVolume);
        EXPECT_EQ(VoiceAt(0).volumeRight, c.rightAtHalfVolume);
    }
}

TEST_F(Replay, PanningEnvelopeSwingsWithinTheRoomToTheNearerSide) {
    struct Case {
        std::int32_t samplePanning;
        std::uint16_t envelopeValue;
        std::int32_t expected;
    };
    // Both envelope points hold the same value, so the envelope is flat and its first tick already
    // gives the final panning. With the sample at 128, value 32 keeps 128, and a sample at 0 or
    // 255 stays where it is under an envelope pushing toward its own edge.
    const Case cases[] = {
        {128, 64, 255}, {128, 0, 0}, {128, 32, 128}, {0, 64, 0}, {255, 0, 255}, {64, 64, 128}, {200, 48, 216},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.samplePanning << " " << c.envelopeValue);
        player::Module module = MakeSong(1, {1}, {0});
        player::Instrument& instrument = AddInstrument(module);
        instrument.panningEnvelope[0] = {0, c.envelopeValue};
        instrument.panningEnvelope[1] = {10, c.envelopeValue};
        instrument.panningPointCount = 2;
        instrument.panningType = player::envelopeOn;
        SampleOf(module, 0).panning = c.samplePanning;
        SetCell(module, 0, 0, 0, Note(middleNote, 1));
        Start(module);
        Tick(module);
        EXPECT_EQ(VoiceAt(0).panning, c.expected);
        EXPECT_EQ(VoiceAt(0).panningCopy, c.expected);
    }
}

TEST_F(Replay, ChannelsBeyondTheTableAreNotPlayed) {
    player::Module module = MakeSong(40, {1}, {0});
    AddInstrument(module);
    // All 40 channels get the same note, but only voices 0 to 31 pick up the sample; voice 32 has
    // none.
    for (int k = 0; k < 40; ++k) {
        SetCell(module, 0, 0, k, Note(middleNote, 1));
    }
    Start(module);
    Tick(module);
    EXPECT_EQ(VoiceAt(31).sample, &SampleOf(module, 0));
    EXPECT_EQ(VoiceAt(32).sample, nullptr);
}

TEST_F(Replay, PlaysAModuleReadFromAFile) {
    struct Case {
        std::uint16_t flags;
        int period;
    };
    const Case cases[] = {{1, 4608}, {0, 1712}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        testsupport::XmSong song = testsupport::MinimalSong(2, 3);
        // Flag value 1 in the file selects linear frequencies, giving period 4608 instead of Amiga
        // 1712.
        song.flags = c.flags;
        song.speed = 2;
        testsupport::XmSample sample;
        sample.values.assign(100, 0);
        sample.loopBits = testsupport::xmLoopForward;
        sample.loopLength = 100;
        testsupport::XmInstrument instrument = testsupport::SingleSampleInstrument(sample);
        instrument.volumeEnvelope.points = {{0, 64}, {10, 0}};
        instrument.volumeEnvelope.type = 1;
        instrument.fadeout = 100;
        song.instruments.push_back(instrument);
        // Volume column 0x30 sets volume 0x30 − 0x10 = 32 in the XM format, and note 97 on a later
        // row is the XM key-off.
        song.patterns[0].At(0, 1, 2) = testsupport::XmCell{middleNote, 1, 0x30, 0, 0};
        song.patterns[0].At(2, 1, 2) = testsupport::XmCell{97, 0, 0, 0, 0};
        const std::vector<std::uint8_t> bytes = testsupport::WriteXm(song);
        player::ModulePtr module = player::LoadModule(bytes);
        ASSERT_NE(module, nullptr);
        Start(*module);
        std::vector<int> envelope;
        // At speed 2 the six ticks cover rows 0 to 2. The envelope falls 64, 57, 51, 44, 38, 32,
        // and the key-off on the last row's first tick leaves two fade steps.
        for (int i = 0; i < 6; ++i) {
            Tick(*module);
            envelope.push_back(ChannelAt(1).envelopeVolume);
        }
        EXPECT_EQ(ChannelAt(1).period, c.period);
        EXPECT_EQ(ChannelAt(1).volume, 32);
        EXPECT_EQ(envelope, (std::vector<int>{64, 57, 51, 44, 38, 32}));
        EXPECT_EQ(ChannelAt(1).keyOff, 1);
        // The file's fade-out of 100 gives steps of 200 here.
        EXPECT_EQ(ChannelAt(1).fadeoutVolume, 65536 - 2 * 200);
        EXPECT_EQ(VoiceAt(1).sample, module->instruments[0].samples[0]);
        // The seventh tick leaves the last row played and lands on order 0, row 0.
        Tick(*module);
        EXPECT_EQ(module->orderPosition, 0);
        EXPECT_EQ(module->row, 0);
    }
}

}  // namespace
