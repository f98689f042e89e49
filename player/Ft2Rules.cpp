/*
 * Plays a module by FastTracker 2's rules, with its own channel state (Ft2Channel) and song state
 * (Ft2Song). Ft2Tick runs one tick for every channel. On a row's read tick ReadCell takes the
 * cell's note, instrument, volume column and effect; on any other tick EffectsOnOtherTick repeats
 * the running commands. FinishTick then runs fade-out, envelopes and instrument vibrato. It writes
 * to the mixer voice only the volume, panning or pitch that the tick's `wants` bits or a pending
 * volumeAsked request ask for. EndRow decides pattern-delay repeats, pattern loops, breaks and
 * jumps through Ft2Song and Module.nextRow/nextOrder, which the next tick 0 takes over.
 */
#include "player/Ft2Rules.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "player/Effects.h"
#include "player/Pitch.h"
#include "player/Replay.h"

namespace player {
namespace {

// The cell's noteKeyOff is turned into this value in ReadCell, and StartTone and PreparePortamento
// release the key for it.
constexpr std::uint8_t keyOffNote = 97;
constexpr int maximumVolume = 64;
constexpr int periodTableSize = 1936;  // 121 notes of 16 finetune steps
// Ceiling for period slides; instrument vibrato beyond it makes the period 0, which Ft2Frequency
// plays as 0 Hz.
constexpr std::int32_t highestSlidePeriod = 31999;
// Envelope amplitudes count 64 levels in steps of 1/256: full is 16384, and 8192 is the panning
// envelope's centre.
constexpr std::int32_t envelopeFull = 64 * 256;
constexpr std::int32_t envelopeCentre = 32 * 256;
// The loudest a voice plays, as in the other rule set: 127 of 255, a full-volume note panned to one side.
constexpr double fullGain = 127.0 / 255.0;

// Sub-commands of E, by the parameter's high nibble.
enum ExtendedCommand : std::uint8_t {
    FinePortaUp = 0x1,
    FinePortaDown = 0x2,
    GlissandoControl = 0x3,
    VibratoControl = 0x4,
    SetFinetune = 0x5,
    PatternLoop = 0x6,
    TremoloControl = 0x7,
    RetrigNote = 0x9,
    FineVolumeUp = 0xA,
    FineVolumeDown = 0xB,
    NoteCut = 0xC,
    NoteDelay = 0xD,
    PatternDelay = 0xE,
};

// Half a sine cycle in 32 steps, 0..255: vibrato and tremolo magnitudes.
constexpr std::array<std::uint8_t, 32> vibratoTable = {0,   24,  49,  74,  97,  120, 141, 161, 180, 197, 212,
                                                       224, 235, 244, 250, 253, 255, 253, 250, 244, 235, 224,
                                                       212, 197, 180, 161, 141, 120, 97,  74,  49,  24};

int High(std::uint8_t p) noexcept { return p >> 4; }
bool Is(std::uint8_t effect, Effect command) noexcept { return effect == static_cast<std::uint8_t>(command); }
int Low(std::uint8_t p) noexcept { return p & 0x0F; }

// Which note of an arpeggio plays `ticksLeft` ticks before the row ends: 0 the base note, 1 the
// high nibble's, anything else the low nibble's. The 16-entry table runs on into the vibrato
// magnitudes when a row has more ticks, so long rows mostly play the low nibble's note.
int ArpeggioStep(int ticksLeft) noexcept {
    // Counts down from the row's end. With speed 6, ticks 1..5 have 5, 4, 3, 2, 1 ticks left and
    // play steps 2, 1, 0, 2, 1. With 17 left, the table gives 24, which plays the low nibble.
    if (ticksLeft < 16) {
        return ticksLeft % 3;
    }
    if (ticksLeft < 48) {
        return vibratoTable[static_cast<std::size_t>(ticksLeft - 16)];
    }
    return 2;
}

// Index 976, one octave past 784, gives 1712 / 2 = 856. Each value is rounded to the nearest
// integer.
const std::array<std::int32_t, periodTableSize> amigaPeriods = [] {
    // Index 784 (note index 48, finetune 0) is period 1712; an octave is 192 steps.
    std::array<std::int32_t, periodTableSize> table{};
    for (int i = 0; i < periodTableSize; ++i) {
        table[static_cast<std::size_t>(i)] =
            static_cast<std::int32_t>(std::lround(1712.0 * std::pow(2.0, (784.0 - i) / 192.0)));
    }
    return table;
}();

// round(65536 x sqrt(n / 256)) for n = 0..256.
const std::array<std::int32_t, 257> panLaw = [] {
    std::array<std::int32_t, 257> table{};
    for (int n = 0; n <= 256; ++n) {
        table[static_cast<std::size_t>(n)] = static_cast<std::int32_t>(std::lround(65536.0 * std::sqrt(n / 256.0)));
    }
    return table;
}();

// Instrument vibrato: one cycle of 256 positions, -64..64, starting downwards in value (upwards in pitch).
const std::array<std::int8_t, 256> autoVibratoSine = [] {
    std::array<std::int8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        table[static_cast<std::size_t>(i)] =
            static_cast<std::int8_t>(-std::lround(64.0 * std::sin(2.0 * 3.141592653589793 * i / 256.0)));
    }
    return table;
}();

// Per-tick requests from the commands to the voice, as FastTracker 2 keeps them: what a command
// changes without asking stays unheard until something else asks.
constexpr std::uint8_t wantVolume = 1;
constexpr std::uint8_t wantPanning = 2;
constexpr std::uint8_t wantPitch = 4;

// Shared by all channels during one tick. With speed 6 on tick 2, ticksDone is 2 and ticksLeft 4.
struct TickContext {
    Module& module;
    Ft2Song& song;
    Ft2Channel* channels;
    int channelCount;
    bool linear;
    int ticksDone;  // ticks of the row before this one
    int ticksLeft;  // speed - ticksDone
};

// `wants` collects the tick's requests from every command and is read once by FinishTick.
struct ChannelTick {
    Ft2Channel& ch;
    std::uint8_t wants = 0;
};

bool IsLinear(const Module& module) noexcept { return (module.moduleFlags & linearFrequencyFlag) != 0; }

const Instrument& InstrumentOf(const Ft2Channel& ch) noexcept {
    // A channel that never had an instrument reads the empty instrument, with envelopes off.
    return ch.instrument != nullptr ? *ch.instrument : emptyInstrument;
}

// Instrument numbers are 1-based: 0, or a number past either the count or the stored list, gives
// the empty instrument.
const Instrument& InstrumentNumbered(const Module& module, int number) noexcept {
    const int index = number - 1;
    if (index < 0 || index >= module.instrumentCount || static_cast<std::size_t>(index) >= module.instruments.size()) {
        return emptyInstrument;
    }
    return module.instruments[static_cast<std::size_t>(index)];
}

const Sample& SampleFor(const Instrument& instrument, int note) noexcept {
    // Notes outside 1..keymapSize, unmapped slots and missing samples all give the empty sample.
    if (note < 1 || note > keymapSize) {
        return emptySample;
    }
    const std::size_t slot = instrument.keymap[static_cast<std::size_t>(note - 1)];
    if (slot >= instrument.samples.size() || instrument.samples[slot] == nullptr) {
        return emptySample;
    }
    return *instrument.samples[slot];
}

// Table index of a note (1..96) played with `relativeNote` and `finetune`; outside the table
// (at or past periodTableSize) when the note lands off either end, which wraps below the lowest.
int PeriodIndex(int note, int relativeNote, int finetune) noexcept {
    // Note 49 with relative note 0 and finetune 0 gives 48 x 16 + 16 = 784. Finetune -128 moves it
    // 16 steps to 768. Note 1 with relative note -1 masks to 255 and lands at 4096, past the
    // table.
    return ((note - 1 + relativeNote) & 0xFF) * 16 + (finetune >> 3) + 16;
}

// The period a note starts at: in linear mode from the whole finetune (as the recordings of
// FastTracker 2's own output in test modules are tuned), in Amiga mode from the table.
std::int32_t NotePeriodAt(bool linear, int index, int note, int relativeNote, int finetune) noexcept {
    if (linear) {
        // Note 49 gives 7680 - 3072 = 4608, which matches Ft2Period at index 784. Finetune 127
        // takes 63 off here, where the table index (15 steps of 4) would take 60.
        return 7680 - 64 * ((note - 1 + relativeNote) & 0xFF) - finetune / 2;
    }
    return Ft2Period(false, index);
}

// The period of the semitone nearest `period` in the channel's finetune, moved up `semitones`,
// found by a binary search over the table; notes past index 1551 play as index 1552.
std::int32_t RelocateTone(bool linear, std::int32_t period, int semitones, int finetune) noexcept {
    // fine is the finetune's column, 0..31. low and high stay multiples of 16, one per semitone,
    // and each of the 8 rounds halves the range. Each probe compares the period with the table 8
    // steps (half a semitone) before the middle note's index.
    const int fine = (finetune >> 3) + 16;
    int low = 0;
    int high = 96 * 16;
    for (int i = 0; i < 8; ++i) {
        const int middle = (((low + high) >> 1) & ~15) + fine;
        const int probe = std::clamp(middle - 8, 0, periodTableSize - 1);
        if (period >= Ft2Period(linear, probe)) {
            high = (middle - fine) & ~15;
        } else {
            low = (middle - fine) & ~15;
        }
    }
    // Each semitone is 16 table steps, so an arpeggio of 3 adds 48.
    int index = low + fine + semitones * 16;
    if (index >= 1551) {
        index = 1552;
    }
    return Ft2Period(linear, index);
}

// Every channel works its volume out again at its next update: channels already updated on this
// tick hear a new global volume one tick later, those after the command at once.
void AskEveryVolume(const TickContext& c) noexcept {
    for (int k = 0; k < c.channelCount; ++k) {
        c.channels[k].volumeAsked = true;
    }
}

// Restores the volume and panning StartTone took from the sample. Without an instrument number a
// new note keeps the current volume.
void ResetVolumes(ChannelTick& t) noexcept {
    t.ch.realVolume = t.ch.oldVolume;
    t.ch.outVolume = t.ch.oldVolume;
    t.ch.outPanning = t.ch.oldPanning;
    t.wants |= wantVolume | wantPanning;
}

// Envelopes, fade-out, instrument vibrato, vibrato and tremolo positions, retrigger and tremor
// counts from the start; the key is pressed again.
void RetriggerInstrument(Ft2Channel& ch) noexcept {
    // E4x with bit 4 set (and E7x for tremolo) keeps the waveform's position across notes;
    // otherwise each note starts the cycle from 0.
    if ((ch.waveControl & 0x04) == 0) {
        ch.vibratoPosition = 0;
    }
    if ((ch.waveControl & 0x40) == 0) {
        ch.tremoloPosition = 0;
    }
    ch.retrigCounter = 0;
    ch.tremorPosition = 0;
    ch.keyOff = false;
    const Instrument& instrument = InstrumentOf(ch);
    if ((instrument.volumeType & envelopeOn) != 0) {
        // StepEnvelope adds 1 before looking, and 0xFFFF wraps to 0.
        ch.volumeEnvelopeTick = 0xFFFF;  // the next tick is tick 0 of the envelope
        ch.volumeEnvelopePoint = 0;
    }
    if ((instrument.panningType & envelopeOn) != 0) {
        ch.panningEnvelopeTick = 0xFFFF;
        ch.panningEnvelopePoint = 0;
    }
    ch.fadeoutSpeed = instrument.fadeout;
    // 65536 is full level for the fade-out.
    ch.fadeoutVolume = 65536;
    if (instrument.autoVibratoDepth > 0) {
        ch.autoVibratoPosition = 0;
        if (instrument.autoVibratoSweepTicks > 0) {
            ch.autoVibratoAmp = 0;
            // The depth in 8.8 is spread over the sweep: depth 8 over 16 ticks grows by 128 per
            // tick up to 2048.
            ch.autoVibratoSweep = (instrument.autoVibratoDepth << 8) / instrument.autoVibratoSweepTicks;
        } else {
            ch.autoVibratoAmp = instrument.autoVibratoDepth << 8;
            ch.autoVibratoSweep = 0;
        }
    }
}

// The envelope's tick is set back to just before the point it is at, so that a held sustain
// point is left on the next tick.
void ReleaseEnvelope(std::uint16_t& tick, int point, const std::array<EnvelopePoint, maxEnvelopePoints>& points,
                     int count) noexcept {
    // An envelope with no points has nothing to release.
    if (count <= 0) {
        return;
    }
    const std::uint16_t x = points[static_cast<std::size_t>(std::clamp(point, 0, count - 1))].x;
    if (tick >= x) {
        // With the sustain point at x = 20 and the tick held at 20, the tick becomes 19. The next
        // StepEnvelope counts to 20 again, finds the key released and moves on.
        tick = static_cast<std::uint16_t>(x - 1);
    }
}

void ReleaseKey(ChannelTick& t) noexcept {
    Ft2Channel& ch = t.ch;
    ch.keyOff = true;
    const Instrument& instrument = InstrumentOf(ch);
    // The panning envelope is not released: it is left where it is, so one held at its sustain
    // point stays there.
    if ((instrument.volumeType & envelopeOn) != 0) {
        ReleaseEnvelope(ch.volumeEnvelopeTick, ch.volumeEnvelopePoint, instrument.volumeEnvelope,
                        instrument.volumePointCount);
    } else {
        // Without a volume envelope a released key silences the note at once.
        ch.realVolume = 0;
        ch.outVolume = 0;
        t.wants |= wantVolume;
    }
}

// Starts `note` (0: the last note again; key-off releases the key instead) with the channel's
// instrument; `effect` and `param` of the cell give a finetune (E5x) or a sample offset (9xx).
void StartTone(ChannelTick& t, const TickContext& c, std::uint8_t note, std::uint8_t effect,
               std::uint8_t param) noexcept {
    Ft2Channel& ch = t.ch;
    // A key-off note only releases; the sound and its period stay.
    if (note == keyOffNote) {
        ReleaseKey(t);
        return;
    }
    // Note 0 replays the last note; a channel that has played none does nothing.
    if (note == 0) {
        note = ch.noteNumber;
        if (note == 0) {
            return;
        }
    }
    ch.noteNumber = note;
    // The instrument comes from the channel's remembered number. Number 0 resolves to the empty
    // instrument and its empty samples.
    const Instrument& instrument = InstrumentNumbered(c.module, ch.instrumentNumber);
    const Sample& sample = SampleFor(instrument, note);
    ch.instrument = &instrument;
    ch.sample = &sample;
    ch.relativeNote = sample.relativeNote;
    ch.oldVolume = sample.volume;
    ch.oldPanning = sample.panning;
    // E5x overrides the sample's finetune: E58 gives 0, E50 -128 and E5F 112.
    if (Is(effect, Effect::Extended) && High(param) == SetFinetune) {
        ch.finetune = Low(param) * 16 - 128;
    } else {
        ch.finetune = sample.finetune;
    }
    const int index = PeriodIndex(note, ch.relativeNote, ch.finetune);
    // A note off the table keeps the previous period but is still triggered.
    if (index < periodTableSize) {
        ch.realPeriod = NotePeriodAt(c.linear, index, note, ch.relativeNote, ch.finetune);
        ch.outPeriod = ch.realPeriod;
    }
    t.wants |= wantVolume | wantPanning | wantPitch;
    // Consumed by FinishTick, which restarts the voice.
    ch.trigger = true;
    if (Is(effect, Effect::SampleOffset)) {
        // 900 reuses the last offset: 0x20 starts at 8192.
        if (param != 0) {
            ch.sampleOffset = param;
        }
        ch.startPosition = static_cast<std::uint32_t>(ch.sampleOffset) * 256u;
    } else {
        // Any other effect starts the sample from its beginning.
        ch.startPosition = 0;
    }
}

// A note beside a tone portamento becomes its target, judged with the sample already playing;
// an instrument number recalls the playing sample's volume and panning.
void PreparePortamento(ChannelTick& t, const TickContext& c, std::uint8_t note, std::uint8_t instrument) noexcept {
    Ft2Channel& ch = t.ch;
    if (note == keyOffNote) {
        ReleaseKey(t);
    } else if (note != 0) {
        // The target is worked out with the playing sample's relative note and finetune; the new
        // note's sample is not looked up.
        const int index = PeriodIndex(note, ch.relativeNote, ch.finetune);
        if (index < periodTableSize) {
            ch.wantPeriod = NotePeriodAt(c.linear, index, note, ch.relativeNote, ch.finetune);
            // Direction 1 moves the period upward, 2 downward and 0 stays.
            ch.portaDirection = ch.wantPeriod == ch.realPeriod ? 0 : ch.wantPeriod > ch.realPeriod ? 1 : 2;
        }
    }
    // An instrument number resets volumes and restarts envelopes, but sets no trigger, so the
    // sample plays on. With a key-off only the volumes reset.
    if (instrument != 0) {
        ResetVolumes(t);
        if (note != keyOffNote) {
            RetriggerInstrument(ch);
        }
    }
}

void TonePortamento(ChannelTick& t, const TickContext& c) noexcept {
    Ft2Channel& ch = t.ch;
    if (ch.portaDirection == 0) {
        return;
    }
    // From 1712 towards 1616 at speed 32 (302): 1680, 1648, then 1616, where the slide stops.
    if (ch.portaDirection > 1) {
        ch.realPeriod -= ch.portaSpeed;
        if (ch.realPeriod <= ch.wantPeriod) {
            // On arrival the direction becomes 1, so each later tick adds the speed and is pulled
            // back to the target.
            ch.portaDirection = 1;
            ch.realPeriod = ch.wantPeriod;
        }
    } else {
        ch.realPeriod += ch.portaSpeed;
        if (ch.realPeriod >= ch.wantPeriod) {
            ch.portaDirection = 1;
            ch.realPeriod = ch.wantPeriod;
        }
    }
    // With glissando on, the sound snaps to the semitone nearest the smoothly sliding realPeriod.
    ch.outPeriod = ch.glissando != 0 ? RelocateTone(c.linear, ch.realPeriod, 0, ch.finetune) : ch.realPeriod;
    t.wants |= wantPitch;
}

void ApplyVibrato(ChannelTick& t) noexcept {
    Ft2Channel& ch = t.ch;
    // Bits 2..6 of the byte position pick one of 32 steps, and bit 7 picks the half. Position 64
    // is step 16 (255); with depth 8, 255 x 8 >> 5 = 63 is added. Position 192 subtracts 63.
    const int step = (ch.vibratoPosition >> 2) & 31;
    const bool secondHalf = (ch.vibratoPosition & 0x80) != 0;
    // Waveforms 2 and 3 keep 255, a square.
    int magnitude = 255;
    switch (ch.waveControl & 3) {
    case 0:
        magnitude = vibratoTable[static_cast<std::size_t>(step)];
        break;
    case 1:
        // Ramp, falling in pitch over the cycle.
        magnitude = step << 3;
        if (secondHalf) {
            magnitude = 255 - magnitude;
        }
        break;
    default:
        break;  // square; the random waveform plays as square too
    }
    magnitude = (magnitude * ch.vibratoDepth) >> 5;
    // Only the output period moves, so portamento and later notes still work from realPeriod.
    ch.outPeriod = secondHalf ? ch.realPeriod - magnitude : ch.realPeriod + magnitude;
    t.wants |= wantPitch;
    // The byte wraps by itself. Speed is stored as the nibble x 4, so 4 4x advances 16 per tick.
    ch.vibratoPosition = static_cast<std::uint8_t>(ch.vibratoPosition + ch.vibratoSpeed);
}

void ApplyTremolo(ChannelTick& t, std::uint8_t param) noexcept {
    Ft2Channel& ch = t.ch;
    // The parameter is re-read every tick, and zero nibbles keep the stored depth or speed.
    if (param != 0) {
        if (Low(param) != 0) {
            ch.tremoloDepth = static_cast<std::uint8_t>(Low(param));
        }
        if (High(param) != 0) {
            ch.tremoloSpeed = static_cast<std::uint8_t>(High(param) << 2);
        }
    }
    const int step = (ch.tremoloPosition >> 2) & 31;
    int magnitude = 255;
    switch ((ch.waveControl >> 4) & 3) {
    case 0:
        magnitude = vibratoTable[static_cast<std::size_t>(step)];
        break;
    case 1:
        // The ramp turns over with the vibrato's position, not the tremolo's own.
        magnitude = step << 3;
        if ((ch.vibratoPosition & 0x80) != 0) {
            magnitude = 255 - magnitude;
        }
        break;
    default:
        break;
    }
    // Step 16 with depth 8 gives 255 x 8 >> 6 = 31.
    magnitude = (magnitude * ch.tremoloDepth) >> 6;
    int volume = ch.realVolume;
    if ((ch.tremoloPosition & 0x80) != 0) {
        volume = std::max(volume - magnitude, 0);
    } else {
        volume = std::min(volume + magnitude, maximumVolume);
    }
    // Only the heard volume changes; realVolume stays for the next row.
    ch.outVolume = volume;
    t.wants |= wantVolume;
    ch.tremoloPosition = static_cast<std::uint8_t>(ch.tremoloPosition + ch.tremoloSpeed);
}

void SlideVolume(ChannelTick& t, std::uint8_t param) noexcept {
    Ft2Channel& ch = t.ch;
    // A00 reuses the last parameter, and the high nibble wins: A34 raises by 3.
    if (param == 0) {
        param = ch.volumeSlideSpeed;
    }
    ch.volumeSlideSpeed = param;
    if (High(param) != 0) {
        // Unlike tremolo this changes realVolume, so the slide lasts beyond the row.
        ch.realVolume = std::min(ch.realVolume + High(param), maximumVolume);
    } else {
        ch.realVolume = std::max(ch.realVolume - Low(param), 0);
    }
    ch.outVolume = ch.realVolume;
    t.wants |= wantVolume;
}

void AddVolume(ChannelTick& t, int amount) noexcept {
    t.ch.realVolume = std::clamp(t.ch.realVolume + amount, 0, maximumVolume);
    t.ch.outVolume = t.ch.realVolume;
    t.wants |= wantVolume;
}

void SetPeriod(ChannelTick& t, std::int32_t period) noexcept {
    t.ch.realPeriod = period;
    t.ch.outPeriod = period;
    t.wants |= wantPitch;
}

void ApplyMultiRetrig(ChannelTick& t, const TickContext& c, std::uint8_t param) noexcept {
    Ft2Channel& ch = t.ch;
    // Zero nibbles keep the last speed and volume mode separately.
    ch.retrigSpeed = static_cast<std::uint8_t>(Low(param) != 0 ? Low(param) : ch.retrigSpeed);
    ch.retrigVolume = static_cast<std::uint8_t>(High(param) != 0 ? High(param) : ch.retrigVolume);
    const int count = ch.retrigCounter + 1;
    // Fires on every retrigSpeed-th call, counting both row and other ticks. R23 fires on the
    // third call, then every third. A speed of 0 fires on every call.
    if (count < ch.retrigSpeed) {
        ch.retrigCounter = static_cast<std::uint8_t>(count);
        return;
    }
    ch.retrigCounter = 0;
    int volume = ch.realVolume;
    switch (ch.retrigVolume) {
    case 0x1: volume -= 1; break;
    case 0x2: volume -= 2; break;
    case 0x3: volume -= 4; break;
    case 0x4: volume -= 8; break;
    case 0x5: volume -= 16; break;
    // 1/2 + 1/8 + 1/16 of the volume, each shift truncating: 40 gives 20 + 5 + 2 = 27.
    case 0x6: volume = (volume >> 1) + (volume >> 3) + (volume >> 4); break;
    case 0x7: volume >>= 1; break;
    case 0x9: volume += 1; break;
    case 0xA: volume += 2; break;
    case 0xB: volume += 4; break;
    case 0xC: volume += 8; break;
    case 0xD: volume += 16; break;
    // 1.5 times: 40 gives 60. The clamp below stops modes E and F at 64.
    case 0xE: volume = (volume >> 1) + volume; break;
    case 0xF: volume += volume; break;
    default: break;
    }
    ch.realVolume = std::clamp(volume, 0, maximumVolume);
    ch.outVolume = ch.realVolume;
    // A volume or panning in the row's volume column is applied again on every retrigger.
    if (ch.volumeColumn >= 0x10 && ch.volumeColumn <= 0x50) {
        ch.realVolume = ch.volumeColumn - 0x10;
        ch.outVolume = ch.realVolume;
    } else if (ch.volumeColumn >= 0xC0 && ch.volumeColumn <= 0xCF) {
        ch.outPanning = Low(ch.volumeColumn) << 4;
    }
    // Replays the last note from the sample's start (no offset, no E5x) and leaves envelopes and
    // fade-out running.
    StartTone(t, c, 0, 0, 0);
}

void ApplyTremor(ChannelTick& t, std::uint8_t param) noexcept {
    Ft2Channel& ch = t.ch;
    if (param == 0) {
        param = ch.tremorParam;
    }
    ch.tremorParam = param;
    // Bit 7 of tremorPosition marks the audible phase, and the low 7 bits count the ticks left in
    // it.
    bool audible = (ch.tremorPosition & 0x80) != 0;
    int left = (ch.tremorPosition & 0x7F) - 1;
    if (left < 0) {
        // The phase is over: switch to the other one, its length read from the parameter now.
        audible = !audible;
        // From position 0 with T23: the phase turns audible with 2 left, and plays 3 ticks (2, 1,
        // 0). It then turns silent with 3 left and silences 4 ticks. Txy thus plays x+1 ticks and
        // silences y+1.
        left = audible ? High(param) : Low(param);
    }
    ch.tremorPosition = static_cast<std::uint8_t>((audible ? 0x80 : 0) | (left & 0x7F));
    // Silence touches only the heard volume, so the note returns at realVolume.
    ch.outVolume = audible ? ch.realVolume : 0;
    t.wants |= wantVolume;
}

// Moves one envelope to envelope tick `position`, as L does.
void PlaceEnvelope(std::uint16_t& tick, std::int32_t& point, std::int32_t& amp, std::int32_t& delta,
                   const std::array<EnvelopePoint, maxEnvelopePoints>& points, int count, int position) noexcept {
    // One below the target, since StepEnvelope counts up before reading. An envelope with no
    // points only gets its tick.
    tick = static_cast<std::uint16_t>(position - 1);
    if (count <= 0) {
        point = 0;
        return;
    }
    auto x = [&](int i) { return static_cast<int>(points[static_cast<std::size_t>(i)].x); };
    auto y = [&](int i) { return static_cast<int>(points[static_cast<std::size_t>(i)].y); };
    for (int next = 1; next < count; ++next) {
        if (position < x(next)) {
            const int at = next - 1;
            const int into = position - x(at);
            point = at;
            // A position exactly on a point leaves amp and delta alone; StepEnvelope's next
            // increment lands on the point and reads it. From (0,64),(16,0), L08 gives delta -1024
            // and amp 8192, which is level 32.
            if (into != 0) {
                delta = ((y(next) - y(at)) << 8) / (x(next) - x(at));
                amp = std::clamp(delta * into + (y(at) << 8), 0, envelopeFull);
                point = next;
            }
            return;
        }
    }
    // At or past the last point: the envelope stays at its last value.
    point = count - 1;
    delta = 0;
    amp = y(count - 1) << 8;
}

void SetEnvelopePositionTo(Ft2Channel& ch, int position) noexcept {
    const Instrument& instrument = InstrumentOf(ch);
    // The volume envelope moves only when it is on.
    if ((instrument.volumeType & envelopeOn) != 0) {
        PlaceEnvelope(ch.volumeEnvelopeTick, ch.volumeEnvelopePoint, ch.volumeEnvelopeAmp, ch.volumeEnvelopeDelta,
                      instrument.volumeEnvelope, instrument.volumePointCount, position);
    }
    // The panning envelope follows only when the volume envelope has a sustain point.
    if ((instrument.volumeType & envelopeSustain) != 0) {
        PlaceEnvelope(ch.panningEnvelopeTick, ch.panningEnvelopePoint, ch.panningEnvelopeAmp,
                      ch.panningEnvelopeDelta, instrument.panningEnvelope, instrument.panningPointCount, position);
    }
}

void PatternLoopRow(Ft2Channel& ch, const TickContext& c, int count) noexcept {
    // E60 marks the loop's first row for this channel.
    if (count == 0) {
        ch.loopRow = c.module.row;
        return;
    }
    // The first E6x loads the count, and each later pass counts down. E62 jumps back twice, so the
    // loop plays three times, then lets the song go on.
    if (ch.loopCounter == 0) {
        ch.loopCounter = static_cast<std::uint8_t>(count);
    } else if (--ch.loopCounter == 0) {
        return;
    }
    // The row stays set after the loop ends: the next pattern starts there.
    c.song.breakRow = ch.loopRow;
    // EndRow sends the next row to loopRow and leaves the order alone.
    c.song.loopJump = true;
}

void ExtendedOnRowTick(ChannelTick& t, const TickContext& c, std::uint8_t param) noexcept {
    Ft2Channel& ch = t.ch;
    const int x = Low(param);
    switch (High(param)) {
    case FinePortaUp:
        if (x != 0) {
            // Fine slides move 4 units per step: E13 changes the period by 12. Period stays within
            // 1..31999.
            ch.finePortaUpSpeed = static_cast<std::uint8_t>(x << 2);
        }
        SetPeriod(t, std::max(ch.realPeriod - ch.finePortaUpSpeed, 1));
        break;
    case FinePortaDown:
        if (x != 0) {
            ch.finePortaDownSpeed = static_cast<std::uint8_t>(x << 2);
        }
        SetPeriod(t, std::min(ch.realPeriod + ch.finePortaDownSpeed, highestSlidePeriod));
        break;
    case GlissandoControl:
        // TonePortamento reads this to snap its output to semitones.
        ch.glissando = static_cast<std::uint8_t>(x);
        break;
    case VibratoControl:
        // The low nibble of waveControl holds vibrato's wave and reset bit, and the high nibble
        // tremolo's.
        ch.waveControl = static_cast<std::uint8_t>((ch.waveControl & 0xF0) | x);
        break;
    case PatternLoop:
        PatternLoopRow(ch, c, x);
        break;
    case TremoloControl:
        ch.waveControl = static_cast<std::uint8_t>((ch.waveControl & 0x0F) | (x << 4));
        break;
    case RetrigNote:
        // E90 retriggers once, on the row tick; E9x with x > 0 acts on the other ticks.
        if (x == 0) {
            StartTone(t, c, 0, 0, 0);
            RetriggerInstrument(ch);
        }
        break;
    case FineVolumeUp:
        if (x != 0) {
            ch.fineVolumeUpSpeed = static_cast<std::uint8_t>(x);
        }
        AddVolume(t, ch.fineVolumeUpSpeed);
        break;
    case FineVolumeDown:
        if (x != 0) {
            ch.fineVolumeDownSpeed = static_cast<std::uint8_t>(x);
        }
        AddVolume(t, -ch.fineVolumeDownSpeed);
        break;
    case NoteCut:
        // EC0 cuts at once; ECx with x > 0 cuts on tick x.
        if (x == 0) {
            ch.realVolume = 0;
            ch.outVolume = 0;
            t.wants |= wantVolume;
        }
        break;
    case PatternDelay:
        // EEx asks for x extra plays of the row: EE2 plays it three times.
        c.song.rowDelay = x + 1;
        break;
    default:
        break;
    }
}

// On the read tick only the set volume, the fine slides 8/9, vibrato speed A and panning C act.
// The column's F is handled earlier in ReadCell.
void VolumeColumnOnRowTick(ChannelTick& t) noexcept {
    Ft2Channel& ch = t.ch;
    const std::uint8_t v = ch.volumeColumn;
    const int y = Low(v);
    if (v >= 0x10 && v <= 0x50) {
        ch.realVolume = v - 0x10;
        ch.outVolume = ch.realVolume;
        t.wants |= wantVolume;
        return;
    }
    switch (High(v)) {
    case 0x8:
        AddVolume(t, -y);
        break;
    case 0x9:
        AddVolume(t, y);
        break;
    case 0xA:
        // Stored x 4, the same scale as 4xy's speed.
        ch.vibratoSpeed = static_cast<std::uint8_t>(y << 2);
        break;
    case 0xC:
        // A nibble times 16: the rightmost setting is 240, not 255.
        ch.outPanning = y << 4;
        t.wants |= wantPanning;
        break;
    default:
        break;
    }
}

// The volume column runs before the effect, so an effect on the same row overrides it. Effects
// 1..7, A, H, K, P and T act only on the other ticks.
void EffectsOnRowTick(ChannelTick& t, const TickContext& c) noexcept {
    Ft2Channel& ch = t.ch;
    VolumeColumnOnRowTick(t);
    const std::uint8_t p = ch.param;
    switch (static_cast<Effect>(ch.effect)) {
    case Effect::SetPanning:
        // Writes the heard panning directly over the full 0..255 range.
        ch.outPanning = p;
        t.wants |= wantPanning;
        break;
    case Effect::PositionJump:
        // breakRow is reset to 0. A D in a later channel sets the row again, but one in an earlier
        // channel is lost. D10 then B05 plays order 5 from row 0; B05 then D10 plays it from row
        // 10.
        c.song.jumpOrder = p;
        c.song.breakRow = 0;
        c.song.positionJump = true;
        break;
    case Effect::SetVolume:
        ch.realVolume = std::min<int>(p, maximumVolume);
        ch.outVolume = ch.realVolume;
        t.wants |= wantVolume;
        break;
    case Effect::PatternBreak: {
        // Decimal digits as in the other rule set. A row past 63 gives 0, and any order from a B
        // on the row is kept.
        const int row = High(p) * 10 + Low(p);
        c.song.breakRow = row <= 63 ? row : 0;
        c.song.positionJump = true;
        break;
    }
    case Effect::Extended:
        ExtendedOnRowTick(t, c, p);
        break;
    case Effect::SetSpeed:
        // F00 is ignored here: speed never becomes 0.
        if (p >= 32) {
            SetTempo(c.module, p);
        } else if (p > 0) {
            c.module.speed = p;
        }
        break;
    case Effect::SetGlobalVolume:
        c.module.globalVolume = std::min<int>(p, maximumVolume);
        // Channels already finished this tick hear the change one tick late.
        AskEveryVolume(c);
        break;
    case Effect::SetEnvelopePosition:
        SetEnvelopePositionTo(ch, p);
        break;
    case Effect::MultiRetrig:
        // A volume set beside it (other than to 0) skips the row's first tick.
        if (ch.volumeColumn <= 0x10 || ch.volumeColumn > 0x50) {
            ApplyMultiRetrig(t, c, p);
        }
        break;
    case Effect::ExtraFinePortamento:
        // Extra fine slides move 1 unit per step: X13 changes the period by 3, against 12 for E13.
        if (High(p) == 1) {
            if (Low(p) != 0) {
                ch.extraFineUpSpeed = static_cast<std::uint8_t>(Low(p));
            }
            SetPeriod(t, std::max(ch.realPeriod - ch.extraFineUpSpeed, 1));
        } else if (High(p) == 2) {
            if (Low(p) != 0) {
                ch.extraFineDownSpeed = static_cast<std::uint8_t>(Low(p));
            }
            SetPeriod(t, std::min(ch.realPeriod + ch.extraFineDownSpeed, highestSlidePeriod));
        }
        break;
    default:
        break;
    }
}

// The delayed cell of EDx, on its tick: the note (or the last one again), the volume and panning
// of an instrument number beside it, the envelopes from the start, and a volume or panning set in
// the volume column.
void PlayDelayedCell(ChannelTick& t, const TickContext& c) noexcept {
    Ft2Channel& ch = t.ch;
    // Effect 0 is passed, so neither E5x nor a sample offset applies to a delayed note.
    StartTone(t, c, ch.cellNote, 0, 0);
    if (ch.cellInstrument != 0) {
        ResetVolumes(t);
    }
    // Envelopes and fade-out restart even without an instrument number.
    RetriggerInstrument(ch);
    if (ch.volumeColumn >= 0x10 && ch.volumeColumn <= 0x50) {
        ch.realVolume = ch.volumeColumn - 0x10;
        ch.outVolume = ch.realVolume;
    } else if (ch.volumeColumn >= 0xC0 && ch.volumeColumn <= 0xCF) {
        ch.outPanning = Low(ch.volumeColumn) << 4;
    }
}

void ExtendedOnOtherTick(ChannelTick& t, const TickContext& c, std::uint8_t param) noexcept {
    Ft2Channel& ch = t.ch;
    const int x = Low(param);
    switch (High(param)) {
    case RetrigNote:
        // E93 retriggers on ticks 3, 6...; tick 0 belongs to E90 alone.
        if (x != 0 && c.ticksDone % x == 0) {
            StartTone(t, c, 0, 0, 0);
            RetriggerInstrument(ch);
        }
        break;
    case NoteCut:
        if (c.ticksDone == x) {
            ch.realVolume = 0;
            ch.outVolume = 0;
            t.wants |= wantVolume;
        }
        break;
    case NoteDelay:
        // EDx plays the whole delayed cell on tick x. With speed 6, ED7 never plays it.
        if (c.ticksDone == x) {
            PlayDelayedCell(t, c);
        }
        break;
    default:
        break;
    }
}

void VolumeColumnOnOtherTick(ChannelTick& t, const TickContext& c) noexcept {
    Ft2Channel& ch = t.ch;
    const int y = Low(ch.volumeColumn);
    switch (High(ch.volumeColumn)) {
    // Slides 6 and 7 repeat on every tick but the read one.
    case 0x6:
        AddVolume(t, -y);
        break;
    case 0x7:
        AddVolume(t, y);
        break;
    case 0xB:
        // A zero depth keeps the last one, which it shares with 4xy.
        if (y != 0) {
            ch.vibratoDepth = static_cast<std::uint8_t>(y);
        }
        ApplyVibrato(t);
        break;
    case 0xD: {
        // Without memory; a parameter of 0 moves the panning hard left.
        const int panned = ch.outPanning + ((0 - y) & 0xFF);
        ch.outPanning = panned < 256 ? 0 : panned & 0xFF;
        t.wants |= wantPanning;
        break;
    }
    case 0xE:
        // Slides right, stopping at 255.
        ch.outPanning = std::min(ch.outPanning + y, 255);
        t.wants |= wantPanning;
        break;
    case 0xF:
        TonePortamento(t, c);
        break;
    default:
        break;
    }
}

void EffectsOnOtherTick(ChannelTick& t, const TickContext& c) noexcept {
    Ft2Channel& ch = t.ch;
    VolumeColumnOnOtherTick(t, c);
    const std::uint8_t p = ch.param;
    // An empty cell reads as 000 and must not touch the pitch.
    if (Is(ch.effect, Effect::Arpeggio) && p == 0) {
        return;
    }
    switch (static_cast<Effect>(ch.effect)) {
    case Effect::Arpeggio: {
        const int step = ArpeggioStep(c.ticksLeft);
        // Step 0 restores the real period. Other steps move up from the nearest semitone rather
        // than from the exact period.
        if (step == 0) {
            ch.outPeriod = ch.realPeriod;
        } else {
            const int semitones = step == 1 ? High(p) : Low(p);
            ch.outPeriod = RelocateTone(c.linear, ch.realPeriod, semitones, ch.finetune);
        }
        t.wants |= wantPitch;
        break;
    }
    case Effect::PortamentoUp:
        if (p != 0) {
            ch.portaUpSpeed = p;
        }
        // 102 moves 8 per tick, down to a floor of 1; 100 reuses the last speed.
        SetPeriod(t, std::max(ch.realPeriod - ch.portaUpSpeed * 4, 1));
        break;
    case Effect::PortamentoDown:
        if (p != 0) {
            ch.portaDownSpeed = p;
        }
        SetPeriod(t, std::min(ch.realPeriod + ch.portaDownSpeed * 4, highestSlidePeriod));
        break;
    case Effect::TonePortamento:
        TonePortamento(t, c);
        break;
    case Effect::Vibrato:
        // Nibbles are read every tick: 4xy sets depth y and speed x x 4, and a zero nibble keeps
        // its memory.
        if (Low(p) != 0) {
            ch.vibratoDepth = static_cast<std::uint8_t>(Low(p));
        }
        if (High(p) != 0) {
            ch.vibratoSpeed = static_cast<std::uint8_t>(High(p) << 2);
        }
        ApplyVibrato(t);
        break;
    case Effect::TonePortamentoVolumeSlide:
        TonePortamento(t, c);
        // 5xy's parameter is the volume slide's; the portamento keeps its stored speed and target.
        SlideVolume(t, p);
        break;
    case Effect::VibratoVolumeSlide:
        ApplyVibrato(t);
        SlideVolume(t, p);
        break;
    case Effect::Tremolo:
        ApplyTremolo(t, p);
        break;
    case Effect::VolumeSlide:
        SlideVolume(t, p);
        break;
    case Effect::Extended:
        ExtendedOnOtherTick(t, c, p);
        break;
    case Effect::GlobalVolumeSlide: {
        // The memory lives in the song, so all channels share one H speed.
        std::uint8_t speed = p != 0 ? p : c.song.globalVolumeSlideSpeed;
        c.song.globalVolumeSlideSpeed = speed;
        if (High(speed) != 0) {
            c.module.globalVolume = std::min(c.module.globalVolume + High(speed), maximumVolume);
        } else {
            c.module.globalVolume = std::max(c.module.globalVolume - Low(speed), 0);
        }
        AskEveryVolume(c);
        break;
    }
    case Effect::KeyOff:
        // Kxx releases on tick xx; K00 was handled when the cell was read, and xx at or past speed
        // never fires.
        if (c.ticksDone == p) {
            ReleaseKey(t);
        }
        break;
    case Effect::PanningSlide: {
        // P00 reuses the last speed; the high nibble wins and the panning stays in 0..255.
        if (p != 0) {
            ch.panningSlideSpeed = p;
        }
        const std::uint8_t speed = ch.panningSlideSpeed;
        if (High(speed) != 0) {
            ch.outPanning = std::min(ch.outPanning + High(speed), 255);
        } else {
            ch.outPanning = std::max(ch.outPanning - Low(speed), 0);
        }
        t.wants |= wantPanning;
        break;
    }
    case Effect::MultiRetrig:
        ApplyMultiRetrig(t, c, p);
        break;
    case Effect::Tremor:
        ApplyTremor(t, p);
        break;
    default:
        break;
    }
}

bool IsNoteDelay(std::uint8_t effect, std::uint8_t param) noexcept {
    // ED0 does not delay: the cell plays on the read tick as usual.
    return Is(effect, Effect::Extended) && High(param) == NoteDelay && Low(param) != 0;
}

// The first tick of a row that is read, not repeated: note, instrument, volume column, effects.
void ReadCell(ChannelTick& t, const TickContext& c, const PatternCell& cell) noexcept {
    Ft2Channel& ch = t.ch;
    // An arpeggio or an effect-column vibrato ends with its row: the note's own period returns.
    const bool arpeggioEnds = Is(ch.effect, Effect::Arpeggio) && ch.param != 0;
    const auto isVibrato = [](std::uint8_t effect) {
        return Is(effect, Effect::Vibrato) || Is(effect, Effect::VibratoVolumeSlide);
    };
    const bool vibratoEnds = isVibrato(ch.effect) && !isVibrato(cell.effect);
    if (arpeggioEnds || vibratoEnds) {
        ch.outPeriod = ch.realPeriod;
        t.wants |= wantPitch;
    }
    ch.volumeColumn = cell.volume;
    ch.effect = cell.effect;
    ch.param = cell.param;
    std::uint8_t note = cell.note == noteKeyOff ? keyOffNote : cell.note;
    ch.cellNote = note;
    ch.cellInstrument = cell.instrument;
    std::uint8_t instrument = cell.instrument;
    if (instrument != 0) {
        // Instrument number 0 keeps the last one for later notes.
        ch.instrumentNumber = instrument;
    }
    // The cell is stored but nothing runs this tick, not even its row-tick effects.
    if (IsNoteDelay(ch.effect, ch.param)) {
        return;  // the whole cell waits for its tick
    }
    // K00 releases the key in place of whatever note stands beside it.
    if (Is(ch.effect, Effect::KeyOff) && ch.param == 0) {
        note = keyOffNote;
    }
    if (High(ch.volumeColumn) == 0xF) {
        // The volume column's tone portamento comes first; its speed shares the memory of 3xx.
        if (Low(ch.volumeColumn) != 0) {
            // Shifted by 6 to match 3xx, which shifts by 2: volume-column F4 and 340 both give
            // 256.
            ch.portaSpeed = Low(ch.volumeColumn) << 6;
        }
        PreparePortamento(t, c, note, instrument);
        EffectsOnRowTick(t, c);
        return;
    }
    if (Is(ch.effect, Effect::TonePortamento) || Is(ch.effect, Effect::TonePortamentoVolumeSlide)) {
        // Only 3xx sets a speed; 5xy uses the last one.
        if (Is(ch.effect, Effect::TonePortamento) && ch.param != 0) {
            ch.portaSpeed = ch.param << 2;
        }
        PreparePortamento(t, c, note, instrument);
        EffectsOnRowTick(t, c);
        return;
    }
    if (note != 0) {
        // The effect and parameter go with the note for E5x finetune and 9xx offset.
        StartTone(t, c, note, ch.effect, ch.param);
    }
    // An instrument number without a note still resets volumes and restarts envelopes on the
    // playing sample.
    if (instrument != 0) {
        ResetVolumes(t);
        if (note != keyOffNote) {
            RetriggerInstrument(ch);
        }
    }
    EffectsOnRowTick(t, c);
}

// One envelope tick. The tick counts on before the point is looked at, so a fresh envelope
// (tick 0xFFFF) reads its first point on its first tick. Returns true when the value moved to a
// point this tick rather than along a slope.
void StepEnvelope(std::uint16_t& tick, std::int32_t& point, std::int32_t& amp, std::int32_t& delta,
                  const std::array<EnvelopePoint, maxEnvelopePoints>& points, int count, std::uint8_t type,
                  int sustain, int loopStart, int loopEnd, bool held) noexcept {
    // Does nothing for an envelope with no points.
    if (count <= 0) {
        return;
    }
    auto x = [&](int i) { return static_cast<int>(points[static_cast<std::size_t>(i)].x); };
    auto y = [&](int i) { return static_cast<int>(points[static_cast<std::size_t>(i)].y); };
    bool reachedSlope = false;
    // The point is pulled into range before any point is read.
    point = std::clamp(point, 0, count - 1);
    tick = static_cast<std::uint16_t>(tick + 1);
    // From (0,64),(16,0), a fresh tick wraps to 0 and reads point 0, giving amp 16384, point 1 and
    // delta -1024. Tick 1 gives 15360; tick 16 reaches the last point and sets delta 0 at amp 0.
    if (tick == x(point)) {
        amp = y(point) << 8;
        int at = point;
        const bool sustainHere = (type & envelopeSustain) != 0 && at == sustain;
        if ((type & envelopeLoop) != 0 && at == loopEnd && (!sustainHere || held) && loopStart < count) {
            at = loopStart;
            tick = static_cast<std::uint16_t>(x(at));
            amp = y(at) << 8;
        }
        const int next = at + 1;
        if (next < count) {
            // While the key is held the tick passes the sustain point with delta 0, so the value
            // stays. ReleaseKey sets the tick back so the point is reached again.
            if ((type & envelopeSustain) != 0 && held && at == sustain) {
                delta = 0;  // held at the sustain point until the key is released
            } else {
                point = next;
                delta = 0;
                // Points sharing an x give a flat step with no division.
                if (x(next) > x(at)) {
                    delta = ((y(next) - y(at)) << 8) / (x(next) - x(at));
                    reachedSlope = true;
                }
            }
        } else {
            delta = 0;
        }
    }
    if (!reachedSlope) {
        // A tick that starts a new slope keeps the point's exact level; the slope applies from the
        // next tick.
        amp = std::clamp(amp + delta, 0, envelopeFull);
    }
}

// Fade-out, both envelopes and instrument vibrato for this tick; then the voice.
void FinishTick(ChannelTick& t, const TickContext& c, mixer::Voice& voice) noexcept {
    Ft2Channel& ch = t.ch;
    const Instrument& instrument = InstrumentOf(ch);
    // Set by G or H in any channel, and taken up here once.
    if (ch.volumeAsked) {
        ch.volumeAsked = false;
        t.wants |= wantVolume;
    }
    if (ch.keyOff) {
        // A fadeout of 4096 silences the note after 16 ticks. The speed is zeroed at 0 so nothing
        // keeps subtracting.
        if (ch.fadeoutSpeed > 0) {
            ch.fadeoutVolume -= ch.fadeoutSpeed;
            if (ch.fadeoutVolume <= 0) {
                ch.fadeoutVolume = 0;
                ch.fadeoutSpeed = 0;
            }
        }
        t.wants |= wantVolume;
    }
    // Key-off is read after the cell and effects, so a release on this tick already lets the
    // sustain go.
    const bool held = !ch.keyOff;
    if ((instrument.volumeType & envelopeOn) != 0) {
        StepEnvelope(ch.volumeEnvelopeTick, ch.volumeEnvelopePoint, ch.volumeEnvelopeAmp, ch.volumeEnvelopeDelta,
                     instrument.volumeEnvelope, instrument.volumePointCount, instrument.volumeType,
                     instrument.volumeSustain, instrument.volumeLoopStart, instrument.volumeLoopEnd, held);
        // Envelopes re-request volume or panning every tick they are on.
        t.wants |= wantVolume;
    }
    if ((instrument.panningType & envelopeOn) != 0) {
        StepEnvelope(ch.panningEnvelopeTick, ch.panningEnvelopePoint, ch.panningEnvelopeAmp,
                     ch.panningEnvelopeDelta, instrument.panningEnvelope, instrument.panningPointCount,
                     instrument.panningType, instrument.panningSustain, instrument.panningLoopStart,
                     instrument.panningLoopEnd, held);
        t.wants |= wantPanning;
    }
    std::int32_t period = ch.outPeriod;
    if (instrument.autoVibratoDepth > 0) {
        int amp = ch.autoVibratoAmp;
        if (ch.autoVibratoSweep > 0) {
            // The depth grows only while the key is held; once released, the growth step alone plays.
            amp = ch.autoVibratoSweep;
            if (!ch.keyOff) {
                // While held the depth grows by the sweep step each tick until it passes the full
                // depth, then stays there and the sweep ends.
                amp += ch.autoVibratoAmp;
                if ((amp >> 8) > instrument.autoVibratoDepth) {
                    amp = instrument.autoVibratoDepth << 8;
                    ch.autoVibratoSweep = 0;
                }
                ch.autoVibratoAmp = amp;
            }
        }
        // The position advances before it is read, so the first tick after a trigger reads
        // position rate.
        ch.autoVibratoPosition = static_cast<std::uint8_t>(ch.autoVibratoPosition + instrument.autoVibratoRate);
        const int position = ch.autoVibratoPosition;
        int value = 0;
        switch (instrument.autoVibratoType) {
        case 1:
            // Types 1..3 are worked out here; 0 and any other type read the sine table.
            value = position > 127 ? 64 : -64;
            break;
        case 2:
            // Type 2: position 0 gives 0, 126 gives 63 and 128 gives -64.
            value = (((position >> 1) + 64) & 127) - 64;
            break;
        case 3:
            value = ((64 - (position >> 1)) & 127) - 64;
            break;
        default:
            value = autoVibratoSine[static_cast<std::size_t>(position)];
            break;
        }
        // Full amp is depth << 8, so this is value x depth / 64: with depth 8 and value -64 the
        // period falls by 8.
        period += (value * amp) >> 14;
        if (period > highestSlidePeriod) {
            period = 0;
        }
        t.wants |= wantPitch;
    }

    if (ch.trigger) {
        ch.trigger = false;
        // An offset past the sample's end, or a sample without data, silences the voice.
        const Sample& sample = ch.sample != nullptr ? *ch.sample : emptySample;
        const std::uint64_t end = static_cast<std::uint64_t>(sample.loopStart) + sample.loopLength;
        // A restart always plays forward from a whole sample position.
        voice.positionFraction = 0;
        voice.startOffset = 0;
        voice.direction = mixer::Direction::Forward;
        if (sample.data != nullptr && ch.startPosition < end) {
            // An offset past the end leaves the channel silent; nothing picks the note up again.
            voice.sample = &sample;
            voice.position = static_cast<std::int32_t>(ch.startPosition);
        } else {
            voice.sample = nullptr;
            voice.position = 0;
        }
    }
    if ((t.wants & (wantVolume | wantPanning)) != 0) {
        // Every factor is 1.0 at full: 64 volume, envelope 16384, fade-out 65536 and global 64,
        // which leaves fullGain, or 127 on the voice.
        const double envelope = (instrument.volumeType & envelopeOn) != 0 ? ch.volumeEnvelopeAmp / 16384.0 : 1.0;
        const double volume = ch.outVolume / 64.0 * envelope * (ch.fadeoutVolume / 65536.0) *
                              (c.module.globalVolume / 64.0) * fullGain;
        // Without a panning request the last finalPanning is reused, so a volume change alone
        // keeps the old panning.
        if ((t.wants & wantPanning) != 0) {
            int panning = ch.outPanning;
            if ((instrument.panningType & envelopeOn) != 0) {
                // room is the distance to the nearer edge. The envelope's offset from its centre,
                // scaled by 1/8192, moves the panning by at most that much: from 192, a full
                // envelope adds 64 and the clamp gives 255.
                const int room = 128 - std::abs(panning - 128);
                panning += ((ch.panningEnvelopeAmp - envelopeCentre) * room) >> 13;
            }
            ch.finalPanning = std::clamp(panning, 0, 255);
        }
        const int panning = ch.finalPanning;
        const StereoLevels levels = SquareRootPan(volume, panning);
        // Scaled to 0..255 for the voice's plain volume fields.
        voice.volume = static_cast<std::int32_t>(volume * 255.0);
        voice.volumeCopy = voice.volume;
        voice.panning = panning;
        voice.panningCopy = panning;
        voice.volumeLeft = levels.left;
        voice.volumeRight = levels.right;
    }
    if ((t.wants & wantPitch) != 0) {
        const std::int32_t mixRate = c.module.mixRate;
        // Uses the period with instrument vibrato, but only when pitch was requested; auto vibrato
        // requests it every tick.
        voice.frequency = Ft2Frequency(c.linear, period, mixRate);
        const Step step = FrequencyStep(voice.frequency, mixRate);
        voice.step = step.whole;
        voice.stepFraction = step.fraction;
    }
}

int RowCount(const Module& module) noexcept {
    const Pattern* pattern = CurrentPattern(module);
    // A missing or empty pattern counts as one row.
    return pattern != nullptr ? std::max(pattern->rows, 1) : 1;
}

// After a row's last tick: a repetition of the row, a pattern loop, a break or jump, or the next row.
void EndRow(Module& module, Ft2Song& song) noexcept {
    // EEx repeats come first: the same row plays again and pending breaks wait until the repeats
    // are done.
    if (song.repeatsLeft > 0) {
        --song.repeatsLeft;
        song.repeating = true;
        module.nextRow = module.row;
        return;
    }
    song.repeating = false;
    int row = module.row + 1;
    // A pattern loop jumps back inside the same pattern without changing order.
    if (song.loopJump) {
        song.loopJump = false;
        row = song.breakRow;
    }
    // Past the last row, or after B or D, the next order starts at breakRow. Order 3 with D10 goes
    // to order 4 at row 10.
    if (row >= RowCount(module) || song.positionJump) {
        row = song.breakRow;
        song.breakRow = 0;
        song.positionJump = false;
        int order = song.jumpOrder >= 0 ? song.jumpOrder : module.orderPosition + 1;
        song.jumpOrder = -1;
        // Past the song's end playback wraps to restartPosition when it is valid, otherwise to
        // order 0.
        if (order >= module.songLength) {
            order = module.restartPosition >= 0 && module.restartPosition < module.songLength ? module.restartPosition
                                                                                              : 0;
        }
        module.nextOrder = order;
    }
    module.nextRow = row;
}

}  // namespace

// Every channel and the song start from their default state.
void StartFt2(Ft2Song& song, Ft2Channel* channels, int channelCount) noexcept {
    song = Ft2Song{};
    for (int k = 0; k < channelCount; ++k) {
        channels[k] = Ft2Channel{};
    }
}

// Pending jumps, breaks, delays and pattern loops are cleared; only the song-wide H memory
// survives.
void Ft2ForgetRowState(Ft2Song& song, Ft2Channel* channels, int channelCount) noexcept {
    const std::uint8_t globalVolumeSlideSpeed = song.globalVolumeSlideSpeed;
    song = Ft2Song{};
    song.globalVolumeSlideSpeed = globalVolumeSlideSpeed;
    for (int k = 0; k < channelCount; ++k) {
        channels[k].loopRow = 0;
        channels[k].loopCounter = 0;
    }
}

void Ft2Tick(Module& module, Ft2Song& song, Ft2Channel* channels, mixer::Voice* voices, int channelCount) noexcept {
    if (module.tick == 0) {
        // -1 means nothing pending; otherwise tick 0 takes over the position EndRow chose.
        if (module.nextOrder >= 0) {
            module.orderPosition = module.nextOrder;
        }
        if (module.nextRow >= 0) {
            module.row = module.nextRow;
        }
        module.nextOrder = -1;
        module.nextRow = -1;
    }
    // While a row repeats for EEx, tick 0 runs the other-tick effects instead of re-reading the
    // cell.
    const bool readRow = module.tick == 0 && !song.repeating;
    // Speed 0 is treated as 1.
    const int speed = std::max(module.speed, 1);
    TickContext context{module, song, channels, channelCount, IsLinear(module), module.tick, speed - module.tick};
    const Pattern* pattern = CurrentPattern(module);
    if (readRow) {
        // Cleared only when the row is read, so repeats do not reload it.
        song.rowDelay = 0;
    }
    for (int k = 0; k < channelCount; ++k) {
        ChannelTick t{channels[k]};
        if (readRow) {
            const PatternCell& cell = pattern != nullptr ? CellAt(module, *pattern, module.row, k) : emptyCell;
            ReadCell(t, context, cell);
        } else {
            EffectsOnOtherTick(t, context);
        }
        FinishTick(t, context, voices[k]);
    }
    // EE2 sets rowDelay 3, leaving 2 repeats for EndRow.
    if (readRow && song.rowDelay > 0) {
        song.repeatsLeft = song.rowDelay - 1;
    }
    ++module.tick;
    // Read again after the channels, so an Fxx on this row already decides where the row ends.
    if (module.tick >= std::max(module.speed, 1)) {
        module.tick = 0;
        EndRow(module, song);
    }
}

bool Ft2ReadsRow(const Module& module, const Ft2Song& song) noexcept {
    // The same test Ft2Tick uses to decide whether cells are read.
    return module.tick == 0 && !song.repeating;
}

std::uint64_t Ft2RowKey(const Module& module, const Ft2Channel* channels, int channelCount) noexcept {
    // A pending position counts in place of the current one. The order takes the top 8 bits, the
    // row the next 16 and the loops hash the low 40.
    const std::uint64_t order =
        static_cast<std::uint32_t>(module.nextOrder >= 0 ? module.nextOrder : module.orderPosition);
    const std::uint64_t row = static_cast<std::uint32_t>(module.nextRow >= 0 ? module.nextRow : module.row);
    // FNV-1a over the loops under way; the position itself keeps its own bits.
    std::uint64_t loops = 14695981039346656037ull;
    for (int k = 0; k < channelCount; ++k) {
        // Channels with no loop under way add nothing, so a position without loops always gives
        // the same key.
        if (channels[k].loopCounter != 0) {
            for (const std::uint64_t byte : {static_cast<std::uint64_t>(k), std::uint64_t{channels[k].loopCounter}}) {
                loops = (loops ^ byte) * 1099511628211ull;
            }
        }
    }
    return ((order & 0xFF) << 56) ^ ((row & 0xFFFF) << 40) ^ (loops & 0xFFFFFFFFFFull);
}

std::int32_t Ft2Period(bool linear, int index) noexcept {
    // The index is clamped into the table. Linear: index 784 gives 4608.
    index = std::clamp(index, 0, periodTableSize - 1);
    if (linear) {
        return 7744 - 4 * index;
    }
    return amigaPeriods[static_cast<std::size_t>(index)];
}

std::int32_t Ft2Frequency(bool linear, std::int32_t period, std::int32_t mixRate) noexcept {
    // A period of 0 or less plays at 0 Hz.
    if (period <= 0) {
        return 0;
    }
    if (linear) {
        return PeriodFrequency(true, period, 0, mixRate);
    }
    // Period 1712 plays at 8363 Hz. The result is capped at 255 times the mix rate.
    const double frequency = 8363.0 * 1712.0 / static_cast<double>(period);
    return static_cast<std::int32_t>(std::min(frequency, 255.0 * static_cast<double>(mixRate)));
}

StereoLevels SquareRootPan(double gain, int panning) noexcept {
    // Panning outside 0..255 is clamped first.
    panning = std::clamp(panning, 0, 255);
    const auto level = [&](int n) {
        const double value = gain * 65535.0 * panLaw[static_cast<std::size_t>(n)] / 65536.0;
        return static_cast<std::uint16_t>(std::clamp(std::lround(value), 0L, 65535L));
    };
    // Left uses 256 - panning and right uses panning. At 128 both sides get about 0.707 of the
    // gain. At 255 the left keeps panLaw[1] = 4096, a sixteenth.
    return StereoLevels{level(256 - panning), level(panning)};
}

}  // namespace player
