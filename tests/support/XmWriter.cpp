/*
 * Serializes an XmSong into XM module bytes. WriteXm writes the song header and the 256-entry
 * order table, then appends each pattern and each instrument. A pattern is its header plus packed,
 * unpacked or raw cells. An instrument is its header, then all its sample headers, then
 * delta-coded sample data. Every multi-byte value passes through Bytes, little-endian. Each
 * optional override is written in place of the count or size derived from the content, while the
 * data written still comes from the content. This lets a test make the declared sizes disagree
 * with the actual bytes. The builders at the end assemble small, ready songs.
 */
#include "tests/support/XmWriter.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace testsupport {
namespace {

// An append-only buffer; WriteXm also resizes `out` directly to cut or pad the song header.
class Bytes {
public:
    void U8(std::uint32_t value) { out.push_back(static_cast<std::uint8_t>(value & 0xFF)); }
    void U16(std::uint32_t value) {
        U8(value);
        U8(value >> 8);
    }
    void U32(std::uint32_t value) {
        U16(value & 0xFFFF);
        U16(value >> 16);
    }
    // Exactly `size` bytes: cut or padded with zeros.
    void Text(const std::string& text, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            U8(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0u);
        }
    }
    void Append(const std::vector<std::uint8_t>& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }
    // Only ever grows the buffer. If more bytes were already written than `size`, nothing is
    // trimmed.
    void PadTo(std::size_t size) {
        if (out.size() < size) {
            out.resize(size, 0);
        }
    }
    [[nodiscard]] std::size_t Size() const { return out.size(); }

    std::vector<std::uint8_t> out;
};

std::vector<std::uint8_t> EncodeCells(const XmPattern& pattern, int channels) {
    Bytes data;
    // Exactly rows x channels cells are written. Cells missing from the vector are written empty,
    // and extra cells are ignored.
    const std::size_t count = static_cast<std::size_t>(pattern.rows) * static_cast<std::size_t>(channels);
    for (std::size_t i = 0; i < count; ++i) {
        const XmCell cell = i < pattern.cells.size() ? pattern.cells[i] : XmCell{};
        if (pattern.packing == XmPacking::Unpacked) {
            data.U8(cell.note);
            data.U8(cell.instrument);
            data.U8(cell.volume);
            data.U8(cell.effect);
            data.U8(cell.param);
            continue;
        }
        const std::uint8_t fields[5] = {cell.note, cell.instrument, cell.volume, cell.effect, cell.param};
        // Bit 7 marks a packed cell, and bits 0 to 4 flag which of note, instrument, volume,
        // effect and param follow. Note 49 with instrument 1 gives mask 0x83 followed by 49 and 1.
        // An empty cell is the single byte 0x80.
        std::uint32_t mask = 0x80;
        for (std::uint32_t bit = 0; bit < 5; ++bit) {
            if (fields[bit] != 0) {
                mask |= 1u << bit;
            }
        }
        data.U8(mask);
        for (const std::uint8_t field : fields) {
            if (field != 0) {
                data.U8(field);
            }
        }
    }
    return data.out;
}

void WritePattern(Bytes& file, const XmPattern& pattern, int channels) {
    std::vector<std::uint8_t> data;
    // Raw data wins over any packing. Omitted leaves the data empty, so the declared size is 0
    // unless overridden.
    if (pattern.rawData) {
        data = *pattern.rawData;
    } else if (pattern.packing != XmPacking::Omitted) {
        data = EncodeCells(pattern, channels);
    }
    const std::size_t start = file.Size();
    // Pattern header: its length, a packing-type byte of 0, the row count, then the data size.
    file.U32(pattern.headerLength);
    file.U8(0);
    file.U16(static_cast<std::uint32_t>(pattern.rows));
    file.U16(pattern.packedSize ? *pattern.packedSize : static_cast<std::uint32_t>(data.size()));
    // At least the 9 header bytes are always written. A larger headerLength adds zeros, and a
    // smaller one is only declared.
    file.PadTo(start + std::max<std::size_t>(pattern.headerLength, 9));
    file.Append(data);
}

std::vector<std::uint8_t> EncodeSample(const XmSample& sample) {
    if (sample.rawData) {
        return *sample.rawData;
    }
    Bytes data;
    std::int32_t previous = 0;
    for (const std::int16_t value : sample.values) {
        // Each stored value is the difference from the previous one, wrapped to 8 or 16 bits. In
        // the square from 9000 to -9000, the step down is -18000, which is stored as 0xB9B0.
        const std::uint32_t delta = static_cast<std::uint32_t>(value - previous);
        previous = value;
        if (sample.sixteenBit) {
            data.U16(delta & 0xFFFF);
        } else {
            data.U8(delta & 0xFF);
        }
    }
    return data.out;
}

void WriteEnvelopePoints(Bytes& file, const XmEnvelope& envelope) {
    // Exactly 12 points are always written: missing ones are zero and extra ones are dropped.
    for (std::size_t i = 0; i < 12; ++i) {
        const auto point = i < envelope.points.size() ? envelope.points[i] : std::array<std::uint16_t, 2>{};
        file.U16(point[0]);
        file.U16(point[1]);
    }
}

void WriteSampleHeader(Bytes& file, const XmSample& sample, std::uint32_t headerSize) {
    const std::uint32_t width = sample.sixteenBit ? 2 : 1;
    const std::size_t start = file.Size();
    // Lengths are in bytes, so 16-bit samples double the frame count: 64 frames give 128.
    file.U32(sample.lengthBytes ? *sample.lengthBytes : static_cast<std::uint32_t>(sample.values.size()) * width);
    file.U32(sample.loopStartBytes ? *sample.loopStartBytes : sample.loopStart * width);
    file.U32(sample.loopLengthBytes ? *sample.loopLengthBytes : sample.loopLength * width);
    file.U8(sample.volume);
    file.U8(static_cast<std::uint8_t>(sample.finetune));
    // The type byte combines the loop bits with the 16-bit flag.
    file.U8(static_cast<std::uint32_t>(sample.loopBits) | (sample.sixteenBit ? xmSixteenBit : 0u));
    file.U8(sample.panning);
    file.U8(static_cast<std::uint8_t>(sample.relativeNote));
    file.U8(0);
    file.Text(sample.name, 22);
    // The fields above take 40 bytes. A sampleHeaderSize below 40 is only declared, and a larger
    // one pads with zeros.
    file.PadTo(start + headerSize);
}

void WriteInstrument(Bytes& file, const XmInstrument& instrument) {
    // The extended header fields are written only when there are samples or a nonzero overridden
    // count.
    const bool hasSamples = !instrument.samples.empty() || instrument.sampleCount.value_or(0) != 0;
    // With samples the fields written fill 241 bytes, and without them 29. Zeros fill the rest up
    // to headerSize.
    const std::uint32_t headerSize = instrument.headerSize.value_or(hasSamples ? 263u : 29u);
    const std::size_t start = file.Size();
    file.U32(headerSize);
    file.Text(instrument.name, 22);
    file.U8(0);
    file.U16(instrument.sampleCount ? *instrument.sampleCount : static_cast<std::uint32_t>(instrument.samples.size()));
    if (hasSamples) {
        file.U32(instrument.sampleHeaderSize);
        for (const std::uint8_t slot : instrument.keymap) {
            file.U8(slot);
        }
        WriteEnvelopePoints(file, instrument.volumeEnvelope);
        WriteEnvelopePoints(file, instrument.panningEnvelope);
        const auto count = [](const XmEnvelope& e) {
            // The overridden point count if given, otherwise the number of points, capped at 12 to
            // match what WriteEnvelopePoints writes.
            return e.pointCount ? *e.pointCount : static_cast<std::uint32_t>(std::min<std::size_t>(e.points.size(), 12));
        };
        file.U8(count(instrument.volumeEnvelope));
        file.U8(count(instrument.panningEnvelope));
        file.U8(instrument.volumeEnvelope.sustain);
        file.U8(instrument.volumeEnvelope.loopStart);
        file.U8(instrument.volumeEnvelope.loopEnd);
        file.U8(instrument.panningEnvelope.sustain);
        file.U8(instrument.panningEnvelope.loopStart);
        file.U8(instrument.panningEnvelope.loopEnd);
        file.U8(instrument.volumeEnvelope.type);
        file.U8(instrument.panningEnvelope.type);
        file.U8(instrument.vibratoType);
        file.U8(instrument.vibratoSweep);
        file.U8(instrument.vibratoDepth);
        file.U8(instrument.vibratoRate);
        file.U16(instrument.fadeout);
    }
    file.PadTo(start + headerSize);
    // All sample headers come first, then all sample data in the same order.
    for (const XmSample& sample : instrument.samples) {
        WriteSampleHeader(file, sample, instrument.sampleHeaderSize);
    }
    for (const XmSample& sample : instrument.samples) {
        file.Append(EncodeSample(sample));
    }
}

}  // namespace

// Grows `cells` on demand, filling gaps with empty cells. `channelCount` must match the song's
// channel count, or the cell lands in another row or channel when written.
XmCell& XmPattern::At(int row, int channel, int channelCount) {
    const std::size_t index = static_cast<std::size_t>(row) * static_cast<std::size_t>(channelCount) +
                              static_cast<std::size_t>(channel);
    if (cells.size() <= index) {
        cells.resize(index + 1);
    }
    return cells[index];
}

XmPattern EmptyXmPattern(int rows, int channels, XmPacking packing) {
    XmPattern pattern;
    pattern.rows = rows;
    pattern.cells.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(channels));
    pattern.packing = packing;
    return pattern;
}

XmInstrument SingleSampleInstrument(XmSample sample) {
    XmInstrument instrument;
    instrument.samples.push_back(std::move(sample));
    return instrument;
}

XmSong MinimalSong(int channels, int rows) {
    XmSong song;
    song.channels = channels;
    song.patterns.push_back(EmptyXmPattern(rows, channels));
    return song;
}

XmSample LoopedSquare(int length, std::int16_t level) {
    XmSample square;
    for (int i = 0; i < length; ++i) {
        // For length 64, frames 0 to 31 are at `level` and frames 32 to 63 at -`level`. An odd
        // length makes the second half one frame longer.
        square.values.push_back(i < length / 2 ? level : static_cast<std::int16_t>(-level));
    }
    square.sixteenBit = true;
    square.loopBits = xmLoopForward;
    // loopStart stays 0, so the loop spans every frame.
    square.loopLength = static_cast<std::uint32_t>(length);
    return square;
}

XmSong TwoPatternSquareSong() {
    XmSong song = MinimalSong(2, 16);
    song.orders = {0, 1};
    song.patterns.push_back(EmptyXmPattern(16, 2));
    song.instruments.push_back(SingleSampleInstrument(LoopedSquare(64, 9000)));
    // Cell fields in order: note, instrument, volume, effect, param.
    song.patterns[0].At(0, 0, 2) = XmCell{49, 1, 0, 0, 0};
    song.patterns[1].At(0, 1, 2) = XmCell{61, 1, 0, 0x02, 0x08};  // portamento down
    return song;
}

std::vector<std::uint8_t> WriteXm(const XmSong& song) {
    Bytes file;
    // Text fields are cut or zero-padded to their fixed widths.
    file.Text(song.magic, 17);
    file.Text(song.name, 20);
    file.U8(0x1A);
    file.Text("test writer", 20);
    file.U16(0x0104);
    // headerSize counts from byte 60, the end of the 17 + 20 + 1 + 20 + 2 bytes written so far.
    file.U32(song.headerSize);
    file.U16(song.songLength ? *song.songLength : static_cast<std::uint32_t>(song.orders.size()));
    file.U16(song.restartPosition);
    file.U16(static_cast<std::uint32_t>(song.channels));
    file.U16(song.patternCount ? *song.patternCount : static_cast<std::uint32_t>(song.patterns.size()));
    file.U16(song.instrumentCount ? *song.instrumentCount : static_cast<std::uint32_t>(song.instruments.size()));
    file.U16(song.flags);
    file.U16(song.speed);
    file.U16(song.bpm);
    // Always 256 order bytes. Orders beyond 256 are cut, while songLength still counts them unless
    // overridden.
    for (std::size_t i = 0; i < 256; ++i) {
        file.U8(i < song.orders.size() ? song.orders[i] : 0u);
    }
    // The fields from byte 60 take exactly 276 bytes, so the default leaves the header at 336
    // bytes. A smaller headerSize cuts into the order table, and a larger one pads it with zeros.
    file.out.resize(60 + static_cast<std::size_t>(song.headerSize), 0);
    for (const XmPattern& pattern : song.patterns) {
        WritePattern(file, pattern, song.channels);
    }
    for (const XmInstrument& instrument : song.instruments) {
        WriteInstrument(file, instrument);
    }
    return file.out;
}

}  // namespace testsupport
