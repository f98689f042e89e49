// player/Module.h: the loaded song (header values, names, order table, patterns, instruments,
// samples) and the position state the replay and the song's rendering keep in it.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mixer/Sample.h"

namespace player {

// The samples of the module are the mixer's records.
using mixer::emptySample;
using mixer::LoopType;
using mixer::Sample;
using mixer::sampleGuardFrames;

// Channels the replay and the mixer drive; a file with more keeps its extra columns unplayed.
constexpr int maxChannels = 32;
constexpr int orderTableSize = 256;
constexpr int maxSamplesPerInstrument = 16;
// Cells name instruments 1..128, so later instruments could never sound.
constexpr int maxInstruments = 128;
constexpr int keymapSize = 96;
constexpr int maxEnvelopePoints = 12;

constexpr std::uint8_t noteNone = 0;
constexpr std::uint8_t noteKeyOff = 255;  // stored as 97 in the file

// One pattern cell. note: 0 none, 1..96 (1 the lowest), 255 key-off; instrument: 0 none, 1..128;
// volume: the volume-column command; effect: 0..35 for 0..9 and A..Z.
struct PatternCell {
    std::uint8_t note = 0;
    std::uint8_t instrument = 0;
    std::uint8_t volume = 0;
    std::uint8_t effect = 0;
    std::uint8_t param = 0;
};

struct Pattern {
    std::int32_t rows = 0;  // 0..65535
    // rows x Module::storedChannelCount cells, row-major (row r, channel k at r * stride + k);
    // null when the pattern stores no cells: 0 rows, or every cell empty (packed size 0).
    // Read through CellAt, which answers an empty cell for the null case.
    std::unique_ptr<PatternCell[]> cells;
};

struct EnvelopePoint {
    std::uint16_t x = 0;  // tick
    std::uint16_t y = 0;  // 0..64; panning 32 = centre
};

// Bits of Instrument::volumeType and panningType.
constexpr std::uint8_t envelopeOn = 1;
constexpr std::uint8_t envelopeSustain = 2;
constexpr std::uint8_t envelopeLoop = 4;

constexpr std::array<const Sample*, maxSamplesPerInstrument> EmptySampleSlots() {
    std::array<const Sample*, maxSamplesPerInstrument> slots{};
    slots.fill(&emptySample);
    return slots;
}

// After loading: point counts <= 12, the sustain and loop indices lie below the count (else that
// feature's bit is off), point x values rise strictly, y values lie in 0..64.
struct Instrument {
    std::int32_t sampleCount = 0;  // 0..16
    // Never null: slots from sampleCount on, and all slots of an empty instrument, are &emptySample.
    std::array<const Sample*, maxSamplesPerInstrument> samples = EmptySampleSlots();
    // Sample slot for each note index 0..95; 16 or more means no sample (loader writes 16 for those).
    std::array<std::uint8_t, keymapSize> keymap{};
    std::array<EnvelopePoint, maxEnvelopePoints> volumeEnvelope{};
    std::array<EnvelopePoint, maxEnvelopePoints> panningEnvelope{};
    std::uint8_t volumePointCount = 0;
    std::uint8_t panningPointCount = 0;
    std::uint8_t volumeSustain = 0;  // point indices
    std::uint8_t volumeLoopStart = 0;
    std::uint8_t volumeLoopEnd = 0;
    std::uint8_t panningSustain = 0;
    std::uint8_t panningLoopStart = 0;
    std::uint8_t panningLoopEnd = 0;
    std::uint8_t volumeType = 0;  // envelopeOn | envelopeSustain | envelopeLoop
    std::uint8_t panningType = 0;
    std::uint8_t autoVibratoType = 0;
    std::uint8_t autoVibratoSweepTicks = 0;
    std::uint8_t autoVibratoDepth = 0;
    std::uint8_t autoVibratoRate = 0;
    std::uint16_t fadeout = 0;  // twice the stored value, modulo 2^16
    // The records `samples` [0, sampleCount) point to; the addresses stay put while the module lives.
    std::unique_ptr<Sample[]> ownedSamples;
    // As stored (22 bytes each), up to the first zero byte, trailing spaces removed.
    std::string name;
    std::array<std::string, maxSamplesPerInstrument> sampleNames;
};

struct Module;
struct ReplayState;

// One replay tick in place of the replay's own; runs inside a render (the thread that renders).
using TickHandler = void (*)(Module& module, ReplayState& replay) noexcept;
// Fills `buffer` (`byteCount` bytes, `bits` 8 or 16 per value) with final, not delta-coded, sample
// values instead of the file's data; instrument and sample indices count from 0.
using SampleDataHook = void (*)(std::uint8_t* buffer, std::uint32_t byteCount, int bits, int instrumentIndex,
                                int sampleIndex);

constexpr std::int16_t linearFrequencyFlag = 1;  // bit of moduleFlags; clear = Amiga table

// The rules a song is replayed by, chosen before playback starts.
enum class RuleSet : std::uint8_t {
    Design,  // the show's own replay, kept to the bit
    Ft2,     // FastTracker 2's behaviour: every command, its memories and its quirks
};

// Header counts are kept as 32-bit values so that every unsigned 16-bit count of the file fits.
struct Module {
    std::string title;                    // as stored (20 bytes), like an instrument's name
    std::vector<Pattern> patterns;        // patternSlots entries
    std::vector<Instrument> instruments;  // instrumentCount entries
    std::int32_t tickCountdown = 0;       // frames left until the next replay tick (rendering)
    std::int32_t samplesPerTick = 0;      // frames per tick (replay)
    std::int32_t songLength = 0;          // 1..256 order entries that make up the song
    std::int32_t restartPosition = 0;     // 0..songLength-1
    std::int32_t channelCount = 0;        // 1..32 channels the replay drives
    std::int32_t usedPatternCount = 0;    // 1 + highest pattern number in orders[0, songLength)
    std::int32_t patternSlots = 0;        // max(stored pattern count, usedPatternCount)
    std::int32_t instrumentCount = 0;     // 0..128
    std::int16_t moduleFlags = 0;         // linearFrequencyFlag
    std::int32_t defaultSpeed = 0;        // ticks per row at start, 0..65535 as stored
    std::int32_t defaultBpm = 0;          // tempo at start, 1..65535
    std::array<std::uint8_t, orderTableSize> orders{};
    std::uint8_t initialGlobalVolume = 0;  // 64 after loading
    RuleSet rules = RuleSet::Design;       // read when playback starts

    // The file's own counts, before clamping; storedChannelCount is also the row stride of cells.
    std::int32_t storedChannelCount = 0;
    std::int32_t storedPatternCount = 0;
    std::int32_t storedInstrumentCount = 0;
    std::int32_t storedSongLength = 0;

    // Replay state: written by the playback start, then only by the thread that renders the song.
    // player::Song's length measure saves and restores these fields; keep it in step with them.
    std::int32_t mixRate = 44100;   // frames per second of the output ticks and pitches are worked out for
    std::int32_t globalVolume = 0;  // 0..64
    std::uint8_t globalVolumeSlide = 0;
    std::int32_t tick = 0;
    std::int32_t speed = 0;
    std::int32_t bpm = 0;
    std::int32_t row = 0;
    std::int32_t orderPosition = 0;
    std::int32_t nextRow = -1;    // -1 = none
    std::int32_t nextOrder = -1;  // -1 = none
    bool jumpSeen = false;        // a position jump (B) ran in the current row

    TickHandler tickHandler = nullptr;         // null: the replay's own tick (tests put others in)
    SampleDataHook sampleDataHook = nullptr;  // from the caller of LoadModule; usually null
};

// The cell every missing or out-of-range cell reads as.
inline const PatternCell emptyCell{};

// The cell of `row` and `channel` of `pattern`; emptyCell when the pattern stores no cells or
// the row or channel lies outside it.
[[nodiscard]] inline const PatternCell& CellAt(const Module& module, const Pattern& pattern, int row,
                                                int channel) {
    if (!pattern.cells || row < 0 || row >= pattern.rows || channel < 0 || channel >= module.storedChannelCount) {
        return emptyCell;
    }
    const std::size_t index = static_cast<std::size_t>(row) * static_cast<std::size_t>(module.storedChannelCount) +
                              static_cast<std::size_t>(channel);
    return pattern.cells[index];
}

}  // namespace player
