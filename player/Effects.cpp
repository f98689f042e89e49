/*
 * Carries out one channel's volume-column and effect-column commands. VolumeColumn and RowEffect
 * run on a row's first tick, and VolumeColumnTick and TickEffect run on the other ticks. Most
 * commands change Channel fields such as volume, panning, period, periodOffset, tremoloOffset and
 * the parameter memories, then set request bits (UpdateVolume, UpdatePanning, UpdatePitch,
 * Trigger, StopVoice) for later code to act on. Song-wide commands write Module fields instead:
 * nextRow, nextOrder, speed and global volume. A zero parameter usually reuses the last non-zero
 * one, stored on the row tick and read by the tick effects.
 */
#include "player/Effects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "player/Envelope.h"
#include "player/Pitch.h"

namespace player {
namespace {

// Ceiling for both channel volume and global volume; the slides and setters clamp to 0..64.
constexpr int maximumVolume = 64;
constexpr int maximumPanning = 255;
constexpr int panningSlideBound = 65536;
// Portamento up never takes the period below this.
constexpr std::int32_t lowestPortamentoPeriod = 56;
// Vibrato and tremolo: 64 positions per cycle. Just below pi / 64; results depend on it.
constexpr double sineRadiansPerHalfPosition = 0.049087375;

// Parameter nibbles: for 0xA3, High gives 10 and Low gives 3.
int High(std::uint8_t p) noexcept {
    return p >> 4;
}

int Low(std::uint8_t p) noexcept {
    return p & 0x0F;
}

// Selects linear or Amiga period arithmetic for arpeggio.
bool IsLinear(const Module& module) noexcept {
    return (module.moduleFlags & linearFrequencyFlag) != 0;
}

// The complement promotes to int, so the result is cast back to the 8-bit flag type.
void DropFlags(Channel& channel, std::uint8_t flags) noexcept {
    channel.flags = static_cast<std::uint8_t>(channel.flags & ~flags);
}

// Clamps to 0..64 and requests a volume update even when the clamp leaves the volume unchanged.
// For example, 60 + 8 gives 64.
void AddVolume(Channel& channel, int amount) noexcept {
    channel.volume = std::clamp(channel.volume + amount, 0, maximumVolume);
    channel.flags |= UpdateVolume;
}

void AddPanning(Channel& channel, int amount) noexcept {
    // May leave 0..255; UpdateVoice clamps the final panning, which is already 0 or 255 for
    // any value outside -256..512, so the bound only keeps endless slides from overflowing.
    channel.panning = std::clamp(channel.panning + amount, -panningSlideBound, panningSlideBound);
    channel.flags |= UpdatePanning;
}

// 2 x position x constant is close to position x 2 pi / 64, so positions 16 and -16 sit at the
// peaks. At 16 the product falls just short of 256 and truncates to 255. fabs drops the sign;
// callers take the sign from the position.
int ComputeSineMagnitude(int position) noexcept {
    return static_cast<int>(std::fabs(std::sin(2.0 * position * sineRadiansPerHalfPosition) * 256.0));
}

// Every position an int8 can hold, worked out once with the same expression: vibrato and tremolo
// read it on every tick.
const std::array<std::uint16_t, 256> sineMagnitudes = [] {
    std::array<std::uint16_t, 256> table{};
    for (int position = -128; position < 128; ++position) {
        // The table is indexed by position + 128, so the int8 range -128..127 maps onto 0..255.
        table[static_cast<std::size_t>(position + 128)] = static_cast<std::uint16_t>(ComputeSineMagnitude(position));
    }
    return table;
}();

// Any int8 is a valid index, so no range check is needed here.
int SineMagnitude(std::int8_t position) noexcept {
    return sineMagnitudes[static_cast<std::size_t>(position + 128)];
}

// Only positions above 31 are pulled back by one cycle of 64. For example, 28 + 8 = 36 becomes
// -28.
std::int8_t WrapPosition(int position) noexcept {
    return static_cast<std::int8_t>(position > 31 ? position - 64 : position);
}

// Ticks after 0 of A, 5 and 6: up by the high nibble, or else down by the low nibble.
void VolumeSlide(Channel& channel) noexcept {
    // The high nibble wins when both are set: 0x34 raises the volume by 3 and ignores the 4. A
    // zero memory only re-requests the volume.
    const std::uint8_t p = channel.volumeSlideMemory;
    if (High(p) != 0) {
        AddVolume(channel, High(p));
    } else if (Low(p) != 0) {
        AddVolume(channel, -Low(p));
    } else {
        channel.flags |= UpdateVolume;
    }
}

// Keeps global volume within 0..64 and sets no channel flag; the new level is used wherever global
// volume is next read.
void GlobalVolumeSlide(Module& module) noexcept {
    const std::uint8_t p = module.globalVolumeSlide;
    if (High(p) != 0) {
        module.globalVolume = std::min(module.globalVolume + High(p), maximumVolume);
    } else if (Low(p) != 0) {
        module.globalVolume = std::max(module.globalVolume - Low(p), 0);
    }
}

// Unlike AddPanning, this clamps straight to 0..255 and requests a panning update even when the
// memory is 0.
void PanningSlide(Channel& channel) noexcept {
    const std::uint8_t p = channel.panningSlideMemory;
    if (High(p) != 0) {
        channel.panning = std::min(channel.panning + High(p), maximumPanning);
    } else if (Low(p) != 0) {
        channel.panning = std::max(channel.panning - Low(p), 0);
    }
    channel.flags |= UpdatePanning;
}

// A zero parameter does nothing and requests nothing.
void Arpeggio(const Module& module, Channel& channel, std::uint8_t p, const Sample& sample) noexcept {
    if (p == 0) {
        return;
    }
    const int phase = module.tick % 3;
    // Ticks 0, 3, 6... play the base note, ticks 1, 4... the high nibble and ticks 2, 5... the low
    // nibble. With 0x37 on tick 4, phase 1 gives 3 semitones, which is an offset of 192 in linear
    // mode. On phase 0 periodOffset is not written here.
    const int semitones = phase == 1 ? High(p) : phase == 2 ? Low(p) : 0;
    if (semitones != 0) {
        // A positive offset raises the pitch in linear mode and lowers it in Amiga mode.
        channel.periodOffset = IsLinear(module) ? 64 * semitones
                                                : AmigaPeriod(channel.realNote + semitones, sample.finetune) -
                                                      AmigaPeriod(channel.realNote, sample.finetune);
    }
    // The pitch is re-requested on every phase, including the base-note phase.
    channel.flags |= UpdatePitch;
}

void MultiRetrig(const Module& module, Channel& channel) noexcept {
    // Fires only on ticks that are multiples of the interval; an interval of 0 never fires. With
    // interval 3 it fires on ticks 3, 6, 9...
    if (channel.retrigInterval == 0 || module.tick % channel.retrigInterval != 0) {
        return;
    }
    const int volume = channel.volume;
    const int mode = channel.retrigVolumeMode;
    // Indexed by the mode, a nibble 0..15. Modes 1..5 subtract, 9..13 add, and 6, 7, 14 and 15 are
    // replaced by the scalings below. Modes 0 and 8 leave the volume alone.
    constexpr int change[16] = {0, -1, -2, -4, -8, -16, 0, 0, 0, 1, 2, 4, 8, 16, 0, 0};
    if (mode != 0) {
        int changed = volume + change[mode];
        if (mode == 6) {
            // Integer arithmetic truncates: volume 40 gives 26 under mode 6, and 60 under mode 14.
            changed = volume * 2 / 3;
        } else if (mode == 7) {
            changed = volume >> 1;
        } else if (mode == 14) {
            changed = volume * 3 / 2;
        } else if (mode == 15) {
            changed = volume * 2;
        }
        // AddVolume clamps, so mode 15 on volume 40 gives 64, not 80.
        AddVolume(channel, changed - volume);
    }
    // Set even under mode 0: the note restarts whatever the volume mode.
    channel.flags |= Trigger;
}

// S00 reuses the last offset. The parameter counts in 256-sample steps, so 0x20 starts at 8192.
void SampleOffset(Channel& channel, std::uint8_t p, const Sample& sample) noexcept {
    if (p != 0) {
        channel.offsetMemory = p;
    }
    const std::uint32_t offset = static_cast<std::uint32_t>(channel.offsetMemory) * 256u;
    // Summed in 64 bits so that the sample's end cannot wrap before the comparison.
    const std::uint64_t end = static_cast<std::uint64_t>(sample.loopStart) + sample.loopLength;
    if (offset < end) {
        // Without a voice only the Trigger request remains, and the offset is not recorded
        // anywhere.
        if (channel.voice != nullptr) {
            channel.voice->startOffset = static_cast<std::int32_t>(offset);
        }
    } else {
        // Past the end there is nothing to play: the channel falls silent.
        DropFlags(channel, Trigger);
        channel.flags |= StopVoice;
    }
}

// nextRow goes to 0 and an order past the song's end falls back to 0. jumpSeen stops a later D on
// the same row from replacing the order. B05 then D10 in a later channel gives order 5, row 10.
// D10 in an earlier channel is undone, because B sets nextRow back to 0.
void PositionJump(Module& module, std::uint8_t p) noexcept {
    module.nextRow = 0;
    module.nextOrder = p < module.songLength ? p : 0;
    module.jumpSeen = true;
}

void PatternBreak(Module& module, std::uint8_t p) noexcept {
    // The parameter is read as two decimal digits: 0x32 is row 32, and 0x1A is 10 + 10 = 20.
    // Anything past 63, such as 0x70, starts the next pattern at row 0.
    const int row = 10 * High(p) + Low(p);
    module.nextRow = row > 63 ? 0 : row;
    if (!module.jumpSeen) {
        module.nextOrder = module.orderPosition + 1;
    }
    // Also catches an order carried over from B, and the last order wrapping round.
    if (module.nextOrder >= module.songLength) {
        module.nextOrder = 0;
    }
}

void SetSpeed(Module& module, std::uint8_t p) noexcept {
    // Values 0..31 set ticks per row; 32 and up set the tempo.
    if (p < 32) {
        module.speed = p;  // 0 makes every tick a row tick
    } else {
        SetTempo(module, p);
    }
}

// X1y raises the pitch by subtracting from the period, and X2y lowers it by adding. y = 0 reuses
// that direction's memory, and other high nibbles do nothing. The sum is formed in 64 bits before
// SaturatePeriod bounds it.
void ExtraFinePortamento(Channel& channel, std::uint8_t p) noexcept {
    // No update request of its own: the row tick always updates the pitch.
    if (High(p) == 1) {
        if (Low(p) != 0) {
            channel.fineUpSpeed = static_cast<std::uint8_t>(Low(p));
        }
        channel.period = SaturatePeriod(static_cast<std::int64_t>(channel.period) - channel.fineUpSpeed);
    } else if (High(p) == 2) {
        if (Low(p) != 0) {
            channel.fineDownSpeed = static_cast<std::uint8_t>(Low(p));
        }
        channel.period = SaturatePeriod(static_cast<std::int64_t>(channel.period) + channel.fineDownSpeed);
    }
}

// The target becomes the cell note's period. Unlike the volume column's F, this drops UpdatePitch
// as well as Trigger.
void StartTonePortamento(Channel& channel) noexcept {
    channel.portaTarget = channel.notePeriod;
    DropFlags(channel, Trigger | UpdatePitch);
}

}  // namespace

// 0x10..0x50 sets volume 0..64, so 0x50 gives 64. The other commands use the high nibble. 6/8
// slide down and 7/9 slide up once on this tick. A sets vibrato speed and B sets depth. C sets
// panning y x 16, up to 240. D/E slide panning, and F starts tone portamento.
void VolumeColumn(Channel& channel, std::uint8_t v) noexcept {
    const int y = Low(v);
    if (v >= 0x10 && v <= 0x50) {
        channel.volume = v - 0x10;
        channel.flags |= UpdateVolume;
        return;
    }
    // Bytes 0x01..0x0F and 0x51..0x5F fall through to default and do nothing.
    switch (High(v)) {
    case 0x6:
    case 0x8:
        AddVolume(channel, -y);
        break;
    case 0x7:
    case 0x9:
        AddVolume(channel, y);
        break;
    case 0xA:
        // Only stored: the vibrato itself runs when B or effect 4/6 calls Vibrato.
        channel.vibratoSpeed = static_cast<std::uint8_t>(y);
        break;
    case 0xB:
        channel.vibratoDepth = static_cast<std::uint8_t>(y);
        break;
    case 0xC:
        channel.panning = y * 16;
        channel.flags |= UpdatePanning;
        break;
    case 0xD:
        AddPanning(channel, -y);
        break;
    case 0xE:
        AddPanning(channel, y);
        break;
    case 0xF:
        // Steps 3 and 7 of the row already set the new note's period, so the pitch changes at once.
        if (y != 0) {
            // Shares the memory of effect 3. y = 4 gives 64, which TonePortamento turns into a
            // step of 256 per tick. y = 0 keeps the previous speed.
            channel.portaSpeed = static_cast<std::uint8_t>(y * 16);
        }
        channel.portaTarget = channel.notePeriod;
        DropFlags(channel, Trigger);
        break;
    default:
        break;
    }
}

// Only the slides (6, 7, D, E), vibrato (B) and tone portamento (F) repeat on the other ticks. The
// fine slides 8/9, speed A and panning C act on the row tick alone.
void VolumeColumnTick(Channel& channel, std::uint8_t v) noexcept {
    const int y = Low(v);
    switch (High(v)) {
    case 0x6:
        AddVolume(channel, -y);
        break;
    case 0x7:
        AddVolume(channel, y);
        break;
    case 0xB:
        // Even a zero nibble is stored as the depth, unlike effect 4's memory.
        channel.vibratoDepth = static_cast<std::uint8_t>(y);
        // The offset comes from the current position, and the advance prepares the next tick.
        Vibrato(channel);
        AdvanceVibrato(channel);
        break;
    case 0xD:
        AddPanning(channel, -y);
        break;
    case 0xE:
        AddPanning(channel, y);
        break;
    case 0xF:
        TonePortamento(channel);
        break;
    default:
        break;
    }
}

// The row-tick half of each effect. Most store their parameters, keeping the old value on zero,
// and leave the movement to TickEffect. Arpeggio, E, K and any other unlisted number do nothing
// here.
void RowEffect(Module& module, Channel& channel, const PatternCell& cell, const ChannelSound& sound) noexcept {
    const std::uint8_t p = cell.param;
    switch (static_cast<Effect>(cell.effect)) {
    case Effect::PortamentoUp:
        channel.portaUpSpeed = p != 0 ? p : channel.portaUpSpeed;
        break;
    case Effect::PortamentoDown:
        channel.portaDownSpeed = p != 0 ? p : channel.portaDownSpeed;
        break;
    case Effect::TonePortamento:
        channel.portaSpeed = p != 0 ? p : channel.portaSpeed;
        // Tone portamento also reads the note period set earlier in the row, so it must follow the
        // note's own steps.
        StartTonePortamento(channel);
        break;
    case Effect::Vibrato:
        channel.vibratoSpeed = High(p) != 0 ? static_cast<std::uint8_t>(High(p)) : channel.vibratoSpeed;
        channel.vibratoDepth = Low(p) != 0 ? static_cast<std::uint8_t>(Low(p)) : channel.vibratoDepth;
        // The row tick plays the current position without advancing it, so the first other tick
        // reads the same position again before moving on.
        Vibrato(channel);
        break;
    case Effect::TonePortamentoVolumeSlide:
        channel.volumeSlideMemory = p != 0 ? p : channel.volumeSlideMemory;
        StartTonePortamento(channel);
        break;
    case Effect::VibratoVolumeSlide:
        channel.volumeSlideMemory = p != 0 ? p : channel.volumeSlideMemory;
        Vibrato(channel);
        break;
    case Effect::Tremolo:
        channel.tremoloSpeed = High(p) != 0 ? static_cast<std::uint8_t>(High(p)) : channel.tremoloSpeed;
        // Only stores: tremolo has no row-tick step, and its first offset is computed on tick 1.
        channel.tremoloDepth = Low(p) != 0 ? static_cast<std::uint8_t>(Low(p)) : channel.tremoloDepth;
        break;
    case Effect::SetPanning:
        // Sets the full 0..255 range directly.
        channel.panning = p;
        channel.flags |= UpdatePanning;
        break;
    case Effect::SampleOffset:
        SampleOffset(channel, p, sound.sample);
        break;
    case Effect::VolumeSlide:
        channel.volumeSlideMemory = p != 0 ? p : channel.volumeSlideMemory;
        break;
    case Effect::PositionJump:
        PositionJump(module, p);
        break;
    case Effect::SetVolume:
        channel.volume = std::min<int>(p, maximumVolume);  // keeps the final volume within 0..127
        channel.flags |= UpdateVolume;
        break;
    case Effect::PatternBreak:
        PatternBreak(module, p);
        break;
    case Effect::SetSpeed:
        SetSpeed(module, p);
        break;
    case Effect::SetGlobalVolume:
        // Only the channel carrying G gets an UpdateVolume request.
        module.globalVolume = std::min<int>(p, maximumVolume);
        channel.flags |= UpdateVolume;
        break;
    case Effect::GlobalVolumeSlide:
        module.globalVolumeSlide = p != 0 ? p : module.globalVolumeSlide;
        break;
    case Effect::SetEnvelopePosition:
        // Only the volume envelope is moved.
        SetEnvelopePosition(channel, sound.instrument, p);
        break;
    case Effect::PanningSlide:
        // P00 neither changes the memory nor requests panning.
        if (p != 0) {
            channel.panningSlideMemory = p;
            channel.flags |= UpdatePanning;
        }
        break;
    case Effect::MultiRetrig:
        if (p != 0) {
            // Both settings change together: R43 gives mode 4 (-8) and interval 3, while R00 keeps
            // the previous pair.
            channel.retrigVolumeMode = static_cast<std::uint8_t>(High(p));
            channel.retrigInterval = static_cast<std::uint8_t>(Low(p));
        }
        break;
    case Effect::Tremor:
        if (p != 0) {
            // Lengths are the nibbles plus one: T23 plays 3 ticks and then silences 4.
            channel.tremorOn = static_cast<std::uint8_t>(High(p) + 1);
            channel.tremorOff = static_cast<std::uint8_t>(Low(p) + 1);
        }
        // The counter also advances on the row tick, so the cycle counts every tick of the row.
        Tremor(channel);
        break;
    case Effect::ExtraFinePortamento:
        ExtraFinePortamento(channel, p);
        break;
    default:
        break;
    }
}

// The per-tick half of each effect, run on every tick but the row's first. It uses the speeds and
// memories RowEffect stored.
void TickEffect(Module& module, Channel& channel, const PatternCell& cell, const Sample& sample) noexcept {
    switch (static_cast<Effect>(cell.effect)) {
    case Effect::Arpeggio:
        Arpeggio(module, channel, cell.param, sample);
        break;
    case Effect::PortamentoUp:
        // The step is 4 x speed: speed 8 moves 428 to 396. The period never goes below 56.
        channel.period = std::max(channel.period - 4 * channel.portaUpSpeed, lowestPortamentoPeriod);
        // Clears any offset a vibrato or arpeggio left, so the slide is heard from the bare
        // period.
        channel.periodOffset = 0;
        channel.flags |= UpdatePitch;
        break;
    case Effect::PortamentoDown:
        channel.period = SaturatePeriod(static_cast<std::int64_t>(channel.period) + 4 * channel.portaDownSpeed);
        channel.periodOffset = 0;
        channel.flags |= UpdatePitch;
        break;
    case Effect::TonePortamento:
        // The tone portamento variants also drop leftover offsets before sliding.
        channel.periodOffset = 0;
        TonePortamento(channel);
        break;
    case Effect::Vibrato:
        Vibrato(channel);
        AdvanceVibrato(channel);
        break;
    case Effect::TonePortamentoVolumeSlide:
        channel.periodOffset = 0;
        TonePortamento(channel);
        VolumeSlide(channel);
        break;
    case Effect::VibratoVolumeSlide:
        Vibrato(channel);
        AdvanceVibrato(channel);
        VolumeSlide(channel);
        break;
    case Effect::Tremolo:
        // Tremolo computes and advances its position in one call, unlike vibrato's two steps.
        Tremolo(channel);
        break;
    case Effect::VolumeSlide:
        VolumeSlide(channel);
        break;
    case Effect::GlobalVolumeSlide:
        GlobalVolumeSlide(module);
        break;
    case Effect::PanningSlide:
        PanningSlide(channel);
        break;
    case Effect::MultiRetrig:
        MultiRetrig(module, channel);
        break;
    case Effect::Tremor:
        Tremor(channel);
        break;
    default:
        break;
    }
}

void Vibrato(Channel& channel) noexcept {
    // Sine magnitude x depth / 32, rounded down to a multiple of 4. At position 16 (magnitude 255)
    // with depth 8: 2040 >> 5 = 63, so 60.
    const int depth = ((SineMagnitude(channel.vibratoPosition) * channel.vibratoDepth) >> 5) & ~3;
    // Positions 0..31 give a negative offset and negative positions a positive one.
    channel.periodOffset = channel.vibratoPosition < 0 ? depth : -depth;
    channel.flags |= UpdatePitch;
}

void AdvanceVibrato(Channel& channel) noexcept {
    // Speed is at most 15 from a nibble, so one step from -32..31 stays within the one wrap
    // WrapPosition does.
    channel.vibratoPosition = WrapPosition(channel.vibratoPosition + static_cast<std::int8_t>(channel.vibratoSpeed));
}

void Tremolo(Channel& channel) noexcept {
    // Magnitude x depth / 64: position 16 with depth 8 gives 31.
    int t = (SineMagnitude(channel.tremoloPosition) * channel.tremoloDepth) >> 6;
    if (channel.tremoloPosition >= 0) {
        // Upwards the offset is capped at the room left below 64: with volume 50, 31 shrinks to
        // 14.
        channel.tremoloOffset = std::min(t, maximumVolume - channel.volume);
    } else {
        // Downwards the offset is capped at the volume itself, so volume plus offset never drops
        // below 0.
        t = std::min(t, channel.volume);
        channel.tremoloOffset = -t;
    }
    channel.tremoloPosition = WrapPosition(channel.tremoloPosition + channel.tremoloSpeed);
    channel.flags |= UpdateVolume;
}

void Tremor(Channel& channel) noexcept {
    // Counters from tremorOn up to on + off - 1 silence the tick. Audible ticks do not write
    // tremoloOffset here.
    if (channel.tremorCounter >= channel.tremorOn) {
        channel.tremoloOffset = -channel.volume;
    }
    int counter = channel.tremorCounter + 1;
    // The counter wraps after tremorOn + tremorOff ticks. With on 3 and off 4, counters 0..2 play
    // and 3..6 are silent.
    if (counter >= channel.tremorOn + channel.tremorOff) {
        counter = 0;
    }
    channel.tremorCounter = static_cast<std::uint8_t>(counter);
    channel.flags |= UpdateVolume;
}

void TonePortamento(Channel& channel) noexcept {
    // Slides in steps of 4 x speed and lands exactly on the target. From 500 towards 428 at speed
    // 8 the period goes 468, 436, 428. At the target the period stays, but the pitch is still
    // requested.
    const std::int32_t delta = 4 * channel.portaSpeed;
    if (channel.period < channel.portaTarget) {
        channel.period = std::min(channel.period + delta, channel.portaTarget);
    } else if (channel.period > channel.portaTarget) {
        channel.period = std::max(channel.period - delta, channel.portaTarget);
    }
    channel.flags |= UpdatePitch;
}

}  // namespace player
