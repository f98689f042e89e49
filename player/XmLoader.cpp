/*
 * Builds a Module from an XM file served through stream callbacks or a byte span. LoadModule
 * allocates the module and opens the stream, and ParseXm reads the fixed header and order table,
 * sizes the pattern list from the patterns the orders name, decodes each stored pattern, then
 * reads each instrument with its envelopes, sample headers and sample data. Every read goes
 * through Reader, which clamps positions to the stream size and remembers short reads, so a group
 * of fields is checked once after it is read. A failure leaves its text in `reason` and yields
 * null.
 */
#include "player/XmLoader.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "player/ResourceStream.h"

namespace player {
namespace {

// Seventeen characters, compared in full with the first 17 bytes of the file.
constexpr std::string_view xmMagic = "Extended Module: ";
// 60 (header size field) + 4 + eight 16-bit fields of 2 bytes = 80.
constexpr std::int64_t fixedHeaderEnd = 80;  // offset of the order table
// Header length 4, packing type 1, rows 2, packed size 2.
constexpr std::int64_t patternHeaderBytes = 9;
constexpr std::int64_t instrumentCountsBytes = 29;  // size, name, type, sample count
// Three 32-bit lengths (12), six single bytes (6) and a 22-byte name add up to 40.
constexpr std::int64_t sampleHeaderBytes = 40;
constexpr int emptyPatternRows = 64;
// One past the last valid slot index, so clamping a keymap entry to it keeps every entry at most
// this value.
constexpr std::uint8_t noSampleSlot = maxSamplesPerInstrument;

// With a null `reason`, the text is dropped.
void Fail(std::string* reason, std::string text) {
    if (reason != nullptr) {
        *reason = std::move(text);
    }
}

// Reads little-endian fields from a stream and remembers whether any read came up short, so a
// whole header can be read and checked once. Positions are 64-bit so that offsets built from
// 32-bit file fields cannot overflow; seeks clamp them to the stream.
class Reader {
public:
    // The size is taken by seeking to the end and telling, then the stream is rewound; every later
    // seek and read is clamped to this size.
    explicit Reader(ModuleStream& source) : stream(source) {
        StreamSeek(&stream, 0, seekEnd);
        size = StreamTell(&stream);
        StreamSeek(&stream, 0, seekAbsolute);
    }

    [[nodiscard]] std::int64_t Size() const { return size; }
    [[nodiscard]] std::int64_t Tell() { return StreamTell(&stream); }
    // Never negative, even when the position is past the measured size.
    [[nodiscard]] std::int64_t Left() { return std::max<std::int64_t>(size - Tell(), 0); }
    [[nodiscard]] bool ShortRead() const { return shortRead; }
    void ClearShortRead() { shortRead = false; }

    void Seek(std::int64_t position) {
        // The clamp keeps the position within 0..size, and size came from a 32-bit tell, so the
        // cast to 32 bits cannot lose bits.
        StreamSeek(&stream, static_cast<std::int32_t>(std::clamp<std::int64_t>(position, 0, size)), seekAbsolute);
    }
    void Skip(std::int64_t count) { Seek(Tell() + count); }

    // Copies up to `count` bytes; a short read leaves the rest of `destination` untouched.
    void Bytes(void* destination, std::int64_t count) {
        // A negative or oversized count is clamped before the read and still counts as short.
        // Example: asking for 10 bytes with 4 left returns 4, so shortRead is set.
        const auto wanted = static_cast<std::int32_t>(std::clamp<std::int64_t>(count, 0, size));
        if (StreamRead(destination, wanted, &stream) != wanted || wanted != count) {
            shortRead = true;
        }
    }
    std::uint8_t U8() {
        std::uint8_t byte = 0;
        Bytes(&byte, 1);
        return byte;
    }
    std::uint16_t U16() {
        std::uint8_t bytes[2] = {};
        Bytes(bytes, 2);
        // Little-endian: bytes 0x34 0x12 give 0x1234. A short read leaves zeros in the missing
        // bytes.
        return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
    }
    std::uint32_t U32() {
        std::uint8_t bytes[4] = {};
        Bytes(bytes, 4);
        return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
               static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    }
    // A name field of `count` (at most 32) bytes: up to its first zero byte, trailing spaces
    // removed. Names are not needed to play, so a short read here is no fault of the file.
    std::string Name(std::int64_t count) {
        char bytes[32] = {};
        // The flag is saved and restored around the read so that a cut-off name never fails a
        // load.
        const bool before = shortRead;
        Bytes(bytes, std::min<std::int64_t>(count, sizeof bytes));
        shortRead = before;
        std::size_t length = 0;
        // Without a zero byte, all 32 bytes are kept before the trailing spaces are trimmed.
        while (length < sizeof bytes && bytes[length] != 0) {
            ++length;
        }
        while (length > 0 && bytes[length - 1] == ' ') {
            --length;
        }
        return std::string(bytes, length);
    }

private:
    ModuleStream& stream;
    std::int64_t size = 0;
    bool shortRead = false;
};

// Example: ("pattern", 3, "is cut short") gives "pattern 3 is cut short".
std::string Numbered(const char* what, int index, const char* problem) {
    return std::string(what) + " " + std::to_string(index) + " " + problem;
}

bool ReadHeader(Module& module, Reader& in, std::string* reason) {
    char magic[17] = {};
    in.Bytes(magic, sizeof magic);
    if (in.ShortRead() || std::string_view(magic, sizeof magic) != xmMagic) {
        Fail(reason, "not an XM module");
        return false;
    }
    // The title follows the 17 magic bytes and fills 20 bytes.
    module.title = in.Name(20);
    // Offset 60 holds the header size, counted from this offset; the song fields follow it.
    in.Seek(60);
    const std::uint32_t headerSize = in.U32();
    const std::uint16_t songLength = in.U16();
    const std::uint16_t restartPosition = in.U16();
    const std::uint16_t channels = in.U16();
    const std::uint16_t patternCount = in.U16();
    const std::uint16_t instrumentCount = in.U16();
    module.moduleFlags = static_cast<std::int16_t>(in.U16());
    module.defaultSpeed = in.U16();
    module.defaultBpm = in.U16();
    // The order table needs only the entries the song uses; the rest may be cut off.
    const std::int64_t neededOrders = std::min<std::int64_t>(songLength, orderTableSize);
    // The count is capped at what is left, so a short table does not set the short-read flag by
    // itself. The size check below then requires the used entries. Example: songLength 3 in an
    // 83-byte file passes.
    in.Bytes(module.orders.data(), std::min<std::int64_t>(orderTableSize, in.Left()));
    // The short-read flag here comes from the fields before offset 80.
    if (in.ShortRead() || in.Size() < fixedHeaderEnd + neededOrders) {
        Fail(reason, "truncated header");
        return false;
    }
    if (channels == 0) {
        Fail(reason, "no channels");
        return false;
    }
    if (songLength == 0) {
        Fail(reason, "song length 0");
        return false;
    }
    if (module.defaultBpm == 0) {
        Fail(reason, "default tempo 0 BPM");
        return false;
    }
    module.storedChannelCount = channels;
    // The stored count is kept, because pattern data holds a cell for every stored channel even
    // when fewer are played.
    module.channelCount = std::min<std::int32_t>(channels, maxChannels);
    module.storedSongLength = songLength;
    // An order count above the table size is cut to the table.
    module.songLength = std::min<std::int32_t>(songLength, orderTableSize);
    // A restart position outside the song falls back to position 0.
    module.restartPosition = restartPosition < module.songLength ? restartPosition : 0;
    module.storedPatternCount = patternCount;
    module.storedInstrumentCount = instrumentCount;
    module.instrumentCount = std::min<std::int32_t>(instrumentCount, maxInstruments);
    // Patterns begin headerSize bytes after offset 60; the seek is clamped to the stream.
    in.Seek(60 + static_cast<std::int64_t>(headerSize));
    return true;
}

void CountPatterns(Module& module) {
    // Example: orders 0, 5, 2 with 3 stored patterns give used 6 and slots 6, so every order entry
    // indexes a slot and patterns 3 to 5 get empty rows later.
    int highest = -1;
    for (int i = 0; i < module.songLength; ++i) {
        highest = std::max<int>(highest, module.orders[static_cast<std::size_t>(i)]);
    }
    module.usedPatternCount = highest + 1;
    module.patternSlots = std::max(module.storedPatternCount, module.usedPatternCount);
}

// Decodes rows x stride cells from `data`; cells past the end of the data stay empty.
void DecodeCells(std::span<const std::uint8_t> data, std::span<PatternCell> cells) {
    std::size_t at = 0;
    // Past the end of the data, `next` yields 0, so a cell cut off part-way gets zeros in its
    // remaining fields.
    const auto next = [&]() -> std::uint8_t { return at < data.size() ? data[at++] : 0; };
    for (PatternCell& cell : cells) {
        // Once the data runs out, the remaining cells keep their zeroed contents.
        if (at >= data.size()) {
            break;
        }
        const std::uint8_t first = next();
        // With bit 7 set, bits 0 to 4 say which of the five fields follow. Example: 0x83 brings a
        // note and an instrument, and the other fields are 0. Without bit 7, the byte is the note
        // and four bytes follow.
        if ((first & 0x80) != 0) {
            cell.note = (first & 0x01) != 0 ? next() : 0;
            cell.instrument = (first & 0x02) != 0 ? next() : 0;
            cell.volume = (first & 0x04) != 0 ? next() : 0;
            cell.effect = (first & 0x08) != 0 ? next() : 0;
            cell.param = (first & 0x10) != 0 ? next() : 0;
        } else {
            cell.note = first;
            cell.instrument = next();
            cell.volume = next();
            cell.effect = next();
            cell.param = next();
        }
        // Note 97 in the file is key-off; any higher value other than noteKeyOff becomes noteNone.
        if (cell.note == 97) {
            cell.note = noteKeyOff;
        } else if (cell.note > 97 && cell.note != noteKeyOff) {
            cell.note = noteNone;  // outside the 96-note keymap
        }
        // Instrument numbers above maxInstruments become 0.
        if (cell.instrument > maxInstruments) {
            cell.instrument = 0;
        }
    }
}

bool ReadPattern(Module& module, Pattern& pattern, int index, Reader& in, std::string* reason) {
    const std::int64_t start = in.Tell();
    const std::uint32_t headerLength = in.U32();
    in.Skip(1);  // packing type, always 0
    pattern.rows = in.U16();
    const std::uint16_t packedSize = in.U16();
    if (in.ShortRead()) {
        Fail(reason, Numbered("pattern", index, "is cut short"));
        return false;
    }
    // The data starts headerLength bytes after the pattern start, but never less than 9 bytes
    // after it.
    const std::int64_t dataStart = start + std::max<std::int64_t>(headerLength, patternHeaderBytes);
    // Stored channels, not played ones, because the packed data covers every stored channel.
    const std::int64_t cellCount = static_cast<std::int64_t>(pattern.rows) * module.storedChannelCount;
    // Every cell takes at least one byte, so the packed size bounds what the pattern may hold.
    if (dataStart + packedSize > in.Size() || (packedSize != 0 && cellCount > packedSize)) {
        Fail(reason, Numbered("pattern", index, "is larger than the file"));
        return false;
    }
    if (packedSize != 0 && cellCount > 0) {
        // The cells are allocated with (), so each one starts zeroed before decoding.
        std::unique_ptr<std::uint8_t[]> data(new (std::nothrow) std::uint8_t[packedSize]);
        pattern.cells.reset(new (std::nothrow) PatternCell[static_cast<std::size_t>(cellCount)]());
        if (!data || !pattern.cells) {
            Fail(reason, "out of memory");
            return false;
        }
        in.Seek(dataStart);
        in.Bytes(data.get(), packedSize);
        DecodeCells({data.get(), packedSize}, {pattern.cells.get(), static_cast<std::size_t>(cellCount)});
    }
    // The stream always moves past this pattern's data, even when nothing was decoded, so the next
    // header is read at its place.
    in.Seek(dataStart + packedSize);
    return true;
}

bool ReadPatterns(Module& module, Reader& in, std::string* reason) {
    try {
        // Slots cover both stored and referenced patterns; a failed allocation ends the load
        // instead of throwing.
        module.patterns.resize(static_cast<std::size_t>(module.patternSlots));
    } catch (const std::bad_alloc&) {
        Fail(reason, "out of memory");
        return false;
    }
    // Stored patterns are read in file order, and the first failure stops the load with its
    // reason.
    for (int i = 0; i < module.storedPatternCount; ++i) {
        if (!ReadPattern(module, module.patterns[static_cast<std::size_t>(i)], i, in, reason)) {
            return false;
        }
    }
    // Named by the order table but absent from the file: empty rows, no cell storage.
    for (int i = module.storedPatternCount; i < module.usedPatternCount; ++i) {
        module.patterns[static_cast<std::size_t>(i)].rows = emptyPatternRows;
    }
    return true;
}

// Keeps an envelope inside what the replay can follow: at most 12 points with rising x and y in
// 0..64, and sustain and loop points that exist. A feature that cannot hold is switched off.
void SanitizeEnvelope(std::array<EnvelopePoint, maxEnvelopePoints>& points, std::uint8_t& count,
                      std::uint8_t sustain, std::uint8_t loopStart, std::uint8_t loopEnd, std::uint8_t& type) {
    // Captured before the count is cut, so an envelope stored with fewer than 2 points stays off.
    const bool storedTooFew = count < 2;
    count = std::min<std::uint8_t>(count, maxEnvelopePoints);
    // The count stops at the first point whose x does not rise. Example: x values 0, 10, 10 give a
    // count of 2.
    for (std::uint8_t i = 1; i < count; ++i) {
        if (points[i].x <= points[i - 1].x) {
            count = i;
            break;
        }
    }
    // Every slot is clamped, including those past the count.
    for (EnvelopePoint& point : points) {
        point.y = std::min<std::uint16_t>(point.y, 64);
    }
    // An envelope needs at least two points; otherwise all its type bits are cleared.
    if (storedTooFew || count < 2) {
        type = 0;
    }
    if (sustain >= count) {
        type = static_cast<std::uint8_t>(type & ~envelopeSustain);
    }
    // A loop needs start <= end < count; otherwise only its loop bit is cleared.
    if (loopStart >= count || loopEnd >= count || loopStart > loopEnd) {
        type = static_cast<std::uint8_t>(type & ~envelopeLoop);
    }
}

void ReadEnvelopePoints(std::array<EnvelopePoint, maxEnvelopePoints>& points, Reader& in) {
    // Every slot of the array is read, whatever the point count turns out to be.
    for (EnvelopePoint& point : points) {
        point.x = in.U16();
        point.y = in.U16();
    }
}

// Keymap, envelopes, instrument vibrato and fade-out: the header fields after the sample count.
void ReadInstrumentDetails(Instrument& instrument, Reader& in) {
    for (std::uint8_t& slot : instrument.keymap) {
        // Keymap entries above the slot range are clamped to noSampleSlot.
        slot = std::min(in.U8(), noSampleSlot);
    }
    ReadEnvelopePoints(instrument.volumeEnvelope, in);
    ReadEnvelopePoints(instrument.panningEnvelope, in);
    instrument.volumePointCount = in.U8();
    instrument.panningPointCount = in.U8();
    instrument.volumeSustain = in.U8();
    instrument.volumeLoopStart = in.U8();
    instrument.volumeLoopEnd = in.U8();
    instrument.panningSustain = in.U8();
    instrument.panningLoopStart = in.U8();
    instrument.panningLoopEnd = in.U8();
    instrument.volumeType = in.U8();
    instrument.panningType = in.U8();
    instrument.autoVibratoType = in.U8();
    instrument.autoVibratoSweepTicks = in.U8();
    instrument.autoVibratoDepth = in.U8();
    instrument.autoVibratoRate = in.U8();
    // The stored fade-out is doubled (1000 gives 2000), and only the low 16 bits of the product
    // are kept.
    instrument.fadeout = static_cast<std::uint16_t>(in.U16() * 2u);
    // This runs after every field is read, because the point counts, sustain and loop indices come
    // after the points.
    SanitizeEnvelope(instrument.volumeEnvelope, instrument.volumePointCount, instrument.volumeSustain,
                     instrument.volumeLoopStart, instrument.volumeLoopEnd, instrument.volumeType);
    SanitizeEnvelope(instrument.panningEnvelope, instrument.panningPointCount, instrument.panningSustain,
                     instrument.panningLoopStart, instrument.panningLoopEnd, instrument.panningType);
}

// A sample header as stored; lengths in bytes.
struct StoredSample {
    std::uint32_t lengthBytes = 0;
    std::uint32_t loopStartBytes = 0;
    std::uint32_t loopLengthBytes = 0;
    std::uint8_t volume = 0;
    std::int8_t finetune = 0;
    std::uint8_t type = 0;  // bit 0 forward loop, bit 1 ping-pong, bit 4 16-bit
    std::uint8_t panning = 0;
    std::int8_t relativeNote = 0;
};

StoredSample ReadSampleHeader(Reader& in, std::string& name) {
    StoredSample stored;
    stored.lengthBytes = in.U32();
    stored.loopStartBytes = in.U32();
    stored.loopLengthBytes = in.U32();
    stored.volume = in.U8();
    stored.finetune = static_cast<std::int8_t>(in.U8());
    stored.type = in.U8();
    stored.panning = in.U8();
    stored.relativeNote = static_cast<std::int8_t>(in.U8());
    // One byte between the relative note and the name is not used.
    in.Skip(1);
    name = in.Name(22);
    return stored;
}

// The sample record for a header whose data has `dataBytes` bytes in the file (the stored length,
// cut where the file ends). The loop is kept within the sample.
void DescribeSample(Sample& sample, const StoredSample& stored, std::int64_t dataBytes) {
    const bool sixteenBit = (stored.type & 0x10) != 0;
    const std::int64_t width = sixteenBit ? 2 : 1;
    // Byte counts become frames; an odd last byte of 16-bit data is dropped.
    const std::int64_t length = dataBytes / width;
    sample.bits = sixteenBit ? 16 : 8;
    sample.loopType = LoopType::LoopNone;
    if ((stored.type & 0x01) != 0) {
        sample.loopType = LoopType::LoopForward;
    }
    // Checked after the forward bit, so when both bits are set the sample loops ping-pong.
    if ((stored.type & 0x02) != 0) {
        sample.loopType = LoopType::LoopPingPong;
    }
    std::int64_t loopStart = stored.loopStartBytes / width;
    std::int64_t loopLength = stored.loopLengthBytes / width;
    // A zero-length loop, or one that starts at or past the end, turns looping off.
    if (loopLength == 0 || loopStart >= length) {
        sample.loopType = LoopType::LoopNone;
    }
    // Without a loop, the loop fields span the whole sample.
    if (sample.loopType == LoopType::LoopNone) {
        loopStart = 0;
        loopLength = length;
    }
    // Example: length 1000, loop start 900 and loop length 300 give a loop length of 100.
    loopLength = std::min(loopLength, length - loopStart);
    sample.length = static_cast<std::uint32_t>(length);
    sample.loopStart = static_cast<std::uint32_t>(loopStart);
    sample.loopLength = static_cast<std::uint32_t>(loopLength);
    // Volume is capped at 64.
    sample.volume = std::min<std::uint8_t>(stored.volume, 64);
    sample.finetune = stored.finetune;
    sample.panning = stored.panning;
    sample.relativeNote = stored.relativeNote;
}

// Turns the sample's bytes into 16-bit frames: 8-bit values become the high byte, 16-bit values
// are little-endian; file data is delta-coded, hook data is final.
void DecodeFrames(Sample& sample, const std::uint8_t* bytes, bool deltaCoded) {
    for (std::uint32_t k = 0; k < sample.length; ++k) {
        const auto value = sample.bits == 16 ? static_cast<std::uint16_t>(bytes[2 * k] | bytes[2 * k + 1] << 8)
                                             : static_cast<std::uint16_t>(bytes[k] << 8);
        sample.data[k] = static_cast<std::int16_t>(value);
    }
    if (deltaCoded) {
        // Each value adds the decoded one before it, in unsigned 16-bit arithmetic, so overflow
        // wraps. Example: 8-bit bytes 0x10, 0x05 give 0x1000 and 0x1500.
        for (std::uint32_t k = 1; k < sample.length; ++k) {
            sample.data[k] = static_cast<std::int16_t>(static_cast<std::uint16_t>(sample.data[k]) +
                                                       static_cast<std::uint16_t>(sample.data[k - 1]));
        }
    }
    // The data now holds 16-bit frames whatever the stored width was.
    sample.bits = 16;
}

// The frame after the loop end repeats the frame the mixer continues with, so interpolation
// across the loop end needs no special case.
void WriteLoopGuard(Sample& sample) {
    const std::uint32_t end = sample.loopStart + sample.loopLength;
    // Ping-pong turns back at the end, so the guard repeats the last loop frame; a forward loop
    // continues at the loop start.
    if (sample.loopType == LoopType::LoopPingPong) {
        sample.data[end] = sample.data[end - 1];
    } else if (sample.loopType == LoopType::LoopForward) {
        sample.data[end] = sample.data[sample.loopStart];
    }
}

bool LoadSampleData(const Module& module, Sample& sample, std::int64_t dataOffset, int instrumentIndex,
                    int sampleIndex, Reader& in, std::string* reason) {
    // An empty sample gets no data buffer and no guard.
    if (sample.length == 0) {
        return true;
    }
    // length < 2^30 (it came from a file below 2^31 bytes), so this fits 32 bits; 64-bit on the way.
    const auto byteCount = static_cast<std::uint32_t>(std::uint64_t{sample.bits} * sample.length / 8);
    // Both buffers are zeroed, so bytes the stream or hook does not supply stay 0.
    sample.data.reset(new (std::nothrow) std::int16_t[sample.length + sampleGuardFrames]());
    const std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[byteCount]());
    if (!sample.data || !bytes) {
        Fail(reason, "out of memory");
        return false;
    }
    // Hook bytes replace the file's data and are taken as final values, not delta-coded.
    if (module.sampleDataHook != nullptr) {
        module.sampleDataHook(bytes.get(), byteCount, sample.bits, instrumentIndex, sampleIndex);
    } else {
        in.Seek(dataOffset);
        in.Bytes(bytes.get(), byteCount);
    }
    DecodeFrames(sample, bytes.get(), module.sampleDataHook == nullptr);
    WriteLoopGuard(sample);
    return true;
}

// Sample headers start at the stream position; the data of all samples follows the last header.
bool ReadSamples(const Module& module, Instrument& instrument, std::uint32_t headerStride, int index, Reader& in,
                 std::string* reason) {
    const auto count = static_cast<std::size_t>(instrument.sampleCount);
    instrument.ownedSamples.reset(new (std::nothrow) Sample[count]);
    if (!instrument.ownedSamples) {
        Fail(reason, "out of memory");
        return false;
    }
    StoredSample stored[maxSamplesPerInstrument];
    // Each header is read at a fixed stride from here, and the stride is at least 40 bytes.
    const std::int64_t headersStart = in.Tell();
    for (std::size_t s = 0; s < count; ++s) {
        in.Seek(headersStart + static_cast<std::int64_t>(s) * headerStride);
        stored[s] = ReadSampleHeader(in, instrument.sampleNames[s]);
        // Names are excluded from this check by Name; any other field cut short fails the
        // instrument.
        if (in.ShortRead()) {
            Fail(reason, Numbered("instrument", index + 1, "has its sample headers cut short"));
            return false;
        }
    }
    // Sample data is laid out in header order directly after the last header.
    std::int64_t dataOffset = headersStart + static_cast<std::int64_t>(count) * headerStride;
    for (std::size_t s = 0; s < count; ++s) {
        Sample& sample = instrument.ownedSamples[s];
        // A sample whose data runs past the end of the file keeps only the bytes present; a
        // negative remainder becomes 0 below.
        const std::int64_t dataBytes = std::min<std::int64_t>(stored[s].lengthBytes, in.Size() - dataOffset);
        DescribeSample(sample, stored[s], std::max<std::int64_t>(dataBytes, 0));
        if (!LoadSampleData(module, sample, dataOffset, index, static_cast<int>(s), in, reason)) {
            return false;
        }
        // The slot is filled only after its data loaded, so after a failure earlier slots are set
        // and later ones are not.
        instrument.samples[s] = &sample;
        // Odd byte counts of 16-bit data still advance by every stored byte.
        dataOffset += std::max<std::int64_t>(dataBytes, 0);
    }
    // Leaves the stream after the last sample's data, where the next instrument header starts.
    in.Seek(dataOffset);
    return true;
}

enum class InstrumentRead { Done, Failed, FileEnded };

InstrumentRead ReadInstrument(const Module& module, Instrument& instrument, int index, Reader& in,
                              std::string* reason) {
    const std::int64_t start = in.Tell();
    // Fewer than 29 bytes left ends the instrument list without an error.
    if (in.Left() < instrumentCountsBytes) {
        return InstrumentRead::FileEnded;
    }
    const std::uint32_t headerSize = in.U32();
    instrument.name = in.Name(22);
    in.Skip(1);  // type
    const std::uint16_t sampleCount = in.U16();
    if (sampleCount > maxSamplesPerInstrument) {
        Fail(reason, Numbered("instrument", index + 1, "has more than 16 samples"));
        return InstrumentRead::Failed;
    }
    instrument.sampleCount = sampleCount;
    // With no samples, nothing after the sample count is read, and the stream moves to the end of
    // the header.
    if (sampleCount == 0) {
        in.Seek(start + headerSize);
        return InstrumentRead::Done;
    }
    // A stored stride below 40 is raised to 40, so sample headers cannot overlap.
    const std::uint32_t headerStride = std::max<std::uint32_t>(in.U32(), sampleHeaderBytes);
    ReadInstrumentDetails(instrument, in);
    if (in.ShortRead()) {
        Fail(reason, Numbered("instrument", index + 1, "is cut short"));
        return InstrumentRead::Failed;
    }
    // Sample headers begin headerSize bytes after the instrument start.
    in.Seek(start + headerSize);
    return ReadSamples(module, instrument, headerStride, index, in, reason) ? InstrumentRead::Done
                                                                            : InstrumentRead::Failed;
}

bool ReadInstruments(Module& module, Reader& in, std::string* reason) {
    try {
        // Only the clamped count is read, so instruments past maxInstruments are ignored.
        module.instruments.resize(static_cast<std::size_t>(module.instrumentCount));
    } catch (const std::bad_alloc&) {
        Fail(reason, "out of memory");
        return false;
    }
    // Instrument messages number from 1 (index + 1), while pattern messages number from 0.
    for (int i = 0; i < module.instrumentCount; ++i) {
        switch (ReadInstrument(module, module.instruments[static_cast<std::size_t>(i)], i, in, reason)) {
            case InstrumentRead::Done: break;
            case InstrumentRead::Failed: return false;
            // A file that ends between instruments: this one and the rest stay empty.
            case InstrumentRead::FileEnded: return true;
        }
    }
    return true;
}

}  // namespace

bool ParseXm(Module& module, ModuleStream& stream, std::string* reason) {
    // The Reader measures the stream size before any field is read.
    Reader in(stream);
    if (!ReadHeader(module, in, reason)) {
        return false;
    }
    // Set to 64 for every loaded module.
    module.initialGlobalVolume = 64;
    CountPatterns(module);
    return ReadPatterns(module, in, reason) && ReadInstruments(module, in, reason);
}

ModulePtr LoadModule(const StreamCallbacks& callbacks, const char* name, SampleDataHook hook, std::string* reason) {
    ModulePtr module(new (std::nothrow) Module{});
    if (!module) {
        Fail(reason, "out of memory");
        return nullptr;
    }
    ModuleStream* stream = StreamOpen(callbacks, name);
    if (stream == nullptr) {
        // The message tells an incomplete callback set apart from an open that failed.
        Fail(reason, IsComplete(callbacks) ? "cannot be opened" : "incomplete stream callbacks");
        return nullptr;
    }
    // Stored before parsing so that LoadSampleData can choose between the hook and the stream.
    module->sampleDataHook = hook;
    const bool parsed = ParseXm(*module, *stream, reason);
    // The stream is closed on both outcomes; on failure the partly filled module is freed when
    // `module` goes out of scope.
    StreamClose(stream);
    if (!parsed) {
        return nullptr;
    }
    return module;
}

ModulePtr LoadModule(std::span<const std::uint8_t> bytes, SampleDataHook hook, std::string* reason) {
    // The span is read through the callbacks MemoryStream builds for it, under the name "memory".
    return LoadModule(MemoryStream(bytes), "memory", hook, reason);
}

}  // namespace player
