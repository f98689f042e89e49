// player/Effects.h: the volume-column and effect-column commands, on the row tick and on the
// other ticks of a row.
#pragma once
#include <cstdint>

#include "mixer/Sample.h"
#include "player/Channel.h"
#include "player/Module.h"
#include "player/Replay.h"

namespace player {

// Effect-column numbers (0..9, then A = 10 .. Z = 35). The design's rules leave E out; under them
// numbers not listed and E do nothing.
enum class Effect : std::uint8_t {
    Arpeggio = 0,
    PortamentoUp = 1,
    PortamentoDown = 2,
    TonePortamento = 3,
    Vibrato = 4,
    TonePortamentoVolumeSlide = 5,
    VibratoVolumeSlide = 6,
    Tremolo = 7,
    SetPanning = 8,
    SampleOffset = 9,
    VolumeSlide = 10,       // A
    PositionJump = 11,      // B
    SetVolume = 12,         // C
    PatternBreak = 13,      // D
    Extended = 14,          // E, with the sub-command in the parameter's high nibble
    SetSpeed = 15,          // F
    SetGlobalVolume = 16,   // G
    GlobalVolumeSlide = 17, // H
    KeyOff = 20,            // K
    SetEnvelopePosition = 21,  // L
    PanningSlide = 25,      // P
    MultiRetrig = 27,       // R
    Tremor = 29,            // T
    ExtraFinePortamento = 33,  // X
};

// Row tick of a non-zero volume-column byte `v`.
void VolumeColumn(Channel& channel, std::uint8_t v) noexcept;
// Other ticks of the volume-column byte `v` (0 does nothing).
void VolumeColumnTick(Channel& channel, std::uint8_t v) noexcept;

// Row tick of the cell's effect, after the volume column and the envelopes.
void RowEffect(Module& module, Channel& channel, const PatternCell& cell, const ChannelSound& sound) noexcept;
// Other ticks of the cell's effect; `sample` gives arpeggio its finetune.
void TickEffect(Module& module, Channel& channel, const PatternCell& cell, const Sample& sample) noexcept;

// Sine vibrato from vibratoPosition and vibratoDepth into periodOffset; the position stays.
void Vibrato(Channel& channel) noexcept;
// vibratoPosition += vibratoSpeed, wrapped into -32..31.
void AdvanceVibrato(Channel& channel) noexcept;
// Sine tremolo into tremoloOffset, kept so that volume + offset stays in 0..64; then advances.
void Tremolo(Channel& channel) noexcept;
// Silences the tick (tremoloOffset = -volume) in the off part of the tremor cycle.
void Tremor(Channel& channel) noexcept;
// Slides period toward portaTarget by 4 x portaSpeed, stopping on it.
void TonePortamento(Channel& channel) noexcept;

}  // namespace player
