// player/Ft2Rules.h: the FastTracker 2 rules of the replay: how each channel reads its cell on the
// first tick of a row, runs its effects on the other ticks, and turns volume, envelopes, fade-out,
// panning and instrument vibrato into what its voice plays; and where the song goes after a row.
#pragma once
#include <cstdint>

#include "mixer/Sample.h"
#include "mixer/Voice.h"
#include "player/Module.h"

namespace player {

// One pattern channel under FastTracker 2's rules. Periods are FastTracker 2's: linear periods
// fall by 64 a semitone (note index 48 with finetune 0 = 4608), Amiga periods come from its table.
struct Ft2Channel {
    // The cell of the current row; tick effects read it from here, never from the pattern again.
    std::uint8_t volumeColumn = 0;
    std::uint8_t effect = 0;
    std::uint8_t param = 0;
    std::uint8_t cellNote = 0;        // as the cell gave it: 0 none, 1..96, 97 key-off
    std::uint8_t cellInstrument = 0;  // 0 none

    std::uint8_t instrumentNumber = 0;  // 1..128 as last named in a cell; 0 before any
    std::uint8_t noteNumber = 0;        // 1..96 of the last note started; 0 before any
    const Instrument* instrument = nullptr;  // the instrument of the last note started
    const Sample* sample = nullptr;          // the sample of the last note started
    std::int32_t relativeNote = 0;
    std::int32_t finetune = 0;  // -128..127

    std::int32_t oldVolume = 0;   // the sample's own volume and panning, recalled by an instrument number
    std::int32_t oldPanning = 128;
    std::int32_t realVolume = 0;  // 0..64, the volume commands act on
    std::int32_t outVolume = 0;   // 0..64, after tremolo, tremor and note cut
    std::int32_t outPanning = 128;  // 0..255
    std::int32_t finalPanning = 128;  // after the panning envelope, as last asked for; the voice's panning

    std::int32_t realPeriod = 0;  // the note's period after slides
    std::int32_t outPeriod = 0;   // after arpeggio, vibrato and glissando
    std::int32_t wantPeriod = 0;  // tone portamento target
    std::uint8_t portaDirection = 0;  // 0 none, 1 towards a larger period, 2 towards a smaller one
    std::int32_t portaSpeed = 0;      // in period units per tick

    // Parameter memories, each of its own command.
    std::uint8_t portaUpSpeed = 0;
    std::uint8_t portaDownSpeed = 0;
    std::uint8_t finePortaUpSpeed = 0;
    std::uint8_t finePortaDownSpeed = 0;
    std::uint8_t extraFineUpSpeed = 0;
    std::uint8_t extraFineDownSpeed = 0;
    std::uint8_t volumeSlideSpeed = 0;
    std::uint8_t fineVolumeUpSpeed = 0;
    std::uint8_t fineVolumeDownSpeed = 0;
    std::uint8_t panningSlideSpeed = 0;
    std::uint8_t sampleOffset = 0;  // in units of 256 frames

    std::uint8_t glissando = 0;
    std::uint8_t waveControl = 0;  // vibrato waveform in bits 0-3, tremolo in bits 4-7
    std::uint8_t vibratoPosition = 0;  // 256 to a cycle
    std::uint8_t vibratoSpeed = 0;
    std::uint8_t vibratoDepth = 0;
    std::uint8_t tremoloPosition = 0;
    std::uint8_t tremoloSpeed = 0;
    std::uint8_t tremoloDepth = 0;
    std::uint8_t retrigCounter = 0;
    std::uint8_t retrigSpeed = 0;
    std::uint8_t retrigVolume = 0;
    std::uint8_t tremorPosition = 0;  // bit 7: in the audible phase; bits 0-6: ticks left of it
    std::uint8_t tremorParam = 0;
    std::int32_t loopRow = 0;  // E60 row of this channel's pattern loop
    std::uint8_t loopCounter = 0;

    bool keyOff = false;
    std::int32_t fadeoutVolume = 65536;  // 0..65536
    std::int32_t fadeoutSpeed = 0;

    std::uint16_t volumeEnvelopeTick = 0;
    std::int32_t volumeEnvelopePoint = 0;
    std::int32_t volumeEnvelopeAmp = 0;  // 0..64 x 256
    std::int32_t volumeEnvelopeDelta = 0;
    std::uint16_t panningEnvelopeTick = 0;
    std::int32_t panningEnvelopePoint = 0;
    std::int32_t panningEnvelopeAmp = 32 * 256;
    std::int32_t panningEnvelopeDelta = 0;

    std::uint8_t autoVibratoPosition = 0;
    std::int32_t autoVibratoAmp = 0;    // depth x 256
    std::int32_t autoVibratoSweep = 0;  // added to the amplitude each tick until the depth is reached

    bool volumeAsked = false;         // a global volume change asks for the volume again
    std::uint32_t startPosition = 0;  // frame the next trigger starts at
    bool trigger = false;             // start the sample on this tick
};

// Song position state of the rules: pattern breaks, jumps, loops and delays.
struct Ft2Song {
    std::int32_t breakRow = 0;      // row the next pattern (or a pattern loop) starts at
    bool loopJump = false;          // a pattern loop goes back at the end of this row
    bool positionJump = false;      // a break or jump ends the pattern at the end of this row
    std::int32_t jumpOrder = -1;    // order position named by B in this row; -1 none
    std::int32_t rowDelay = 0;      // EEx of this row: its extra repetitions
    std::int32_t repeatsLeft = 0;   // repetitions of the current row still to play
    bool repeating = false;         // the current row is a repetition: no cell is read
    std::uint8_t globalVolumeSlideSpeed = 0;
};

// Playback start: every channel to its initial state, bound to its voice.
void StartFt2(Ft2Song& song, Ft2Channel* channels, int channelCount) noexcept;

// Forgets what the rows under way asked for (breaks, jumps, row delays, pattern loops) before
// the song continues at another position (a seek).
void Ft2ForgetRowState(Ft2Song& song, Ft2Channel* channels, int channelCount) noexcept;

// One tick of the whole song under these rules: reads the row on its first tick (or runs the
// effects when the row is repeated by a pattern delay), runs the effects on the others, and
// writes every voice; at the end of a row's last tick, sets nextOrder and nextRow.
void Ft2Tick(Module& module, Ft2Song& song, Ft2Channel* channels, mixer::Voice* voices, int channelCount) noexcept;

// Before a row tick: whether it reads a fresh row (not a repetition by a pattern delay), and a
// key of the song's state there: the order position and row it plays and the pattern loops under
// way. The same key twice means the song has come round: everything after it repeats.
[[nodiscard]] bool Ft2ReadsRow(const Module& module, const Ft2Song& song) noexcept;
[[nodiscard]] std::uint64_t Ft2RowKey(const Module& module, const Ft2Channel* channels, int channelCount) noexcept;

// FastTracker 2's period of table index `index` (16 to a semitone; note index n with finetune f
// is n x 16 + f / 8 + 16), for index 0..1935.
[[nodiscard]] std::int32_t Ft2Period(bool linear, int index) noexcept;

// Playback rate in Hz of an FastTracker 2 period, limited to 255 x mixRate; 0 for a period <= 0.
[[nodiscard]] std::int32_t Ft2Frequency(bool linear, std::int32_t period, std::int32_t mixRate) noexcept;

// Left and right fine levels (0..65535, see mixer::Voice) of a voice at `gain` (0..1) and
// `panning` (0..255) under the square-root pan law: gain x sqrt((256 - panning) / 256) on the
// left, gain x sqrt(panning / 256) on the right.
struct StereoLevels {
    std::uint16_t left = 0;
    std::uint16_t right = 0;
};
[[nodiscard]] StereoLevels SquareRootPan(double gain, int panning) noexcept;

}  // namespace player
