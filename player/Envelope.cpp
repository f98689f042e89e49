/*
 * Runs per-channel volume and panning envelopes one tick at a time, fades released notes, moves
 * the volume envelope for effect L and adds instrument vibrato to the pitch. EnvelopeState binds
 * references to one envelope's fields inside a Channel. EnvelopeShape views one envelope of an
 * instrument: the points in use plus its sustain and loop settings. A single EnvelopeStep
 * therefore serves both envelopes, writing straight into the channel. Values run in 16.16 fixed
 * point and the output is the integer part, 0..64. ProcessEnvelopes is the per-tick entry.
 * SetEnvelopePosition writes the same volEnv fields that EnvelopeStep later reads.
 */
#include "player/Envelope.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace player {
namespace {

constexpr std::int32_t envelopeOne = 65536;  // 1.0 in 16.16
constexpr int envelopeMaximum = 64;
// One cycle of instrument vibrato spans 256 positions; this single-precision constant is
// just below 2 pi / 256, and the results depend on its exact bits.
constexpr float autoVibratoRadiansPerPosition = 0.024543688f;

const EnvelopePoint& PointAt(std::span<const EnvelopePoint> points, int index) noexcept {
    return points[static_cast<std::size_t>(index)];
}

// A point's value, kept within 0..64 so that 16.16 arithmetic cannot overflow.
std::int32_t PointValue(const EnvelopePoint& point) noexcept {
    return std::min<std::int32_t>(point.y, envelopeMaximum);
}

// (b - a) in 16.16 divided by the segment's width, giving the change per tick. From (0,64) to
// (16,0) this is -262144, or -4.0 per tick. A zero-width segment is flat.
std::int32_t SegmentSlope(const EnvelopePoint& a, const EnvelopePoint& b) noexcept {
    const std::int32_t width = static_cast<std::int32_t>(b.x) - static_cast<std::int32_t>(a.x);
    if (width == 0) {
        return 0;
    }
    return (PointValue(b) * envelopeOne - PointValue(a) * envelopeOne) / width;
}

std::span<const EnvelopePoint> PointsInUse(const std::array<EnvelopePoint, maxEnvelopePoints>& points,
                                           std::uint8_t count) noexcept {
    // A count above the array's size is cut to the array, and a count of 0 gives an empty
    // envelope.
    return std::span<const EnvelopePoint>(points).first(std::min<std::size_t>(count, points.size()));
}

int AutoVibratoSine(std::int32_t position) noexcept {
    // Truncated toward zero, so the values lie within -64..64.
    return static_cast<int>(
        std::sin(static_cast<double>(position) * static_cast<double>(autoVibratoRadiansPerPosition)) * 64.0);
}

// One cycle, positions 0..255, worked out once with the same expression: read on every tick.
const std::array<std::int8_t, 256> autoVibratoSines = [] {
    std::array<std::int8_t, 256> table{};
    for (int position = 0; position < 256; ++position) {
        table[static_cast<std::size_t>(position)] = static_cast<std::int8_t>(AutoVibratoSine(position));
    }
    return table;
}();

int AutoVibratoWave(std::uint8_t type, std::int32_t position) noexcept {
    switch (type) {
    case 0:
        // Type 0 is the sine, read from the table for 0..255 and computed directly for any other
        // position.
        return position >= 0 && position < 256 ? autoVibratoSines[static_cast<std::size_t>(position)]
                                                : AutoVibratoSine(position);
    case 1:
        // Type 1 is a square: +64 for the first half of the cycle, -64 for the second.
        return position < 128 ? 64 : -64;
    case 2:
        // Type 2 ramps down: 0 at position 0, -64 at 127, then a jump to 64 at 128 before falling
        // back towards 0.
        return (128 - ((position + 128) % 256)) >> 1;
    case 3:
        // Type 3 mirrors type 2: 0 at position 0, 63 at 127, 64 at 128, then -64 at 129 before
        // climbing back.
        return (128 - ((384 - position) % 256)) >> 1;
    default:
        return 0;  // the format defines no further waveforms
    }
}

}  // namespace

EnvelopeState VolumeEnvelopeState(Channel& channel) noexcept {
    // The fields are held by reference, so every write through the state lands in the channel.
    return EnvelopeState{channel.volEnvTick,     channel.volEnvPoint, channel.volEnvValue,
                         channel.envelopeVolume, channel.volEnvSlope, channel.volEnvDone};
}

EnvelopeState PanningEnvelopeState(Channel& channel) noexcept {
    return EnvelopeState{channel.panEnvTick,      channel.panEnvPoint, channel.panEnvValue,
                         channel.envelopePanning, channel.panEnvSlope, channel.panEnvDone};
}

EnvelopeShape VolumeEnvelopeShape(const Instrument& instrument) noexcept {
    // The span points into the instrument, so the shape is valid only while the instrument is.
    return EnvelopeShape{PointsInUse(instrument.volumeEnvelope, instrument.volumePointCount), instrument.volumeType,
                         instrument.volumeSustain, instrument.volumeLoopStart, instrument.volumeLoopEnd};
}

EnvelopeShape PanningEnvelopeShape(const Instrument& instrument) noexcept {
    return EnvelopeShape{PointsInUse(instrument.panningEnvelope, instrument.panningPointCount),
                         instrument.panningType, instrument.panningSustain, instrument.panningLoopStart,
                         instrument.panningLoopEnd};
}

void EnvelopeStep(Channel& channel, const EnvelopeState& state, const EnvelopeShape& shape,
                  std::uint8_t updateFlag) noexcept {
    // An envelope with no points uses only the last branch: its output repeats its stored value
    // while the tick counts on.
    const int count = static_cast<int>(shape.points.size());
    // Requested on every call, even when the value does not move.
    channel.flags |= updateFlag;
    if (state.point >= 0 && state.point < count) {
        // ">=" rather than "==": an envelope whose x values do not rise still moves on.
        if (state.tick >= PointAt(shape.points, state.point).x) {
            // Reaching the loop-end point jumps back to the loop start, and the step then carries
            // on as if the loop start had been reached.
            if ((shape.type & envelopeLoop) != 0 && state.point == shape.loopEnd && shape.loopStart < count) {
                state.point = shape.loopStart;
                state.tick = PointAt(shape.points, state.point).x;
            }
            const EnvelopePoint& a = PointAt(shape.points, state.point);
            // The last point freezes the value and sets done, after which ProcessEnvelopes stops
            // calling.
            if (state.point == count - 1) {
                state.output = PointValue(a);
                state.done = 1;
                return;
            }
            // Held until the key is released; the envelope tick does not advance meanwhile.
            if ((shape.type & envelopeSustain) != 0 && state.point == shape.sustain && channel.keyOff == 0) {
                state.output = PointValue(a);
                return;
            }
            state.slope = SegmentSlope(a, PointAt(shape.points, state.point + 1));
            state.value = PointValue(a) * envelopeOne;
            // From (0,64),(16,0): tick 0 reaches point 0 and sets slope -4.0, value 64.0 and point
            // 1. Ticks 1..15 fall by 4 to 4, and tick 16 reaches the last point and outputs 0.
            ++state.point;
        } else {
            // Between two points the value stays within 0..64; the bound matters only after L
            // moved the envelope before its first point.
            state.value = std::clamp(state.value + state.slope, 0, envelopeMaximum * envelopeOne);
        }
    }
    // After a point is reached, value holds that point's level, so the output equals it.
    state.output = state.value >> 16;  // rounds toward minus infinity
    ++state.tick;
}

void ProcessEnvelopes(Channel& channel, const Instrument& instrument, bool rowTick) noexcept {
    if ((instrument.volumeType & envelopeOn) != 0) {
        // A finished envelope is skipped, so its output keeps the last point's value.
        if (channel.volEnvDone == 0) {
            EnvelopeStep(channel, VolumeEnvelopeState(channel), VolumeEnvelopeShape(instrument), UpdateVolume);
        }
    } else if (rowTick && channel.keyOff != 0) {
        // Without a volume envelope the key-off cut happens only on a row tick.
        channel.envelopeVolume = 0;
    }
    if ((instrument.panningType & envelopeOn) != 0 && channel.panEnvDone == 0) {
        EnvelopeStep(channel, PanningEnvelopeState(channel), PanningEnvelopeShape(instrument), UpdatePanning);
    }
    if (channel.keyOff != 0) {
        // Each tick after key-off takes the instrument's fadeout away, not below 0. A fadeout of
        // 1024 removes 1024 per tick.
        channel.fadeoutVolume = std::max(channel.fadeoutVolume - static_cast<std::int32_t>(instrument.fadeout), 0);
        channel.flags |= UpdateVolume;
    }
}

// Does nothing when the volume envelope is off or has no points.
void SetEnvelopePosition(Channel& channel, const Instrument& instrument, int position) noexcept {
    const EnvelopeShape shape = VolumeEnvelopeShape(instrument);
    const int count = static_cast<int>(shape.points.size());
    if ((shape.type & envelopeOn) == 0 || count == 0) {
        return;
    }
    int j = 0;
    // Finds the first segment whose end x is at or past the position. A position beyond every
    // point runs j to the last point.
    while (j + 1 < count && position > PointAt(shape.points, j + 1).x) {
        ++j;
    }
    // Written before the check so that a finished envelope also points at its last point.
    channel.volEnvPoint = j;
    if (j >= count - 1) {
        channel.envelopeVolume = PointValue(PointAt(shape.points, count - 1));
        channel.volEnvDone = 1;
        return;
    }
    const EnvelopePoint& a = PointAt(shape.points, j);
    const EnvelopePoint& b = PointAt(shape.points, j + 1);
    channel.volEnvDone = 0;
    channel.volEnvTick = position;
    channel.volEnvSlope = SegmentSlope(a, b);
    // Clamped for a position before the first point, where the line would leave 0..64.
    const std::int64_t value = static_cast<std::int64_t>(position - a.x) * channel.volEnvSlope +
                               static_cast<std::int64_t>(PointValue(a)) * envelopeOne;
    channel.volEnvValue = static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 0, envelopeMaximum * envelopeOne));
    channel.envelopeVolume = channel.volEnvValue >> 16;
    // Points at the segment's end, so EnvelopeStep keeps sliding until tick reaches that point's
    // x.
    channel.volEnvPoint = j + 1;
}

void AutoVibrato(Channel& channel, const Instrument& instrument) noexcept {
    // Wave x depth: a wave of 64 with depth 8 gives 512.
    int v = AutoVibratoWave(instrument.autoVibratoType, channel.autoVibratoPosition) * instrument.autoVibratoDepth;
    if (instrument.autoVibratoSweepTicks != 0) {
        // Grows linearly from nothing on the trigger's tick to full depth after the sweep.
        v = (channel.autoVibratoSweep * v) / instrument.autoVibratoSweepTicks;
    }
    // Added, not set, so whatever an effect already put in periodOffset this tick is kept. The
    // shift rounds negative values toward minus infinity.
    channel.periodOffset += v >> 6;
    // The sweep counter stops at the sweep length, keeping full depth from then on.
    channel.autoVibratoSweep = std::min<std::int32_t>(channel.autoVibratoSweep + 1, instrument.autoVibratoSweepTicks);
    channel.autoVibratoPosition += instrument.autoVibratoRate;
    // One subtraction wraps the position into 0..255 for rates below 256.
    if (channel.autoVibratoPosition > 255) {
        channel.autoVibratoPosition -= 256;
    }
    channel.flags |= UpdatePitch;
}

}  // namespace player
