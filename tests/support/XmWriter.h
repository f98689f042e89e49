// tests/support/XmWriter.h: builds XM module files in memory from a description in code, for
// loader, replay and mixer tests and for the fuzz seeds. Every field a test may want to break
// has an override; by default the output is a well-formed file.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct XmCell {
    std::uint8_t note = 0;  // 0 none, 1..96, 97 key-off as stored in files
    std::uint8_t instrument = 0;
    std::uint8_t volume = 0;
    std::uint8_t effect = 0;
    std::uint8_t param = 0;
};

enum class XmPacking {
    Packed,    // a mask byte (0x80 | present fields) then the present fields
    Unpacked,  // five bytes per cell, the note first
    Omitted,   // packed size 0 and no data: every cell empty
};

struct XmPattern {
    int rows = 64;
    std::vector<XmCell> cells;  // rows x channel count, row-major; missing cells are empty
    XmPacking packing = XmPacking::Packed;
    std::uint32_t headerLength = 9;            // bytes from the pattern start to its data
    std::optional<std::uint16_t> packedSize;   // written instead of the real data size
    std::optional<std::vector<std::uint8_t>> rawData;  // written instead of the encoded cells

    XmCell& At(int row, int channel, int channelCount);
};

struct XmEnvelope {
    std::vector<std::array<std::uint16_t, 2>> points;  // (x tick, y value); at most 12 are written
    std::optional<std::uint8_t> pointCount;            // written instead of points.size()
    std::uint8_t sustain = 0;
    std::uint8_t loopStart = 0;
    std::uint8_t loopEnd = 0;
    std::uint8_t type = 0;  // bit 0 on, bit 1 sustain, bit 2 loop
};

// Sample type byte bits.
constexpr std::uint8_t xmLoopForward = 0x01;
constexpr std::uint8_t xmLoopPingPong = 0x02;
constexpr std::uint8_t xmSixteenBit = 0x10;

struct XmSample {
    // Final values: -128..127 for 8-bit samples, -32768..32767 for 16-bit ones; delta-coded on write.
    std::vector<std::int16_t> values;
    bool sixteenBit = false;
    std::uint8_t loopBits = 0;      // xmLoopForward, xmLoopPingPong or both
    std::uint32_t loopStart = 0;    // in values (frames); converted to bytes on write
    std::uint32_t loopLength = 0;   // in values
    std::uint8_t volume = 64;
    std::int8_t finetune = 0;
    std::uint8_t panning = 128;
    std::int8_t relativeNote = 0;
    std::string name;
    // Written instead of the derived byte counts; the data written stays `values`.
    std::optional<std::uint32_t> lengthBytes;
    std::optional<std::uint32_t> loopStartBytes;
    std::optional<std::uint32_t> loopLengthBytes;
    std::optional<std::vector<std::uint8_t>> rawData;  // written instead of the encoded values
};

struct XmInstrument {
    std::string name;
    std::array<std::uint8_t, 96> keymap{};  // sample slot for each note
    XmEnvelope volumeEnvelope;
    XmEnvelope panningEnvelope;
    std::uint8_t vibratoType = 0;
    std::uint8_t vibratoSweep = 0;
    std::uint8_t vibratoDepth = 0;
    std::uint8_t vibratoRate = 0;
    std::uint16_t fadeout = 0;  // as stored; the loader doubles it
    std::vector<XmSample> samples;
    std::optional<std::uint16_t> sampleCount;   // written instead of samples.size()
    std::optional<std::uint32_t> headerSize;    // default 263 with samples, 29 without
    std::uint32_t sampleHeaderSize = 40;        // stored and used as the stride of sample headers
};

struct XmSong {
    std::string magic = "Extended Module: ";  // written as 17 bytes
    std::string name = "test";
    int channels = 2;
    std::vector<std::uint8_t> orders = {0};
    std::optional<std::uint16_t> songLength;  // default orders.size()
    std::uint16_t restartPosition = 0;
    std::uint16_t flags = 1;  // bit 0 linear frequencies
    std::uint16_t speed = 6;
    std::uint16_t bpm = 125;
    std::uint32_t headerSize = 276;
    std::vector<XmPattern> patterns;
    std::vector<XmInstrument> instruments;
    std::optional<std::uint16_t> patternCount;     // written instead of patterns.size()
    std::optional<std::uint16_t> instrumentCount;  // written instead of instruments.size()
};

// A pattern of `rows` empty rows for `channels` channels.
[[nodiscard]] XmPattern EmptyXmPattern(int rows, int channels, XmPacking packing = XmPacking::Packed);
// A 16-bit square wave of `length` frames, its first half at `level` and its second at -`level`,
// looped forward over all of it.
[[nodiscard]] XmSample LoopedSquare(int length, std::int16_t level);
// An instrument with one sample in slot 0 for every note.
[[nodiscard]] XmInstrument SingleSampleInstrument(XmSample sample);
// A song of one pattern with `rows` rows and `channels` channels, one order entry, no instruments.
[[nodiscard]] XmSong MinimalSong(int channels = 2, int rows = 4);
// Two channels, two patterns of 16 rows played in turn: a looped square on channel 0 and, in the
// second pattern, a falling tone on channel 1, so that every block of the song mixes sound and
// differs from the last.
[[nodiscard]] XmSong TwoPatternSquareSong();

// The file bytes.
[[nodiscard]] std::vector<std::uint8_t> WriteXm(const XmSong& song);

}  // namespace testsupport
