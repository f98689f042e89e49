/*
 * Runs the replay one tick at a time, by the show's own rules or, when the module asks for them,
 * by handing the whole tick to Ft2Tick. On a row tick it applies any pending nextOrder and
 * nextRow, reads every channel's cell through PlayRowCell, then picks the following position with
 * AdvanceRow unless the row's effects already set nextRow; other ticks run ProcessTick. Both paths
 * clear each channel's flags, let notes, envelopes and effects set Trigger, UpdateVolume,
 * UpdatePanning, UpdatePitch or StopVoice, and UpdateVoice writes only the flagged parts into the
 * mixer voice. StartReplay must run first: it sets the mix rate, tempo and position and binds each
 * channel to its voice.
 */
#include "player/Replay.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>

#include "player/Effects.h"
#include "player/Envelope.h"
#include "player/Pitch.h"

namespace player {

// Answered by LookUpSound for an instrument index outside the module; default-built, so every
// sample slot points at emptySample.
const Instrument emptyInstrument{};

namespace {

// SetTempo's fallback for a tempo below 1.
constexpr int standardBpm = 125;
// Cell notes above this, the stored key-off 255 among them, start no note.
constexpr int highestNote = 96;
// Volume x envelope x fade-out x global volume x this gives 0..127. 255 / 2^35 is exact in
// single precision, so the product in double is exact before it is truncated.
constexpr float finalVolumeScale = 7.4214768e-9f;

bool Is(const PatternCell& cell, Effect effect) noexcept {
    return cell.effect == static_cast<std::uint8_t>(effect);
}

bool IsLinear(const Module& module) noexcept {
    return (module.moduleFlags & linearFrequencyFlag) != 0;
}

// 0 when there is no current pattern, so AdvanceRow then moves to the next order after a single
// row.
int CurrentRowCount(const Module& module) noexcept {
    const Pattern* pattern = CurrentPattern(module);
    return pattern != nullptr ? pattern->rows : 0;
}

const PatternCell& CurrentCell(const Module& module, const Pattern* pattern, int channel) noexcept {
    return pattern != nullptr ? CellAt(module, *pattern, module.row, channel) : emptyCell;
}

// The order position after the last one; a restart position outside the song restarts at 0.
int RestartOrder(const Module& module) noexcept {
    if (module.restartPosition >= 0 && module.restartPosition < module.songLength) {
        return module.restartPosition;
    }
    return 0;
}

// Without a jump or break in the row just played: the next row, or row 0 of the next order.
void AdvanceRow(Module& module) noexcept {
    module.nextRow = module.row + 1;
    if (module.nextRow >= CurrentRowCount(module)) {
        module.nextOrder = module.orderPosition + 1;
        if (module.nextOrder >= module.songLength) {
            module.nextOrder = RestartOrder(module);
        }
        module.nextRow = 0;
    }
}

// On a tone-portamento row only notePeriod, the slide target, changes; period keeps sliding from
// where it is. Assigning Trigger drops every flag set earlier in the row.
void StartNote(const Module& module, Channel& channel, std::uint8_t cellNote, const Sample& sample,
               bool tonePortamentoRow) noexcept {
    // A note below the lowest plays as note 0 instead of wrapping to a high one.
    const int realNote = std::max(cellNote - 1 + sample.relativeNote, 0);
    channel.realNote = static_cast<std::uint8_t>(realNote);
    channel.notePeriod = NotePeriod(IsLinear(module), realNote, sample.finetune);
    if (!tonePortamentoRow) {
        channel.period = channel.notePeriod;
    }
    channel.flags = Trigger;
}

// Instrument and note are stored before LookUpSound so that it finds the new sample; on a
// tone-portamento row both stay, so the lookup returns the old sample and an instrument number
// still resets volume and envelopes from it. The steps after the note run in a fixed order: volume
// column, then key-off, envelopes, the row effect, auto-vibrato, and finally the voice.
void PlayRowCell(Module& module, Channel& channel, const PatternCell& cell, PitchMemory& memory) noexcept {
    // Cell notes 97..254 are not notes of the format; they are ignored.
    const bool hasNote = cell.note != noteNone && cell.note <= highestNote;
    const bool tonePortamentoRow = Is(cell, Effect::TonePortamento) || Is(cell, Effect::TonePortamentoVolumeSlide);
    if (cell.instrument != 0 && !tonePortamentoRow) {
        channel.instrument = static_cast<std::uint8_t>(cell.instrument - 1);
    }
    if (hasNote && !tonePortamentoRow) {
        channel.note = static_cast<std::uint8_t>(cell.note - 1);
    }
    const ChannelSound sound = LookUpSound(module, channel);
    // The last tremolo offset stays in the volume when the tremolo ends.
    if (channel.lastEffect == static_cast<std::uint8_t>(Effect::Tremolo) && !Is(cell, Effect::Tremolo)) {
        channel.volume += channel.tremoloOffset;
    }
    channel.tremoloOffset = 0;
    channel.flags = 0;
    channel.lastEffect = cell.effect;
    if (hasNote) {
        StartNote(module, channel, cell.note, sound.sample, tonePortamentoRow);
    }
    // Cleared after the note so that only this row's effects set the offset.
    channel.periodOffset = 0;
    channel.flags |= UpdatePitch | UpdateVolume;
    if (cell.instrument != 0) {
        TriggerInstrument(channel, sound.sample);
    }
    if (cell.volume != 0) {
        VolumeColumn(channel, cell.volume);
    }
    // Comes after TriggerInstrument, which clears keyOff, so a key-off in the same cell as an
    // instrument number still takes hold.
    if (cell.note == noteKeyOff || Is(cell, Effect::KeyOff)) {
        channel.keyOff = 1;
    }
    ProcessEnvelopes(channel, sound.instrument, true);
    RowEffect(module, channel, cell, sound);
    AutoVibrato(channel, sound.instrument);
    UpdateVoice(channel, sound.sample, module, memory);
}

// Starts at voice.startOffset unless that lies at or past loopStart + loopLength (summed in 64
// bits), when it starts at 0: loop 1000 + 500 with offset 2048 starts at 0. The offset is used up,
// so a later trigger starts at 0 unless it is set again.
void StartVoice(mixer::Voice& voice, const Sample& sample) noexcept {
    voice.sample = &sample;
    const std::uint64_t end = static_cast<std::uint64_t>(sample.loopStart) + sample.loopLength;
    const std::uint32_t offset = static_cast<std::uint32_t>(voice.startOffset);
    voice.position = offset < end ? static_cast<std::int32_t>(offset) : 0;
    voice.positionFraction = 0;
    voice.startOffset = 0;
    voice.direction = mixer::Direction::Forward;
}

// Linear pan: panning 0 gives the full level on the left; level 200 at panning 128 gives 99 left
// and 100 right.
std::uint8_t LeftLevel(std::int32_t volume, std::int32_t panning) noexcept {
    return static_cast<std::uint8_t>((255 - panning) * volume / 255);
}

std::uint8_t RightLevel(std::int32_t volume, std::int32_t panning) noexcept {
    return static_cast<std::uint8_t>(volume * panning / 255);
}

// The product reaches 64 x 64 x 65536 x 64 = 2^34 at most without tremolo, hence 64 bits; times
// 255 / 2^35 that is 127.5, truncated to 127. Tremolo can push it outside, so it is clamped to
// 0..255. Both sides use the voice's current panning.
void UpdateVoiceVolume(const Channel& channel, const Module& module, mixer::Voice& voice) noexcept {
    const std::int64_t product = static_cast<std::int64_t>(channel.volume + channel.tremoloOffset) *
                                 channel.envelopeVolume * channel.fadeoutVolume * module.globalVolume;
    const double scaled = static_cast<double>(product) * static_cast<double>(finalVolumeScale);
    const std::int32_t level = static_cast<std::int32_t>(std::clamp(scaled, 0.0, 255.0));
    voice.volume = level;
    voice.volumeCopy = level;
    voice.volumeLeft = LeftLevel(level, voice.panning);
    voice.volumeRight = RightLevel(level, voice.panning);
}

// The quarter is taken before the multiply: centre panning 128 gives 4 x (envelope - 32), panning
// 224 gives 1 x, and from distance 97 on the envelope has no effect. The result is clamped to
// 0..255.
void UpdateVoicePanning(const Channel& channel, mixer::Voice& voice) noexcept {
    // The envelope swings the panning by at most the distance to the nearer side.
    const std::int32_t distance = std::abs(channel.panning - 128);
    const std::int32_t swing = (128 - distance) / 32 * (channel.envelopePanning - 32);
    const std::int32_t panning = std::clamp(channel.panning + swing, 0, 255);
    voice.panning = panning;
    voice.panningCopy = panning;
    voice.volumeLeft = LeftLevel(voice.volume, panning);
    voice.volumeRight = RightLevel(voice.volume, panning);
}

// Recomputes frequency and step only when period, offset, table or mix rate differ from the
// memory; otherwise reuses the stored ones.
void UpdateVoicePitch(const Channel& channel, const Module& module, mixer::Voice& voice,
                      PitchMemory& memory) noexcept {
    const std::int32_t mixRate = module.mixRate;
    const bool linear = IsLinear(module);
    if (!memory.known || memory.linear != linear || memory.period != channel.period ||
        memory.periodOffset != channel.periodOffset || memory.mixRate != mixRate) {
        memory.known = true;
        memory.linear = linear;
        memory.period = channel.period;
        memory.periodOffset = channel.periodOffset;
        memory.mixRate = mixRate;
        memory.frequency = PeriodFrequency(linear, channel.period, channel.periodOffset, mixRate);
        memory.step = FrequencyStep(memory.frequency, mixRate);
    }
    voice.frequency = memory.frequency;
    voice.step = memory.step.whole;
    voice.stepFraction = memory.step.fraction;
}

// Volume, panning and pitch are left as they are.
void SilenceVoice(mixer::Voice& voice) noexcept {
    voice.positionFraction = 0;
    voice.position = 0;
    voice.sample = nullptr;
    voice.startOffset = 0;
}

}  // namespace

// Null for an order position outside the song (at most 256 orders) or a pattern number with no
// stored pattern.
const Pattern* CurrentPattern(const Module& module) noexcept {
    const int orderCount = std::min(module.songLength, orderTableSize);
    if (module.orderPosition < 0 || module.orderPosition >= orderCount) {
        return nullptr;
    }
    const std::size_t number = module.orders[static_cast<std::size_t>(module.orderPosition)];
    return number < module.patterns.size() ? &module.patterns[number] : nullptr;
}

// Clamped so that the channel loops never run past maxChannels.
int ActiveChannelCount(const Module& module) noexcept {
    return std::clamp(module.channelCount, 0, maxChannels);
}

// Never fails: an unknown instrument gives emptyInstrument and emptySample; a note of 96 or more,
// or a keymap slot of 16 or more (the loader's "no sample"), gives the instrument with
// emptySample.
ChannelSound LookUpSound(const Module& module, const Channel& channel) noexcept {
    const std::size_t instrumentIndex = channel.instrument;
    if (static_cast<std::int32_t>(instrumentIndex) >= module.instrumentCount ||
        instrumentIndex >= module.instruments.size()) {
        return ChannelSound{emptyInstrument, emptySample};
    }
    const Instrument& instrument = module.instruments[instrumentIndex];
    if (channel.note >= keymapSize) {
        return ChannelSound{instrument, emptySample};
    }
    const std::size_t slot = instrument.keymap[channel.note];
    if (slot >= instrument.samples.size() || instrument.samples[slot] == nullptr) {
        return ChannelSound{instrument, emptySample};
    }
    return ChannelSound{instrument, *instrument.samples[slot]};
}

// mixRate is set before SetTempo, whose frames per tick depend on it. The FastTracker 2 state is
// started whichever rules are chosen.
void StartReplay(Module& module, ReplayState& replay, mixer::Mixer& mixer) noexcept {
    module.mixRate = mixer.Rate();
    module.nextOrder = -1;
    module.nextRow = -1;
    module.globalVolume = module.initialGlobalVolume;
    module.globalVolumeSlide = 0;
    module.speed = module.defaultSpeed;
    module.row = 0;
    module.orderPosition = 0;
    module.tickCountdown = 0;  // the first frame begins with a tick
    module.tick = 0;
    SetTempo(module, module.defaultBpm);
    module.jumpSeen = false;
    replay.voices = mixer.Voices().data();
    for (int k = 0; k < ActiveChannelCount(module); ++k) {
        Channel& channel = replay.channels[static_cast<std::size_t>(k)];
        channel = Channel{};
        channel.voice = &mixer.VoiceAt(k);
        channel.voiceIndex = k;
        mixer::UseFineLevels(*channel.voice, module.rules == RuleSet::Ft2);
    }
    StartFt2(replay.ft2Song, replay.ft2Channels.data(), ActiveChannelCount(module));
}

// The tick counter wraps at speed: with speed 0 the tick goes 0, 1, back to 0, so every tick reads
// a row.
void ReplayTick(Module& module, ReplayState& replay) noexcept {
    if (module.rules == RuleSet::Ft2) {
        Ft2Tick(module, replay.ft2Song, replay.ft2Channels.data(), replay.voices, ActiveChannelCount(module));
        return;
    }
    if (module.tick != 0) {
        ProcessTick(module, replay);
    } else {
        if (module.nextOrder >= 0) {
            module.orderPosition = module.nextOrder;
        }
        // Example: a break to row 40 into a 32-row pattern starts it at row 0.
        if (module.nextRow >= 0) {
            // A break into a shorter pattern starts it at row 0.
            module.row = module.nextRow < CurrentRowCount(module) ? module.nextRow : 0;
        }
        ProcessRow(module, replay);
        if (module.nextRow < 0) {
            AdvanceRow(module);
        }
    }
    ++module.tick;
    if (module.tick >= module.speed) {
        module.tick = 0;
    }
}

// A tempo below 1 becomes 125; 125 BPM at 44100 Hz gives about 882 frames. The result is kept at 1
// frame or more.
void SetTempo(Module& module, int bpm) noexcept {
    if (bpm < 1) {
        bpm = standardBpm;
    }
    module.bpm = bpm;
    // Evaluated in double with these single-precision constants: 42 BPM gives 2625, not 2624.
    const double frames = static_cast<double>(1000.0f) / (static_cast<double>(bpm) * static_cast<double>(0.4f)) *
                          static_cast<double>(module.mixRate) * static_cast<double>(0.001f);
    module.samplesPerTick = static_cast<std::int32_t>(std::clamp(frames, 1.0, 2147483647.0));
}

// Clears the position requests so that only this row's effects can set them.
void ProcessRow(Module& module, ReplayState& replay) noexcept {
    module.nextOrder = -1;
    module.nextRow = -1;
    module.jumpSeen = false;
    // A pattern of 0 rows, or a position outside the song, plays as one row of empty cells.
    const Pattern* pattern = CurrentPattern(module);
    for (int k = 0; k < ActiveChannelCount(module); ++k) {
        const auto slot = static_cast<std::size_t>(k);
        PlayRowCell(module, replay.channels[slot], CurrentCell(module, pattern, k), replay.pitchMemories[slot]);
    }
}

// Reads the same cell as the row tick, since row is unchanged, but only for its volume column and
// effect; notes and instrument numbers act on row ticks alone.
void ProcessTick(Module& module, ReplayState& replay) noexcept {
    const Pattern* pattern = CurrentPattern(module);
    for (int k = 0; k < ActiveChannelCount(module); ++k) {
        Channel& channel = replay.channels[static_cast<std::size_t>(k)];
        const PatternCell& cell = CurrentCell(module, pattern, k);
        const ChannelSound sound = LookUpSound(module, channel);
        channel.tremoloOffset = 0;
        channel.periodOffset = 0;
        channel.flags = 0;
        ProcessEnvelopes(channel, sound.instrument, false);
        VolumeColumnTick(channel, cell.volume);
        TickEffect(module, channel, cell, sound.sample);
        AutoVibrato(channel, sound.instrument);
        UpdateVoice(channel, sound.sample, module, replay.pitchMemories[static_cast<std::size_t>(k)]);
    }
}

// Resets from the sample: volume and panning, envelopes to their start (volume 64, panning 32
// centre), key-off, fade-out at full 65536 and the modulation positions. ORs its flags so a
// Trigger set by the note stays.
void TriggerInstrument(Channel& channel, const Sample& sample) noexcept {
    channel.volume = sample.volume;
    channel.panning = sample.panning;
    channel.envelopeVolume = 64;
    channel.volEnvPoint = 0;
    channel.volEnvTick = 0;
    channel.volEnvSlope = 0;
    channel.volEnvDone = 0;
    channel.envelopePanning = 32;
    channel.panEnvPoint = 0;
    channel.panEnvTick = 0;
    channel.panEnvSlope = 0;
    channel.panEnvDone = 0;
    channel.keyOff = 0;
    channel.fadeoutVolume = 65536;
    channel.autoVibratoSweep = 0;
    channel.autoVibratoPosition = 0;
    channel.vibratoPosition = 0;
    channel.tremoloPosition = 0;
    channel.tremorCounter = 0;
    channel.flags |= UpdateVolume | UpdatePanning;
}

// Trigger runs first so that volume and pitch act on the new sample; StopVoice runs last, so it
// wins over a trigger on the same tick.
void UpdateVoice(Channel& channel, const Sample& sample, const Module& module, PitchMemory& memory) noexcept {
    if (channel.voice == nullptr) {
        return;
    }
    mixer::Voice& voice = *channel.voice;
    std::uint8_t flags = channel.flags;
    // A zero period has no frequency: the voice keeps the pitch it has.
    if (static_cast<std::int64_t>(channel.period) + channel.periodOffset == 0) {
        flags = static_cast<std::uint8_t>(flags & ~UpdatePitch);
    }
    if ((flags & Trigger) != 0) {
        StartVoice(voice, sample);
    }
    if ((flags & UpdateVolume) != 0) {
        UpdateVoiceVolume(channel, module, voice);
    }
    if ((flags & UpdatePanning) != 0) {
        UpdateVoicePanning(channel, voice);
    }
    if ((flags & UpdatePitch) != 0) {
        UpdateVoicePitch(channel, module, voice, memory);
    }
    if ((flags & StopVoice) != 0) {
        SilenceVoice(voice);
    }
}

}  // namespace player
