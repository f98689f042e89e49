// player/Channel.h: the replay state of one pattern channel and the requests it makes of its voice.
#pragma once
#include <cstdint>

#include "mixer/Voice.h"
#include "player/Module.h"

namespace player {

// Requests to UpdateVoice for the current tick; Channel::flags holds an OR of them.
constexpr std::uint8_t UpdatePitch = 1;
constexpr std::uint8_t UpdateVolume = 2;
constexpr std::uint8_t UpdatePanning = 4;
constexpr std::uint8_t Trigger = 8;
constexpr std::uint8_t StopVoice = 32;

// One pattern channel. Channel k always drives voice k. Field order is fixed; keep it.
// Periods: linear mode 64 units per semitone (note index 48 = 4608); Amiga mode from AmigaPeriod.
struct Channel {
    std::uint8_t note = 0;   // note index 0..95 of the last note (pattern note - 1)
    std::uint8_t flags = 0;  // UpdatePitch | UpdateVolume | UpdatePanning | Trigger | StopVoice
    mixer::Voice* voice = nullptr;
    std::int32_t voiceIndex = 0;
    std::int32_t period = 0;         // within -2^30..2^30
    std::int32_t volume = 0;         // 0..64
    std::int32_t panning = 0;        // 0..255, 128 = centre; volume-column slides may leave the range
    std::int32_t tremoloOffset = 0;  // volume offset of tremolo or tremor for this tick
    std::int32_t periodOffset = 0;   // arpeggio, vibrato and instrument vibrato, this tick only

    // Volume envelope: tick in envelope time, point headed for, value and slope in 16.16.
    std::int32_t volEnvTick = 0;
    std::int32_t volEnvPoint = 0;
    std::int32_t volEnvValue = 0;
    std::int32_t envelopeVolume = 0;  // 0..64
    std::int32_t volEnvSlope = 0;
    std::uint8_t volEnvDone = 0;  // reached its last point
    std::int32_t panEnvTick = 0;
    std::int32_t panEnvPoint = 0;
    std::int32_t panEnvValue = 0;
    std::int32_t envelopePanning = 0;  // 0..64, 32 = centre
    std::int32_t panEnvSlope = 0;
    std::uint8_t panEnvDone = 0;

    std::int32_t fadeoutVolume = 0;  // 0..65536, 65536 = full
    std::int32_t autoVibratoPosition = 0;  // 0..255, one cycle
    std::int32_t autoVibratoSweep = 0;     // ticks since the trigger, capped at the sweep length
    std::uint8_t keyOff = 0;
    std::uint8_t instrument = 0;    // 0-based
    std::uint8_t realNote = 0;      // note index plus the sample's relative note, 0 when that is negative
    std::int32_t notePeriod = 0;    // period of the most recent note; tone portamento target
    std::uint8_t lastEffect = 0;    // effect number of the previous row
    std::int32_t offsetMemory = 0;  // sample offset parameter, in units of 256 frames

    // Effect parameter memories: a zero parameter reuses them.
    std::uint8_t portaDownSpeed = 0;
    std::uint8_t portaUpSpeed = 0;
    std::uint8_t fineDownSpeed = 0;
    std::uint8_t fineUpSpeed = 0;
    std::uint8_t volumeSlideMemory = 0;
    std::uint8_t panningSlideMemory = 0;
    std::uint8_t retrigVolumeMode = 0;
    std::uint8_t retrigInterval = 0;
    std::int32_t portaTarget = 0;
    std::uint8_t portaSpeed = 0;
    std::int8_t vibratoPosition = 0;  // -32..31, 64 units per cycle
    std::uint8_t vibratoSpeed = 0;
    std::uint8_t vibratoDepth = 0;
    std::int8_t tremoloPosition = 0;  // -32..31
    std::uint8_t tremoloSpeed = 0;
    std::uint8_t tremoloDepth = 0;
    std::uint8_t tremorCounter = 0;
    std::uint8_t tremorOn = 0;   // ticks audible per cycle
    std::uint8_t tremorOff = 0;  // ticks silent per cycle
};

}  // namespace player
