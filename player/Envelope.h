// player/Envelope.h: volume and panning envelopes, key-off fade-out and instrument vibrato, per tick.
#pragma once
#include <cstdint>
#include <span>

#include "player/Channel.h"
#include "player/Module.h"

namespace player {

// One envelope's state in a Channel (the volEnv* or panEnv* fields).
struct EnvelopeState {
    std::int32_t& tick;    // ticks since the trigger, in envelope time
    std::int32_t& point;   // index of the point the envelope heads for
    std::int32_t& value;   // 16.16
    std::int32_t& output;  // 0..64
    std::int32_t& slope;   // change of `value` per tick, 16.16
    std::uint8_t& done;    // the last point has been reached
};

// One envelope of an instrument.
struct EnvelopeShape {
    std::span<const EnvelopePoint> points;  // the points in use
    std::uint8_t type = 0;                  // envelopeOn | envelopeSustain | envelopeLoop
    std::uint8_t sustain = 0;
    std::uint8_t loopStart = 0;
    std::uint8_t loopEnd = 0;
};

[[nodiscard]] EnvelopeState VolumeEnvelopeState(Channel& channel) noexcept;
[[nodiscard]] EnvelopeState PanningEnvelopeState(Channel& channel) noexcept;
[[nodiscard]] EnvelopeShape VolumeEnvelopeShape(const Instrument& instrument) noexcept;
[[nodiscard]] EnvelopeShape PanningEnvelopeShape(const Instrument& instrument) noexcept;

// Advances one envelope by one tick; adds `updateFlag` to the channel's flags.
void EnvelopeStep(Channel& channel, const EnvelopeState& state, const EnvelopeShape& shape,
                  std::uint8_t updateFlag) noexcept;

// Both envelopes and the fade-out for this tick. `rowTick`: on tick 0 a key-off silences an
// instrument without a volume envelope.
void ProcessEnvelopes(Channel& channel, const Instrument& instrument, bool rowTick) noexcept;

// Effect L: moves the volume envelope (when it is on) to envelope tick `position`.
void SetEnvelopePosition(Channel& channel, const Instrument& instrument, int position) noexcept;

// Instrument vibrato: adds its offset to periodOffset and requests UpdatePitch, every tick.
void AutoVibrato(Channel& channel, const Instrument& instrument) noexcept;

}  // namespace player
