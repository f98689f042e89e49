// Tests of the volume-column and effect-column commands, played through the replay.
#include "player/Effects.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "player/Pitch.h"
#include "player/Replay.h"
#include "tests/player/ReplayTestSongs.h"

namespace {

using namespace replaytest;
using player::PatternCell;

// Each test starts from a default Rig, so channel and voice state from an earlier test cannot
// carry over.
class Effects : public ::testing::Test {
protected:
    void SetUp() override { TestRig() = Rig{}; }
};

// A one-channel song at speed 6 with one instrument (sample volume 64, panning 128) whose rows
// are `rows`; returns `read` after each of the first `ticks` ticks.
std::vector<int> Trace(const std::vector<PatternCell>& rows, int ticks, const std::function<int()>& read,
                       bool linear = true) {
    player::Module module = MakeSong(1, {static_cast<int>(rows.size())}, {0});
    // Clearing the linear flag selects the Amiga periods that the arpeggio, portamento and vibrato
    // cases also run.
    module.moduleFlags = linear ? player::linearFrequencyFlag : std::int16_t{0};
    AddInstrument(module);
    for (std::size_t row = 0; row < rows.size(); ++row) {
        SetCell(module, 0, static_cast<int>(row), 0, rows[row]);
    }
    Start(module);
    std::vector<int> values;
    // read() runs after each tick, so at speed 6 values[0] is the row's first tick and values[6]
    // the second row's first tick.
    for (int i = 0; i < ticks; ++i) {
        Tick(module);
        values.push_back(read());
    }
    return values;
}

int ChannelVolume() {
    return ChannelAt(0).volume;
}

int ChannelPeriod() {
    return ChannelAt(0).period;
}

int VoiceFrequency() {
    return VoiceAt(0).frequency;
}

TEST_F(Effects, VolumeSlidesActOnTheirTicks) {
    struct Case {
        const char* name;
        PatternCell cell;
        std::vector<int> volumes;
    };
    // Slides here are 15 a step. A0F steps on ticks 1 to 5 and 4 - 15 floors at 0, while column 6F
    // steps on tick 0 as well, and 8F takes 15 off once. Column 0x30 or effect 12 with 0x20 start
    // at 32. From there 7F climbs 47, 62 and stops at 64 instead of 77, while 9F leaves 32.
    const Case cases[] = {
        {"A0F slides down on ticks 1 to 5", Command(10, 0x0F, middleNote, 1), {64, 49, 34, 19, 4, 0}},
        {"A1F slides up only", PatternCell{middleNote, 1, 0x30, 10, 0x1F}, {32, 33, 34, 35, 36, 37}},
        {"column 6F on all six ticks", VolumeCommand(0x6F, middleNote, 1), {49, 34, 19, 4, 0, 0}},
        {"column 8F once", VolumeCommand(0x8F, middleNote, 1), {49, 49, 49, 49, 49, 49}},
        {"column 7F stops at 64", PatternCell{middleNote, 1, 0x7F, 12, 0x20}, {32, 47, 62, 64, 64, 64}},
        {"column 9F once", PatternCell{middleNote, 1, 0x9F, 12, 0x20}, {32, 32, 32, 32, 32, 32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Trace({c.cell}, 6, ChannelVolume), c.volumes);
    }
}

TEST_F(Effects, VolumeSlideWithZeroParameterReusesTheLastOne) {
    // A04 takes 4 on ticks 1 to 5, and the next row's A00 repeats 4 on its ticks 1 to 5; ten steps
    // leave 64 - 40 = 24.
    const std::vector<int> volumes = Trace({Command(10, 0x04, middleNote, 1), Command(10, 0x00)}, 12, ChannelVolume);
    EXPECT_EQ(volumes[11], 64 - 10 * 4);
}

TEST_F(Effects, SetVolumeAndGlobalVolumeStopAt64) {
    struct Case {
        std::uint8_t effect;
        std::uint8_t param;
        int voiceVolume;
    };
    // Effect 12 sets the channel volume and 16 the global volume. Values above 0x40 count as 64,
    // so 0x41 and 0xFF sound like 0x40, and a global volume of 0 silences the voice.
    const Case cases[] = {{12, 0x20, 63}, {12, 0x40, 127}, {12, 0x41, 127}, {12, 0xFF, 127},
                          {16, 0x20, 63}, {16, 0x80, 127}, {16, 0x00, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.effect} << " " << int{c.param});
        EXPECT_EQ(Trace({Command(c.effect, c.param, middleNote, 1)}, 1, [] { return VoiceAt(0).volume; }),
                  std::vector<int>{c.voiceVolume});
        EXPECT_LE(ChannelAt(0).volume, 64);
    }
}

TEST_F(Effects, ArpeggioCyclesBaseNoteAndBothIntervals) {
    struct Case {
        const char* name;
        bool linear;
        std::uint8_t param;
        std::vector<int> frequencies;
    };
    // Linear: 8363 x 2^(s / 12). Amiga: 14317056 / period of note 48 + s (1712, 1358, 1142).
    const Case cases[] = {
        {"linear 047", true, 0x47, {8363, 10536, 12530, 8363, 10536, 12530}},
        {"Amiga 047", false, 0x47, {8362, 10542, 12536, 8362, 10542, 12536}},
        {"linear 000", true, 0x00, {8363, 8363, 8363, 8363, 8363, 8363}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each tick moves to the next of base, +x and +y semitones, so 0x47 repeats every three
        // ticks. Both tables truncate: 8363 x 2^(4/12) = 10536.7 gives 10536, and 14317056 / 1712
        // = 8362.8 gives 8362.
        EXPECT_EQ(Trace({Command(0, c.param, middleNote, 1)}, 6, VoiceFrequency, c.linear), c.frequencies);
    }
}

TEST_F(Effects, PortamentoUpStopsAtPeriod56AndDownHasNoLimit) {
    struct Case {
        const char* name;
        bool linear;
        PatternCell cell;
        std::vector<int> periods;
    };
    // A linear step is 4 x the parameter (1020 for 0xFF) and an Amiga step the parameter itself.
    // From 1600 the period goes to 580 and then 56 rather than -440, and from 113 straight to 56.
    // Downwards 4608 grows by 1020 every tick.
    const Case cases[] = {
        {"1FF linear", true, Command(1, 0xFF, 96, 1), {1600, 580, 56, 56, 56, 56}},
        {"1FF Amiga", false, Command(1, 0xFF, 96, 1), {113, 56, 56, 56, 56, 56}},
        {"2FF linear", true, Command(2, 0xFF, middleNote, 1), {4608, 5628, 6648, 7668, 8688, 9708}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Trace({c.cell}, 6, ChannelPeriod, c.linear), c.periods);
    }
}

TEST_F(Effects, PortamentoDownSaturatesThePeriod) {
    player::Module module = MakeSong(1, {1}, {0});
    AddInstrument(module);
    SetCell(module, 0, 0, 0, Command(2, 0xFF, middleNote, 1));
    Start(module);
    Tick(module);
    // With the period 10 below the limit, the next +1020 step overshoots. The period is held at
    // periodLimit and the voice's step becomes the one for minimumFrequency at 44100.
    ChannelAt(0).period = player::periodLimit - 10;
    RunTicks(module, 2);
    EXPECT_EQ(ChannelAt(0).period, player::periodLimit);
    EXPECT_EQ(VoiceAt(0).step, 0);
    EXPECT_EQ(VoiceAt(0).stepFraction, player::FrequencyStep(player::minimumFrequency, 44100).fraction);
}

TEST_F(Effects, TonePortamentoSlidesToTheNewNoteWithoutRestartingIt) {
    player::Module module = MakeSong(1, {2}, {0});
    AddInstrument(module);
    AddInstrument(module, 1, 40);
    // Row 0 plays the note at volume 16. Row 1 slides with 0x50 towards an octave higher while
    // naming instrument 2: 0x50 x 4 = 320 a tick, and the octave lies 768 linear units below 4608.
    SetCell(module, 0, 0, 0, Command(12, 0x10, middleNote, 1));
    SetCell(module, 0, 1, 0, Command(3, 0x50, middleNote + 12, 2));
    Start(module);
    RunTicks(module, 6);
    // The position is moved after the first row, so a restarted note would show as a reset
    // position.
    VoiceAt(0).position = 500;
    std::vector<int> periods;
    for (int i = 0; i < 6; ++i) {
        Tick(module);
        periods.push_back(ChannelAt(0).period);
    }
    // 320 units per tick after tick 0, stopping exactly on 3840.
    EXPECT_EQ(periods, (std::vector<int>{4608, 4288, 3968, 3840, 3840, 3840}));
    EXPECT_EQ(VoiceAt(0).position, 500);
    EXPECT_EQ(VoiceAt(0).sample, &SampleOf(module, 0));
    EXPECT_EQ(ChannelAt(0).note, 48);
    EXPECT_EQ(ChannelAt(0).instrument, 0);
    EXPECT_EQ(ChannelAt(0).volume, 64);  // reset from the channel's own instrument
}

TEST_F(Effects, VolumeColumnTonePortamentoChangesThePitchAtOnce) {
    const std::vector<int> periods =
        Trace({Note(middleNote, 1), VolumeCommand(0xF5, middleNote + 12)}, 7, ChannelPeriod);
    // The seventh value is the second row's first tick, so the column's portamento has reached
    // 3840 without any slide ticks.
    EXPECT_EQ(periods[6], 3840);
}

TEST_F(Effects, VibratoAssignsASinePeriodOffset) {
    for (const bool linear : {true, false}) {
        SCOPED_TRACE(linear);
        EXPECT_EQ(Trace({Command(4, 0x8F, middleNote, 1)}, 6, [] { return ChannelAt(0).periodOffset; }, linear),
                  (std::vector<int>{0, 0, -84, -116, -84, 0}));
    }
}

TEST_F(Effects, TremoloOffsetStaysInTheVolumeWhenTheEffectEnds) {
    player::Module module = MakeSong(1, {2}, {0});
    // Five ticks per row; the offset from 0x84 runs 0, 0, 11, 15, 11. On the empty next row the
    // volume of 32 set by column 0x30 has absorbed the last offset: 32 + 11 = 43.
    module.defaultSpeed = 5;
    AddInstrument(module);
    SetCell(module, 0, 0, 0, PatternCell{middleNote, 1, 0x30, 7, 0x84});
    Start(module);
    std::vector<int> offsets;
    for (int i = 0; i < 5; ++i) {
        Tick(module);
        offsets.push_back(ChannelAt(0).tremoloOffset);
    }
    EXPECT_EQ(offsets, (std::vector<int>{0, 0, 11, 15, 11}));
    Tick(module);
    EXPECT_EQ(ChannelAt(0).volume, 43);
}

TEST_F(Effects, PositionJumpAndPatternBreakCombineInChannelOrder) {
    struct Case {
        const char* name;
        PatternCell first;
        PatternCell second;
        int order;
        int row;
    };
    // At speed 1 every tick is a row, so two ticks land on the jump target. The break row is
    // decimal coded: 0x10 is 10, 0x1F is 1 x 10 + 15 = 25, and 0x70 is 70, past the 64 rows, which
    // gives row 0. A B05 in the later channel keeps order 5 but resets the row, and B09 past the 8
    // orders gives order 0.
    const Case cases[] = {
        {"B05 then D10", Command(11, 0x05), Command(13, 0x10), 5, 10},
        {"D10 then B05", Command(13, 0x10), Command(11, 0x05), 5, 0},
        {"B03", Command(11, 0x03), PatternCell{}, 3, 0},
        {"B beyond the song", Command(11, 0x09), PatternCell{}, 0, 0},
        {"D1F is row 25", Command(13, 0x1F), PatternCell{}, 1, 25},
        {"D70 is row 0", Command(13, 0x70), PatternCell{}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player::Module module = MakeSong(2, {64}, {0, 0, 0, 0, 0, 0, 0, 0});
        module.defaultSpeed = 1;
        SetCell(module, 0, 0, 0, c.first);
        SetCell(module, 0, 0, 1, c.second);
        Start(module);
        RunTicks(module, 2);
        EXPECT_EQ(module.orderPosition, c.order);
        EXPECT_EQ(module.row, c.row);
    }
}

TEST_F(Effects, PatternBreakOnTheLastOrderContinuesAtTheFirst) {
    player::Module module = MakeSong(1, {1, 1}, {0, 1});
    module.defaultSpeed = 1;
    // The restart position of 1 goes unused: a break on the last order continues at order 0.
    module.restartPosition = 1;
    SetCell(module, 1, 0, 0, Command(13, 0x00));
    Start(module);
    std::vector<int> orders;
    for (int i = 0; i < 3; ++i) {
        Tick(module);
        orders.push_back(module.orderPosition);
    }
    EXPECT_EQ(orders, (std::vector<int>{0, 1, 0}));
}

TEST_F(Effects, SetSpeedOrTempo) {
    struct Case {
        std::uint8_t param;
        int speed;
        int bpm;
        int framesPerTick;
        int ticksOfRowZero;
    };
    // Parameters below 0x20 set the speed, and a speed of 0 still gives row 0 one tick; higher
    // values set the tempo. Frames per tick are 44100 x 5 / (2 x bpm), truncated: 882 at 125, 3445
    // at 32 and 432 at 255.
    const Case cases[] = {{0x00, 0, 125, 882, 1}, {0x01, 1, 125, 882, 1}, {0x1F, 31, 125, 882, 31},
                          {0x20, 6, 32, 3445, 6}, {0xFF, 6, 255, 432, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.param});
        player::Module module = MakeSong(1, {4}, {0});
        SetCell(module, 0, 0, 0, Command(15, c.param));
        Start(module);
        int ticks = 0;
        // The cap of 100 ends the loop if the row never advances; ticks - 1 is the number spent on
        // row 0.
        do {
            Tick(module);
            ++ticks;
        } while (module.row == 0 && ticks < 100);
        EXPECT_EQ(ticks - 1, c.ticksOfRowZero);
        EXPECT_EQ(module.speed, c.speed);
        EXPECT_EQ(module.bpm, c.bpm);
        EXPECT_EQ(module.samplesPerTick, c.framesPerTick);
    }
}

TEST_F(Effects, SampleOffsetBeyondTheLoopEndSilencesTheChannel) {
    struct Case {
        std::uint32_t loopLength;
        std::uint8_t param;
        bool playing;
        int position;
    };
    // The offset is the parameter x 256. With a 1000-sample loop, 0x03 starts at 768 while 0x04 at
    // 1024 silences the channel. With a 500-sample loop, 0x02 (512) silences it while 0x01 (256)
    // plays.
    const Case cases[] = {{1000, 0x03, true, 768}, {1000, 0x00, true, 0}, {1000, 0x04, false, 0}, {500, 0x02, false, 0},
                          {500, 0x01, true, 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.loopLength << " " << int{c.param});
        player::Module module = MakeSong(1, {1}, {0});
        AddInstrument(module);
        SampleOf(module, 0).loopLength = c.loopLength;
        SetCell(module, 0, 0, 0, Command(9, c.param, middleNote, 1));
        Start(module);
        Tick(module);
        EXPECT_EQ(VoiceAt(0).sample != nullptr, c.playing);
        EXPECT_EQ(VoiceAt(0).position, c.position);
        EXPECT_EQ(VoiceAt(0).startOffset, 0);
    }
}

TEST_F(Effects, MultiRetrigRestartsOnItsTicksAndChangesTheVolume) {
    struct Case {
        const char* name;
        PatternCell cell;
        std::vector<int> restarts;
        std::vector<int> volumes;
    };
    // The low nibble is the restart interval in ticks and 0 never restarts. The high nibble
    // changes the volume on each restart: 6 gives two thirds (64 to 42) and 1 takes 1 off. F
    // doubles it, 20 to 40 and then 80 held at 64.
    const Case cases[] = {
        {"R03", Command(27, 0x03, middleNote, 1), {3}, {64, 64, 64, 64, 64, 64}},
        {"R63", Command(27, 0x63, middleNote, 1), {3}, {64, 64, 64, 42, 42, 42}},
        {"R01", Command(27, 0x01, middleNote, 1), {1, 2, 3, 4, 5}, {64, 64, 64, 64, 64, 64}},
        {"R12", Command(27, 0x12, middleNote, 1), {2, 4}, {64, 64, 63, 63, 62, 62}},
        {"RF2", PatternCell{middleNote, 1, 0x24, 27, 0xF2}, {2, 4}, {20, 20, 40, 40, 64, 64}},
        {"R70 has no interval", Command(27, 0x70, middleNote, 1), {}, {64, 64, 64, 64, 64, 64}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player::Module module = MakeSong(1, {1}, {0});
        AddInstrument(module);
        SetCell(module, 0, 0, 0, c.cell);
        Start(module);
        std::vector<int> restarts;
        std::vector<int> volumes;
        for (int tick = 0; tick < 6; ++tick) {
            // The position is moved before each tick so a restart shows as position 0; tick 0
            // starts the note anyway and is not counted.
            VoiceAt(0).position = 500;
            Tick(module);
            if (tick > 0 && VoiceAt(0).position == 0) {
                restarts.push_back(tick);
            }
            volumes.push_back(ChannelAt(0).volume);
        }
        EXPECT_EQ(restarts, c.restarts);
        EXPECT_EQ(volumes, c.volumes);
    }
}

TEST_F(Effects, TremorAlternatesAudibleAndSilentTicks) {
    struct Case {
        std::uint8_t param;
        std::vector<int> audible;
    };
    // T00 without earlier parameters: on and off times of 0, silent throughout.
    const Case cases[] = {{0x00, {0, 0, 0, 0, 0, 0}}, {0x12, {1, 1, 0, 0, 0, 1}}, {0x01, {1, 0, 0, 1, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.param});
        // 0x12 keeps the voice audible for 2 ticks and silent for 3, and 0x01 for 1 and 2: each
        // nibble plus one.
        EXPECT_EQ(Trace({Command(29, c.param, middleNote, 1)}, 6, [] { return VoiceAt(0).volume > 0 ? 1 : 0; }),
                  c.audible);
    }
}

TEST_F(Effects, GlobalVolumeSlideActsOncePerChannel) {
    struct Case {
        const char* name;
        PatternCell first;
        PatternCell second;
        std::vector<int> globalVolumes;
    };
    // Each channel's slide applies every tick, so H01 in two channels takes 2 a tick and H0F takes
    // 30, flooring at 0; G20 sets 32 and H10 then adds 1 a tick.
    const Case cases[] = {
        {"H01 in two channels", Command(17, 0x01), Command(17, 0x01), {64, 62, 60, 58, 56, 54}},
        {"G20 then H10", Command(16, 0x20), Command(17, 0x10), {32, 33, 34, 35, 36, 37}},
        {"H0F floors at 0", Command(17, 0x0F), Command(17, 0x0F), {64, 34, 4, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player::Module module = MakeSong(2, {1}, {0});
        SetCell(module, 0, 0, 0, c.first);
        SetCell(module, 0, 0, 1, c.second);
        Start(module);
        std::vector<int> volumes;
        for (int i = 0; i < 6; ++i) {
            Tick(module);
            volumes.push_back(module.globalVolume);
        }
        EXPECT_EQ(volumes, c.globalVolumes);
    }
}

TEST_F(Effects, PanningCommandsMoveThePanning) {
    struct Case {
        const char* name;
        PatternCell cell;
        std::vector<int> channelPanning;
        std::vector<int> voicePanning;
    };
    // Effect 8 sets 0x40. Column C sets its nibble x 16 (C8 is 128, CF 240), and effect 25 adds
    // its high nibble or takes its low one each tick, stopping at 0 and 255. Each case traces
    // twice, once for each value read.
    const Case cases[] = {
        {"8xx", Command(8, 0x40, middleNote, 1), {64, 64, 64}, {64, 64, 64}},
        {"column C8 with P20", PatternCell{middleNote, 1, 0xC8, 25, 0x20}, {128, 130, 132}, {128, 130, 132}},
        {"column C0 with P02 floors at 0", PatternCell{middleNote, 1, 0xC0, 25, 0x02}, {0, 0, 0}, {0, 0, 0}},
        {"P F0 stops at 255", PatternCell{middleNote, 1, 0xCF, 25, 0xF0}, {240, 255, 255}, {240, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Trace({c.cell}, 3, [] { return ChannelAt(0).panning; }), c.channelPanning);
        EXPECT_EQ(Trace({c.cell}, 3, [] { return VoiceAt(0).panning; }), c.voicePanning);
    }
    // The column's slides store any value; only the voice's panning is clamped.
    EXPECT_EQ(Trace({PatternCell{middleNote, 1, 0xC0, 0, 0}, VolumeCommand(0xD5)}, 8,
                    [] { return ChannelAt(0).panning; })[7],
              -10);
    // The column's D5 took 5 on each of two ticks, so the channel holds -10 while the voice stays
    // at 0.
    EXPECT_EQ(VoiceAt(0).panning, 0);
}

TEST_F(Effects, ExtraFinePortamentoMovesOnTheRowTickOnly) {
    struct Case {
        std::uint8_t param;
        std::vector<int> periods;
    };
    // X1 lowers the period by 5 and X2 raises it by 5, once on the row's first tick; X3 leaves
    // 4608.
    const Case cases[] = {{0x15, {4603, 4603, 4603}}, {0x25, {4613, 4613, 4613}}, {0x35, {4608, 4608, 4608}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.param});
        EXPECT_EQ(Trace({Command(33, c.param, middleNote, 1)}, 3, ChannelPeriod), c.periods);
    }
}

TEST_F(Effects, UnlistedCommandsChangeNothing) {
    // What the voice does, tick by tick, for a note followed by one row of `second`.
    const auto play = [](PatternCell second) {
        player::Module module = MakeSong(1, {2}, {0});
        AddInstrument(module);
        // The vibrato in the first row leaves state that the second row's command could keep,
        // reset or disturb; the run with an empty second row is the reference.
        SetCell(module, 0, 0, 0, Command(4, 0x48, middleNote, 1));
        SetCell(module, 0, 1, 0, second);
        Start(module);
        std::vector<std::int64_t> trace;
        for (int i = 0; i < 12; ++i) {
            Tick(module);
            const mixer::Voice& voice = VoiceAt(0);
            // Each tick records the voice's pitch, volumes, panning and position with the song's
            // speed, tempo, global volume and place, so any side effect shows as a difference.
            trace.insert(trace.end(), {voice.frequency, voice.volume, voice.panning, voice.position,
                                       voice.volumeLeft, voice.volumeRight, module.speed, module.bpm,
                                       module.globalVolume, module.orderPosition, module.row});
        }
        return trace;
    };
    const std::vector<std::int64_t> plain = play(PatternCell{});
    const std::uint8_t unlisted[] = {14, 18, 19, 22, 23, 24, 26, 28, 30, 31, 32, 34, 35, 36, 255};
    for (const std::uint8_t effect : unlisted) {
        // The parameters cover zero, a small value and two high-nibble values, so a command
        // reacting to only some nibbles is still caught.
        for (const std::uint8_t param : {std::uint8_t{0x00}, std::uint8_t{0x1F}, std::uint8_t{0x93}, std::uint8_t{0xE5}}) {
            SCOPED_TRACE(testing::Message() << int{effect} << " " << int{param});
            EXPECT_EQ(play(Command(effect, param)), plain);
        }
    }
}

}  // namespace
