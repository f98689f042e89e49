// Tests of the volume and panning envelopes, the fade-out, effect L and the instrument vibrato.
#include "player/Envelope.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "player/Channel.h"
#include "player/Module.h"
#include "player/Replay.h"

namespace {

using player::Channel;
using player::Instrument;

// An instrument whose volume envelope has `points`, switched on with `extraType` bits.
void SetVolumeEnvelope(Instrument& instrument, std::initializer_list<player::EnvelopePoint> points,
                       std::uint8_t extraType = 0) {
    // The points are copied in order into the front of the instrument's fixed envelope array, and
    // the count is taken from the list, so any array slots past it stay as constructed.
    std::size_t i = 0;
    for (const player::EnvelopePoint& point : points) {
        instrument.volumeEnvelope[i++] = point;
    }
    instrument.volumePointCount = static_cast<std::uint8_t>(points.size());
    // The envelopeOn bit is always set here; `extraType` can only add bits such as sustain or
    // loop, so switching an envelope off needs a later assignment of volumeType.
    instrument.volumeType = static_cast<std::uint8_t>(player::envelopeOn | extraType);
}

// A channel right after a note with an instrument.
Channel Triggered() {
    Channel channel;
    // Each test builds its traces from this state, so an envelope starts at its first point and
    // the fade-out starts at full volume.
    player::TriggerInstrument(channel, player::emptySample);
    return channel;
}

// envelopeVolume after each of `ticks` ticks; the first is the trigger's row tick.
std::vector<int> VolumeTrace(Channel& channel, const Instrument& instrument, int ticks) {
    std::vector<int> values;
    for (int i = 0; i < ticks; ++i) {
        // Only the first call counts as the row tick, matching a trigger that happened on the row
        // itself; every later call is a tick inside the row.
        player::ProcessEnvelopes(channel, instrument, i == 0);
        values.push_back(channel.envelopeVolume);
    }
    return values;
}

TEST(Envelope, TwoPointsFallLinearlyThenEnd) {
    Instrument instrument;
    SetVolumeEnvelope(instrument, {{0, 64}, {10, 0}});
    Channel channel = Triggered();
    // From 64 to 0 over 10 ticks is 6.4 a tick, and each value is rounded down: tick 1 gives 57.6
    // -> 57, tick 3 gives 44.8 -> 44 and tick 5 gives exactly 32.
    EXPECT_EQ(VolumeTrace(channel, instrument, 11), (std::vector<int>{64, 57, 51, 44, 38, 32, 25, 19, 12, 6, 0}));
    EXPECT_EQ(channel.volEnvDone, 1);
    // Once the last point is reached, further ticks hold its value instead of extrapolating past
    // it.
    EXPECT_EQ(VolumeTrace(channel, instrument, 2), (std::vector<int>{0, 0}));
}

TEST(Envelope, HoldsAtTheSustainPointUntilTheKeyIsReleased) {
    Instrument instrument;
    // Point 1 (tick 4, value 32) is the sustain point: the envelope falls 8 a tick from 64 and
    // then stays at 32 for as long as the key is held.
    SetVolumeEnvelope(instrument, {{0, 64}, {4, 32}, {8, 0}}, player::envelopeSustain);
    instrument.volumeSustain = 1;
    Channel channel = Triggered();
    EXPECT_EQ(VolumeTrace(channel, instrument, 8), (std::vector<int>{64, 56, 48, 40, 32, 32, 32, 32}));
    // Releasing the key lets the envelope pass the sustain point. The first released tick still
    // reads 32, then it falls 8 a tick through point 2 at tick 8.
    channel.keyOff = 1;
    std::vector<int> released;
    for (int i = 0; i < 6; ++i) {
        player::ProcessEnvelopes(channel, instrument, false);
        released.push_back(channel.envelopeVolume);
    }
    EXPECT_EQ(released, (std::vector<int>{32, 24, 16, 8, 0, 0}));
    EXPECT_EQ(channel.volEnvDone, 1);
}

TEST(Envelope, LoopJumpsBackToTheLoopStartPoint) {
    Instrument instrument;
    // The loop runs from point 1 (tick 2) to point 3 (tick 6). Reaching tick 6 jumps straight back
    // to tick 2, so 60 is never output and 20, 30, 40, 50 repeat every 4 ticks.
    SetVolumeEnvelope(instrument, {{0, 0}, {2, 20}, {4, 40}, {6, 60}}, player::envelopeLoop);
    instrument.volumeLoopStart = 1;
    instrument.volumeLoopEnd = 3;
    Channel channel = Triggered();
    EXPECT_EQ(VolumeTrace(channel, instrument, 14),
              (std::vector<int>{0, 10, 20, 30, 40, 50, 20, 30, 40, 50, 20, 30, 40, 50}));
    // A looping envelope never counts as finished.
    EXPECT_EQ(channel.volEnvDone, 0);
}

TEST(Envelope, PanningEnvelopeRequestsAPanningUpdate) {
    Instrument instrument;
    instrument.panningEnvelope[0] = {0, 0};
    instrument.panningEnvelope[1] = {4, 64};
    instrument.panningPointCount = 2;
    instrument.panningType = player::envelopeOn;
    Channel channel = Triggered();
    std::vector<int> values;
    for (int i = 0; i < 5; ++i) {
        // The flags are cleared before each call, so the check sees only this tick's request.
        channel.flags = 0;
        player::ProcessEnvelopes(channel, instrument, i == 0);
        EXPECT_EQ(channel.flags, player::UpdatePanning);
        values.push_back(channel.envelopePanning);
    }
    // The envelope goes from 0 to 64 over 4 ticks, which is 16 a tick.
    EXPECT_EQ(values, (std::vector<int>{0, 16, 32, 48, 64}));
    EXPECT_EQ(channel.panEnvDone, 1);
}

TEST(Envelope, KeyOffWithoutVolumeEnvelopeSilencesOnTheRowTick) {
    struct Case {
        std::uint8_t pointCount;
        bool rowTick;
        int envelopeVolume;
    };
    // One point is no envelope; the loader switches such an envelope off.
    const Case cases[] = {{0, true, 0}, {0, false, 64}, {1, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.pointCount} << " " << c.rowTick);
        Instrument instrument;
        instrument.volumePointCount = c.pointCount;
        Channel channel = Triggered();
        channel.keyOff = 1;
        player::ProcessEnvelopes(channel, instrument, c.rowTick);
        EXPECT_EQ(channel.envelopeVolume, c.envelopeVolume);
    }
}

TEST(Envelope, FadeOutRunsFromTheKeyOffToZero) {
    struct Case {
        std::uint16_t fadeout;
        int ticks;
    };
    // A stored fade-out of 100 is 200 per tick: 65536 / 200 rounded up is 328 ticks.
    const Case cases[] = {{200, 328}, {65534, 2}, {1, 65536}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fadeout);
        Instrument instrument;
        instrument.fadeout = c.fadeout;
        Channel channel = Triggered();
        // One tick while the key is still held shows the fade-out untouched at its full 65536.
        player::ProcessEnvelopes(channel, instrument, false);
        EXPECT_EQ(channel.fadeoutVolume, 65536);
        channel.keyOff = 1;
        int ticks = 0;
        // The cap of 100000 ticks ends the loop if the fade-out never reaches zero and lies above
        // the largest expected count.
        while (channel.fadeoutVolume > 0 && ticks < 100000) {
            player::ProcessEnvelopes(channel, instrument, false);
            ++ticks;
        }
        EXPECT_EQ(ticks, c.ticks);
        // A further tick leaves the fade-out at 0 rather than taking it below zero.
        player::ProcessEnvelopes(channel, instrument, false);
        EXPECT_EQ(channel.fadeoutVolume, 0);
    }
}

TEST(Envelope, SetPositionMovesTheVolumeEnvelope) {
    struct Case {
        int position;
        int envelopeVolume;
        int point;
        int done;
        std::vector<int> following;
    };
    // Position 5 is halfway down, so it reads 32 and then goes on like the plain trace. Position
    // 10 sits on the last point without being done yet. Positions 11 and 200 lie past the end and
    // are done at once. In every case point 1 is the point the envelope is heading for.
    const Case cases[] = {
        {5, 32, 1, 0, {25, 19, 12}},
        {0, 64, 1, 0, {57, 51, 44}},
        {10, 0, 1, 0, {0, 0, 0}},
        {11, 0, 1, 1, {0, 0, 0}},
        {200, 0, 1, 1, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        Instrument instrument;
        SetVolumeEnvelope(instrument, {{0, 64}, {10, 0}});
        Channel channel = Triggered();
        player::SetEnvelopePosition(channel, instrument, c.position);
        EXPECT_EQ(channel.envelopeVolume, c.envelopeVolume);
        EXPECT_EQ(channel.volEnvPoint, c.point);
        EXPECT_EQ(channel.volEnvDone, c.done);
        std::vector<int> following;
        for (int i = 0; i < 3; ++i) {
            player::ProcessEnvelopes(channel, instrument, false);
            following.push_back(channel.envelopeVolume);
        }
        EXPECT_EQ(following, c.following);
    }
}

TEST(Envelope, SetPositionLeavesAnEnvelopeThatIsOffAlone) {
    Instrument instrument;
    SetVolumeEnvelope(instrument, {{0, 64}, {10, 0}});
    // Clearing volumeType switches the envelope off even though its points remain.
    instrument.volumeType = 0;
    Channel channel = Triggered();
    player::SetEnvelopePosition(channel, instrument, 5);
    // The channel keeps the state the trigger gave it, with no position applied.
    EXPECT_EQ(channel.envelopeVolume, 64);
    EXPECT_EQ(channel.volEnvTick, 0);
    EXPECT_EQ(channel.volEnvPoint, 0);
}

TEST(Envelope, NonRisingPointsStillReachTheEnd) {
    Instrument instrument;
    // The point ticks go back from 5 to 3. The test only requires that processing still finishes
    // within 12 ticks and ends on the last value.
    SetVolumeEnvelope(instrument, {{0, 64}, {5, 32}, {3, 16}, {3, 0}});
    Channel channel = Triggered();
    const std::vector<int> values = VolumeTrace(channel, instrument, 12);
    EXPECT_EQ(channel.volEnvDone, 1);
    EXPECT_EQ(values.back(), 0);
}

TEST(Envelope, SetPositionBeforeTheFirstPointStaysInRange) {
    Instrument instrument;
    // The first point lies at tick 1000, so position 0 is before the envelope starts. Every value
    // must stay within 0..64, and once tick 1001 is passed the envelope ends at 64.
    SetVolumeEnvelope(instrument, {{1000, 0}, {1001, 64}});
    Channel channel = Triggered();
    player::SetEnvelopePosition(channel, instrument, 0);
    const std::vector<int> values = VolumeTrace(channel, instrument, 1100);
    for (const int value : values) {
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 64);
    }
    EXPECT_EQ(values.back(), 64);
    EXPECT_EQ(channel.volEnvDone, 1);
}

// periodOffset added by AutoVibrato on each of `ticks` ticks.
std::vector<int> VibratoTrace(const Instrument& instrument, int ticks) {
    Channel channel = Triggered();
    std::vector<int> offsets;
    for (int i = 0; i < ticks; ++i) {
        // periodOffset and flags are reset before each call, so each entry is this call's
        // contribution alone.
        channel.periodOffset = 0;
        channel.flags = 0;
        player::AutoVibrato(channel, instrument);
        EXPECT_EQ(channel.flags, player::UpdatePitch);
        offsets.push_back(channel.periodOffset);
    }
    return offsets;
}

TEST(AutoVibrato, WaveformsAtTheQuarterPositions) {
    struct Case {
        std::uint8_t type;
        std::vector<int> offsets;  // positions 0, 64, 128, 192 at depth 16
    };
    // A rate of 64 moves the position a quarter turn a tick, so five calls visit 0, 64, 128, 192
    // and wrap to 0. Type 0 peaks at 15 but falls to -16. Type 1 gives +16 for the first half and
    // -16 for the second. Types 2 and 3 differ at 64 and 192. Types 4 and 255 give no offset.
    const Case cases[] = {
        {0, {0, 15, 0, -16}}, {1, {16, 16, -16, -16}}, {2, {0, -8, 16, 8}},
        {3, {0, 8, 16, -8}},  {4, {0, 0, 0, 0}},       {255, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.type});
        Instrument instrument;
        instrument.autoVibratoType = c.type;
        instrument.autoVibratoDepth = 16;
        instrument.autoVibratoRate = 64;
        EXPECT_EQ(VibratoTrace(instrument, 5), (std::vector<int>{c.offsets[0], c.offsets[1], c.offsets[2],
                                                                 c.offsets[3], c.offsets[0]}));
    }
}

TEST(AutoVibrato, SweepGrowsFromSilenceToFullDepth) {
    Instrument instrument;
    instrument.autoVibratoType = 1;
    instrument.autoVibratoDepth = 16;
    // Type 1 gives full depth at position 0, so the trace shows the sweep scale directly: 16 / 4 =
    // 4 more on each call until full depth on the fifth call.
    instrument.autoVibratoSweepTicks = 4;
    EXPECT_EQ(VibratoTrace(instrument, 7), (std::vector<int>{0, 4, 8, 12, 16, 16, 16}));
}

TEST(AutoVibrato, InstrumentWithoutVibratoStillRequestsThePitch) {
    // Even with no vibrato, each call still sets UpdatePitch, as VibratoTrace checks.
    EXPECT_EQ(VibratoTrace(player::emptyInstrument, 3), (std::vector<int>{0, 0, 0}));
}

}  // namespace
