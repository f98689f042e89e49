// Tests of the XM loader: header, order table, patterns, instruments, samples, and every
// refusal and clamp of malformed files.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "player/Module.h"
#include "player/ResourceStream.h"
#include "player/XmLoader.h"
#include "tests/support/XmWriter.h"

namespace {

using testsupport::XmCell;
using testsupport::XmInstrument;
using testsupport::XmPacking;
using testsupport::XmPattern;
using testsupport::XmSample;
using testsupport::XmSong;

// The loaded module keeps no reference to the bytes, so they may die after the call.
player::ModulePtr Load(const std::vector<std::uint8_t>& bytes, std::string* reason = nullptr) {
    // The name is passed only because the interface asks for one; the memory stream serves the
    // span whatever the name.
    const std::span<const std::uint8_t> served(bytes);
    return player::LoadModule(player::MemoryStream(served), "test.xm", nullptr, reason);
}

// Serialises the song with the test writer and loads the resulting bytes.
player::ModulePtr Load(const XmSong& song, std::string* reason = nullptr) {
    return Load(testsupport::WriteXm(song), reason);
}

// Copies the first count frames of the decoded data. Several tests ask for one frame more than the
// sample length to see the frame the loader writes after the last.
std::vector<std::int16_t> Frames(const player::Sample& sample, std::uint32_t count) {
    return {sample.data.get(), sample.data.get() + count};
}

// The minimal song with one instrument that holds just this sample.
XmSong SongWithSample(XmSample sample) {
    XmSong song = testsupport::MinimalSong();
    song.instruments.push_back(testsupport::SingleSampleInstrument(std::move(sample)));
    return song;
}

// The header fields come back as written. Global volume 64 and a null tick handler come from the
// loader itself, since the song never sets them.
TEST(LoadModule, ReadsTheHeaderFields) {
    XmSong song = testsupport::MinimalSong(4, 8);
    song.orders = {0, 0, 0};
    song.restartPosition = 2;
    song.flags = 0;
    song.speed = 3;
    song.bpm = 140;
    const player::ModulePtr module = Load(song);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->songLength, 3);
    EXPECT_EQ(module->restartPosition, 2);
    EXPECT_EQ(module->channelCount, 4);
    EXPECT_EQ(module->moduleFlags, 0);
    EXPECT_EQ(module->defaultSpeed, 3);
    EXPECT_EQ(module->defaultBpm, 140);
    EXPECT_EQ(module->initialGlobalVolume, 64);
    EXPECT_EQ(module->tickHandler, nullptr);  // the replay's own tick
    EXPECT_EQ(module->patterns.at(0).rows, 8);
}

// usedPatternCount is one more than the highest order entry within the song length, and
// patternSlots is the larger of that and the stored count. In the second case the highest entry is
// 7, giving 8 used; only 5 are stored, so 8 slots. In the third case only 1 and 0 count, giving 2
// used, but 3 are stored, so 3 slots.
TEST(LoadModule, CountsUsedPatternsAndSlotsFromTheOrderTable) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> orders;
        std::uint16_t songLength;
        int storedPatterns;
        int used;
        int slots;
    };
    const Case cases[] = {
        {"all used ones stored", {4, 2, 3, 1, 1, 2, 3, 1, 0}, 9, 5, 5, 5},
        {"order names absent patterns", {0, 7, 1}, 3, 5, 8, 8},
        {"entries past the song length ignored", {1, 0, 9, 9}, 2, 3, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmSong song = testsupport::MinimalSong(2, 4);
        song.patterns.assign(static_cast<std::size_t>(c.storedPatterns), testsupport::EmptyXmPattern(4, 2));
        song.orders = c.orders;
        song.songLength = c.songLength;
        const player::ModulePtr module = Load(song);
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(module->usedPatternCount, c.used);
        EXPECT_EQ(module->patternSlots, c.slots);
        ASSERT_EQ(module->patterns.size(), static_cast<std::size_t>(c.slots));
        // The slots past the stored patterns are made by the loader. Each has 64 rows, and row 63
        // of channel 1 reading as empty shows the full size exists.
        for (int p = c.storedPatterns; p < c.slots; ++p) {
            const player::Pattern& added = module->patterns[static_cast<std::size_t>(p)];
            EXPECT_EQ(added.rows, 64);
            EXPECT_EQ(player::CellAt(*module, added, 63, 1).note, 0);
        }
    }
}

// A first byte with its high bit set is a mask: 0x01 note, 0x02 instrument, 0x04 volume, 0x08
// effect, 0x10 parameter. So 0x83 carries a note and an instrument, and 0x9C the last three
// fields. Without the high bit, the byte is the note of a five-byte cell. Note 97 (0x61) becomes
// key-off 255, while instrument 129, note 98 and note 254 are dropped to 0.
TEST(LoadModule, DecodesPackedAndUnpackedCells) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
        player::PatternCell expected;
    };
    const Case cases[] = {
        {"packed note and instrument", {0x83, 0x31, 0x05}, {0x31, 5, 0, 0, 0}},
        {"packed volume, effect, parameter", {0x9C, 0x40, 0x0F, 0x06}, {0, 0, 0x40, 0x0F, 0x06}},
        {"packed mask alone", {0x80}, {0, 0, 0, 0, 0}},
        {"unpacked key-off", {0x61, 0x01, 0x00, 0x00, 0x00}, {255, 1, 0, 0, 0}},
        {"unpacked full cell", {0x01, 0x80, 0x10, 0x23, 0xFF}, {1, 128, 0x10, 0x23, 0xFF}},
        {"instrument above 128 dropped", {0x82, 0x81}, {0, 0, 0, 0, 0}},
        {"notes past key-off dropped", {0x62, 0x01, 0x00, 0x00, 0x00}, {0, 1, 0, 0, 0}},
        {"packed note 254 dropped", {0x81, 0xFE}, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmSong song = testsupport::MinimalSong(1, 1);
        song.patterns[0].rawData = c.data;
        const player::ModulePtr module = Load(song);
        ASSERT_NE(module, nullptr);
        // CellAt takes the row first, then the channel.
        const player::PatternCell& cell = player::CellAt(*module, module->patterns[0], 0, 0);
        EXPECT_EQ(cell.note, c.expected.note);
        EXPECT_EQ(cell.instrument, c.expected.instrument);
        EXPECT_EQ(cell.volume, c.expected.volume);
        EXPECT_EQ(cell.effect, c.expected.effect);
        EXPECT_EQ(cell.param, c.expected.param);
    }
}

// At(row, channel, channels) in the writer and CellAt(module, pattern, row, channel) in the loader
// must agree for both packings. Note 97 turns into noteKeyOff, and row 4 of a four-row pattern
// reads as empty instead of failing.
TEST(LoadModule, PlacesCellsRowMajorWhateverThePacking) {
    for (const XmPacking packing : {XmPacking::Packed, XmPacking::Unpacked}) {
        SCOPED_TRACE(packing == XmPacking::Packed ? "packed" : "unpacked");
        XmSong song = testsupport::MinimalSong(3, 4);
        song.patterns[0].packing = packing;
        song.patterns[0].At(2, 1, 3) = {12, 3, 0x20, 0x0A, 0x04};
        song.patterns[0].At(3, 2, 3) = {97, 0, 0, 0, 0};
        const player::ModulePtr module = Load(song);
        ASSERT_NE(module, nullptr);
        const player::Pattern& pattern = module->patterns[0];
        EXPECT_EQ(player::CellAt(*module, pattern, 2, 1).note, 12);
        EXPECT_EQ(player::CellAt(*module, pattern, 2, 1).param, 4);
        EXPECT_EQ(player::CellAt(*module, pattern, 3, 2).note, player::noteKeyOff);
        EXPECT_EQ(player::CellAt(*module, pattern, 1, 1).note, 0);
        EXPECT_EQ(player::CellAt(*module, pattern, 4, 0).note, 0);  // outside the pattern
    }
}

// An omitted pattern has no packed bytes. The loader keeps its 16 rows but no cell storage, and
// CellAt still reads zeros there. Pattern 1's note 49 arriving intact shows nothing after the
// empty pattern was consumed for it.
TEST(LoadModule, AnEmptyPatternConsumesNoDataAndPlaysAsEmptyRows) {
    XmSong song = testsupport::MinimalSong(2, 4);
    song.patterns[0] = testsupport::EmptyXmPattern(16, 2, XmPacking::Omitted);
    song.patterns.push_back(testsupport::EmptyXmPattern(4, 2));
    song.patterns[1].At(0, 0, 2).note = 49;
    song.orders = {0, 1};
    const player::ModulePtr module = Load(song);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->patterns[0].rows, 16);
    EXPECT_EQ(module->patterns[0].cells, nullptr);
    EXPECT_EQ(player::CellAt(*module, module->patterns[0], 15, 1).note, 0);
    EXPECT_EQ(player::CellAt(*module, module->patterns[1], 0, 0).note, 49);
}

// 16-bit sizes halve from bytes to frames: 200, 40 and 100 bytes become 100, 20 and 50. An
// unlooped sample reports loop start 0 and a loop length equal to the whole sample. A 16-bit loop
// of one byte becomes 0 frames and hence no loop. Loaded samples report 16 bits whether they were
// stored as 8 or 16 bits.
TEST(LoadModule, ConvertsSampleBytesToFramesAndLoops) {
    struct Case {
        const char* name;
        bool sixteenBit;
        std::uint32_t lengthBytes;
        std::uint32_t loopStartBytes;
        std::uint32_t loopLengthBytes;
        std::uint8_t loopBits;
        player::LoopType loopType;
        std::uint32_t length;
        std::uint32_t loopStart;
        std::uint32_t loopLength;
    };
    using player::LoopType;
    const Case cases[] = {
        {"16-bit halves bytes", true, 200, 40, 100, testsupport::xmLoopForward, LoopType::LoopForward, 100, 20, 50},
        {"unlooped covers the sample", false, 50, 10, 20, 0, LoopType::LoopNone, 50, 0, 50},
        {"loop length 0 is unlooped", false, 50, 10, 0, testsupport::xmLoopForward, LoopType::LoopNone, 50, 0, 50},
        {"both loop bits mean ping-pong", false, 50, 10, 20, 3, LoopType::LoopPingPong, 50, 10, 20},
        {"16-bit one-byte loop is none", true, 50, 10, 1, testsupport::xmLoopForward, LoopType::LoopNone, 25, 0, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmSample sample;
        sample.sixteenBit = c.sixteenBit;
        sample.rawData = std::vector<std::uint8_t>(c.lengthBytes, 0);
        sample.lengthBytes = c.lengthBytes;
        sample.loopStartBytes = c.loopStartBytes;
        sample.loopLengthBytes = c.loopLengthBytes;
        sample.loopBits = c.loopBits;
        const player::ModulePtr module = Load(SongWithSample(sample));
        ASSERT_NE(module, nullptr);
        const player::Sample& loaded = *module->instruments[0].samples[0];
        EXPECT_EQ(loaded.length, c.length);
        EXPECT_EQ(loaded.loopStart, c.loopStart);
        EXPECT_EQ(loaded.loopLength, c.loopLength);
        EXPECT_EQ(loaded.loopType, c.loopType);
        EXPECT_EQ(loaded.bits, 16);
    }
}

// Raw values are deltas added to a running sum that wraps at the stored width; 8-bit sums then
// move to the high byte. So 0x7F plus 1 wraps to -128 and gives -0x8000, and 0x7FFF plus 2 gives
// -0x7FFF. After the loop end the loader writes a guard frame. A forward loop repeats its start
// frame there: 0x200 for a loop at 1. Ping-pong repeats its last frame. A loop ending inside the
// sample has its start value copied over the frame after it.
TEST(LoadModule, DecodesDeltasAndWritesTheLoopGuard) {
    struct Case {
        const char* name;
        bool sixteenBit;
        std::vector<std::uint8_t> raw;
        std::uint8_t loopBits;
        std::uint32_t loopStart;
        std::uint32_t loopLength;
        std::vector<std::int16_t> frames;  // including the frame after the last
    };
    const Case cases[] = {
        {"8-bit deltas widen to the high byte", false, {0x10, 0xF0}, 0, 0, 0, {0x1000, 0x0000, 0}},
        {"8-bit deltas wrap", false, {0x7F, 0x01, 0x80}, 0, 0, 0, {0x7F00, -0x8000, 0}},
        {"16-bit deltas wrap", true, {0xFF, 0x7F, 0x02, 0x00}, 0, 0, 0, {0x7FFF, -0x7FFF, 0}},
        {"forward loop at the end repeats its start", false, {1, 1, 1, 1}, testsupport::xmLoopForward, 1, 3,
         {0x100, 0x200, 0x300, 0x400, 0x200}},
        {"ping-pong loop repeats its last frame", false, {1, 1, 1, 1}, testsupport::xmLoopPingPong, 0, 4,
         {0x100, 0x200, 0x300, 0x400, 0x400}},
        {"forward loop inside the sample", false, {1, 1, 1, 1}, testsupport::xmLoopForward, 0, 2,
         {0x100, 0x200, 0x100, 0x400, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmSample sample;
        sample.sixteenBit = c.sixteenBit;
        sample.rawData = c.raw;
        sample.lengthBytes = static_cast<std::uint32_t>(c.raw.size());
        sample.loopBits = c.loopBits;
        sample.loopStart = c.loopStart;
        sample.loopLength = c.loopLength;
        const player::ModulePtr module = Load(SongWithSample(sample));
        ASSERT_NE(module, nullptr);
        const player::Sample& loaded = *module->instruments[0].samples[0];
        // The expected vectors hold one frame past the length, so the guard is compared as well.
        EXPECT_EQ(Frames(loaded, static_cast<std::uint32_t>(c.frames.size())), c.frames);
    }
}

// The writer stores values as deltas and the loader sums them back. 8-bit values return scaled by
// 256, so -1 gives -256, while 16-bit values return unchanged. A keymap filled with 1 sends its
// last key, 95, to the second sample.
TEST(LoadModule, RoundTripsValuesWrittenByTheTestWriter) {
    XmSample eight;
    eight.values = {0, 127, -128, 5, -1};
    XmSample sixteen;
    sixteen.sixteenBit = true;
    sixteen.values = {-32768, 32767, 0, 1234, -4321};
    XmInstrument instrument;
    instrument.samples = {eight, sixteen};
    instrument.keymap.fill(1);
    XmSong song = testsupport::MinimalSong();
    song.instruments.push_back(instrument);
    const player::ModulePtr module = Load(song);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(Frames(*module->instruments[0].samples[0], 5),
              (std::vector<std::int16_t>{0, 127 * 256, -128 * 256, 5 * 256, -256}));
    EXPECT_EQ(Frames(*module->instruments[0].samples[1], 5), sixteen.values);
    EXPECT_EQ(module->instruments[0].keymap[95], 1);
}

// The envelope fields after the points set sustain, loop start, loop end and type, as the checks
// of volumeSustain, volumeLoopEnd and volumeType show. An instrument with no samples still fills
// every slot with the shared emptySample, as does each slot past the sample count of the full one.
// The volume of 40, finetune of -16, panning of 200 and relative note of -12 are read unchanged.
TEST(LoadModule, ReadsInstrumentFieldsAndSkipsEmptyInstruments) {
    XmInstrument empty;
    empty.headerSize = 263;  // larger than the 29 bytes written: the rest is skipped
    XmSample sample;
    sample.values = {1, 2, 3};
    sample.volume = 40;
    sample.finetune = -16;
    sample.panning = 200;
    sample.relativeNote = -12;
    XmInstrument full = testsupport::SingleSampleInstrument(sample);
    full.volumeEnvelope = {{{{0, 64}}, {{10, 32}}, {{20, 0}}}, std::nullopt, 1, 0, 2, 7};
    full.panningEnvelope = {{{{0, 32}}}, std::nullopt, 0, 0, 0, 1};
    full.vibratoType = 1;
    full.vibratoSweep = 2;
    full.vibratoDepth = 3;
    full.vibratoRate = 4;
    full.fadeout = 0x8001;
    XmSong song = testsupport::MinimalSong();
    song.instruments = {empty, full};
    const player::ModulePtr module = Load(song);
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(module->instrumentCount, 2);
    const player::Instrument& first = module->instruments[0];
    EXPECT_EQ(first.sampleCount, 0);
    for (const player::Sample* slot : first.samples) {
        EXPECT_EQ(slot, &player::emptySample);
    }
    const player::Instrument& second = module->instruments[1];
    EXPECT_EQ(second.sampleCount, 1);
    EXPECT_EQ(second.samples[1], &player::emptySample);
    const player::Sample& loaded = *second.samples[0];
    EXPECT_EQ(loaded.volume, 40);
    EXPECT_EQ(loaded.finetune, -16);
    EXPECT_EQ(loaded.panning, 200);
    EXPECT_EQ(loaded.relativeNote, -12);
    EXPECT_EQ(Frames(loaded, 3), (std::vector<std::int16_t>{0x100, 0x200, 0x300}));
    EXPECT_EQ(second.volumePointCount, 3);
    EXPECT_EQ(second.volumeEnvelope[1].x, 10);
    EXPECT_EQ(second.volumeEnvelope[1].y, 32);
    EXPECT_EQ(second.volumeType, 7);
    EXPECT_EQ(second.volumeSustain, 1);
    EXPECT_EQ(second.volumeLoopEnd, 2);
    EXPECT_EQ(second.panningType, 0);  // one point is no envelope
    EXPECT_EQ(second.autoVibratoType, 1);
    EXPECT_EQ(second.autoVibratoSweepTicks, 2);
    EXPECT_EQ(second.autoVibratoDepth, 3);
    EXPECT_EQ(second.autoVibratoRate, 4);
    EXPECT_EQ(second.fadeout, 2);  // doubled modulo 2^16
}

// With a hook, the loader hands over each sample's raw bytes: the byte count, the bit depth and
// zero-based instrument and sample indices. It then uses what the hook leaves as plain values
// without summing deltas. Bytes of 1 therefore give 0x100 for each 8-bit frame and 0x0101 for each
// 16-bit frame.
TEST(LoadModule, HandsSampleDataToTheHookInsteadOfDecodingIt) {
    XmSample first;
    first.values = {10, 20, 30};
    XmSample second;
    second.sixteenBit = true;
    second.values = {1000, -1000};
    XmInstrument instrument;
    instrument.samples = {first, second};
    XmSong song = testsupport::MinimalSong();
    song.instruments.push_back(instrument);
    const std::vector<std::uint8_t> bytes = testsupport::WriteXm(song);
    // Static so that the captureless hook can record into it; cleared first so that a repeated run
    // starts empty.
    static std::vector<std::string> calls;
    calls.clear();
    const auto hook = [](std::uint8_t* buffer, std::uint32_t byteCount, int bits, int instrumentIndex,
                         int sampleIndex) {
        calls.push_back(std::to_string(byteCount) + "/" + std::to_string(bits) + "/" +
                        std::to_string(instrumentIndex) + "/" + std::to_string(sampleIndex));
        for (std::uint32_t i = 0; i < byteCount; ++i) {
            buffer[i] = 1;
        }
    };
    // This overload takes the file bytes and the hook directly.
    const player::ModulePtr module = player::LoadModule(bytes, hook);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"3/8/0/0", "4/16/0/1"}));
    EXPECT_EQ(Frames(*module->instruments[0].samples[0], 3), (std::vector<std::int16_t>{0x100, 0x100, 0x100}));
    EXPECT_EQ(Frames(*module->instruments[0].samples[1], 2), (std::vector<std::int16_t>{0x101, 0x101}));
}

// Each case changes one thing in an otherwise loadable song, or cuts the written file, and expects
// a null module and the exact reason. The magic is matched case-sensitively, patterns are numbered
// from 0 in reasons and instruments from 1. Seven mask-only bytes for eight cells, two channels by
// four rows, run past the packed data. Two declared patterns with one stored and nothing after it
// leave the second header short.
TEST(LoadModule, RefusesFilesItCannotPlayAndSaysWhy) {
    struct Case {
        const char* name;
        std::function<void(XmSong&)> change;
        std::size_t cutTo;  // 0 keeps the whole file
        std::string reason;
    };
    const Case cases[] = {
        {"lower-case m in the magic", [](XmSong& s) { s.magic = "Extended module: "; }, 0, "not an XM module"},
        {"other magic", [](XmSong& s) { s.magic = "Extended Module:X"; }, 0, "not an XM module"},
        {"shorter than the magic", [](XmSong&) {}, 10, "not an XM module"},
        {"header cut before the order table", [](XmSong&) {}, 70, "truncated header"},
        {"order table cut before the song ends", [](XmSong& s) { s.songLength = 20; }, 90, "truncated header"},
        {"no channels", [](XmSong& s) { s.channels = 0; }, 0, "no channels"},
        {"song length 0", [](XmSong& s) { s.songLength = 0; }, 0, "song length 0"},
        {"tempo 0 BPM", [](XmSong& s) { s.bpm = 0; }, 0, "default tempo 0 BPM"},
        {"packed data past the file end", [](XmSong& s) { s.patterns[0].packedSize = 60000; }, 0,
         "pattern 0 is larger than the file"},
        {"more cells than packed bytes",
         [](XmSong& s) { s.patterns[0].rawData = std::vector<std::uint8_t>(7, 0x80); }, 0,
         "pattern 0 is larger than the file"},
        {"pattern header cut short", [](XmSong& s) {
             s.patternCount = 2;
             s.instruments.clear();
         }, 0, "pattern 1 is cut short"},
        {"instrument with 17 samples", [](XmSong& s) { s.instruments[0].sampleCount = 17; }, 0,
         "instrument 1 has more than 16 samples"},
        {"instrument header cut short", [](XmSong&) {}, 336 + 9 + 8 + 100, "instrument 1 is cut short"},
        {"sample headers cut short", [](XmSong& s) { s.instruments[0].sampleCount = 2; }, 0,
         "instrument 1 has its sample headers cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmSong song = testsupport::MinimalSong(2, 4);  // 8 packed bytes of cells
        XmSample sample;
        sample.values = {1, 2, 3, 4};
        song.instruments.push_back(testsupport::SingleSampleInstrument(sample));
        c.change(song);
        std::vector<std::uint8_t> bytes = testsupport::WriteXm(song);
        // Only cases with a nonzero cutTo shorten the written file.
        if (c.cutTo != 0) {
            bytes.resize(c.cutTo);
        }
        std::string reason;
        EXPECT_EQ(Load(bytes, &reason), nullptr);
        EXPECT_EQ(reason, c.reason);
    }
}

// Each case bends one field past what the player follows and expects the module still to load,
// with the value clamped and the stored value often kept beside it. Some cases trace the numbers:
// 40 channels play as 32, yet channel 35 stays readable, so rows keep the file's 40-cell stride. A
// loop of length 0xFFFFFFFF bytes from frame 1 of a 4-frame sample is cut to 3 frames, with the
// guard repeating frame 3. In the envelope cases, a second point at x 10 cuts the envelope to 2
// points and y 100 becomes 64. Loop end 3 then lies past the kept points, so type 7 loses loop bit
// 4. Sustain 3 of 3 points and loop start 2 after loop end 1 clear bits 2 and 4, leaving 1.
TEST(LoadModule, ClampsWhatThePlayerCannotFollowAndKeepsTheRest) {
    struct Case {
        const char* name;
        std::function<void(XmSong&)> change;
        std::function<void(const player::Module&)> check;
    };
    using player::Module;
    // Shortcut to the first sample of the first instrument, the one every case starts with.
    const auto firstSample = [](const Module& m) -> const player::Sample& { return *m.instruments[0].samples[0]; };
    const Case cases[] = {
        {"more than 32 channels keep the file's row stride",
         [](XmSong& s) {
             s.channels = 40;
             s.patterns[0] = testsupport::EmptyXmPattern(4, 40);
             s.patterns[0].At(1, 2, 40).note = 5;
             s.patterns[0].At(1, 35, 40).note = 6;
         },
         [](const Module& m) {
             EXPECT_EQ(m.channelCount, 32);
             EXPECT_EQ(m.storedChannelCount, 40);
             EXPECT_EQ(player::CellAt(m, m.patterns[0], 1, 2).note, 5);
             EXPECT_EQ(player::CellAt(m, m.patterns[0], 1, 35).note, 6);
         }},
        {"song length above 256", [](XmSong& s) { s.songLength = 300; s.orders.assign(256, 0); },
         [](const Module& m) {
             EXPECT_EQ(m.songLength, 256);
             EXPECT_EQ(m.storedSongLength, 300);
         }},
        {"restart at or past the song end", [](XmSong& s) { s.orders = {0, 0}; s.restartPosition = 2; },
         [](const Module& m) { EXPECT_EQ(m.restartPosition, 0); }},
        {"restart inside the song kept", [](XmSong& s) { s.orders = {0, 0}; s.restartPosition = 1; },
         [](const Module& m) { EXPECT_EQ(m.restartPosition, 1); }},
        {"counts above 32767 read unsigned",
         [](XmSong& s) {
             s.speed = 40000;
             s.bpm = 50000;
         },
         [](const Module& m) {
             EXPECT_EQ(m.defaultSpeed, 40000);
             EXPECT_EQ(m.defaultBpm, 50000);
         }},
        {"more than 128 instruments", [](XmSong& s) { s.instrumentCount = 200; },
         [](const Module& m) {
             EXPECT_EQ(m.instrumentCount, 128);
             EXPECT_EQ(m.storedInstrumentCount, 200);
             EXPECT_EQ(m.instruments.size(), 128u);
             EXPECT_EQ(m.instruments[127].samples[0], &player::emptySample);
         }},
        {"pattern header length honoured",
         [](XmSong& s) {
             s.patterns[0].headerLength = 14;
             s.patterns[0].At(3, 1, 2).note = 7;
         },
         [](const Module& m) { EXPECT_EQ(player::CellAt(m, m.patterns[0], 3, 1).note, 7); }},
        {"next pattern starts after the stored packed size",
         [](XmSong& s) {
             s.patterns[0].rawData = std::vector<std::uint8_t>(8, 0x80);
             s.patterns[0].rawData->push_back(0x81);  // trailing byte past the cells
             s.patterns.push_back(testsupport::EmptyXmPattern(2, 2));
             s.patterns[1].At(1, 0, 2).note = 9;
         },
         [](const Module& m) { EXPECT_EQ(player::CellAt(m, m.patterns[1], 1, 0).note, 9); }},
        {"sample length past the file end is cut", [](XmSong& s) { s.instruments[0].samples[0].lengthBytes = 1000; },
         [&](const Module& m) { EXPECT_EQ(firstSample(m).length, 4u); }},
        {"loop start at the sample end is no loop",
         [](XmSong& s) {
             s.instruments[0].samples[0].loopBits = testsupport::xmLoopForward;
             s.instruments[0].samples[0].loopStart = 4;
             s.instruments[0].samples[0].loopLength = 2;
         },
         [&](const Module& m) {
             EXPECT_EQ(firstSample(m).loopType, player::LoopType::LoopNone);
             EXPECT_EQ(firstSample(m).loopStart, 0u);
             EXPECT_EQ(firstSample(m).loopLength, 4u);
         }},
        {"loop end past the sample end is cut",
         [](XmSong& s) {
             s.instruments[0].samples[0].loopBits = testsupport::xmLoopPingPong;
             s.instruments[0].samples[0].loopStart = 1;
             s.instruments[0].samples[0].loopLengthBytes = 0xFFFFFFFF;
         },
         [&](const Module& m) {
             EXPECT_EQ(firstSample(m).loopType, player::LoopType::LoopPingPong);
             EXPECT_EQ(firstSample(m).loopStart, 1u);
             EXPECT_EQ(firstSample(m).loopLength, 3u);
             EXPECT_EQ(firstSample(m).data[4], firstSample(m).data[3]);
         }},
        {"odd 16-bit byte count advances by every stored byte",
         [](XmSong& s) {
             XmSample odd;
             odd.sixteenBit = true;
             odd.rawData = {0x10, 0x00, 0x10, 0x00, 0x10, 0x00, 0xAA};
             odd.lengthBytes = 7;
             s.instruments[0].samples.insert(s.instruments[0].samples.begin(), odd);
         },
         [](const Module& m) {
             EXPECT_EQ(m.instruments[0].samples[0]->length, 3u);
             EXPECT_EQ(m.instruments[0].samples[0]->data[2], 0x30);
             EXPECT_EQ(m.instruments[0].samples[1]->data[0], 0x100);
         }},
        {"sample volume above 64", [](XmSong& s) { s.instruments[0].samples[0].volume = 90; },
         [&](const Module& m) { EXPECT_EQ(firstSample(m).volume, 64); }},
        {"sample header size honoured, at least 40",
         [](XmSong& s) {
             s.instruments[0].sampleHeaderSize = 48;
             s.instruments[0].samples.push_back(s.instruments[0].samples[0]);
             s.instruments[0].samples[1].values = {9};
         },
         [](const Module& m) {
             EXPECT_EQ(m.instruments[0].samples[0]->length, 4u);
             EXPECT_EQ(m.instruments[0].samples[1]->data[0], 9 * 256);
         }},
        {"keymap entries of 16 and above name no sample",
         [](XmSong& s) {
             s.instruments[0].keymap[3] = 15;
             s.instruments[0].keymap[4] = 200;
         },
         [](const Module& m) {
             EXPECT_EQ(m.instruments[0].keymap[3], 15);
             EXPECT_EQ(m.instruments[0].keymap[4], 16);
         }},
        {"envelope of 14 points keeps 12",
         [](XmSong& s) {
             auto& e = s.instruments[0].volumeEnvelope;
             for (std::uint16_t i = 0; i < 12; ++i) {
                 e.points.push_back({static_cast<std::uint16_t>(i * 4), 10});
             }
             e.pointCount = 14;
             e.type = 1;
         },
         [](const Module& m) {
             EXPECT_EQ(m.instruments[0].volumePointCount, 12);
             EXPECT_EQ(m.instruments[0].volumeType, 1);
         }},
        {"envelope cut where x stops rising, y within 0..64",
         [](XmSong& s) {
             s.instruments[0].volumeEnvelope = {{{{0, 100}}, {{10, 32}}, {{10, 0}}, {{20, 0}}}, std::nullopt, 1, 0, 3, 7};
         },
         [](const Module& m) {
             const player::Instrument& i = m.instruments[0];
             EXPECT_EQ(i.volumePointCount, 2);
             EXPECT_EQ(i.volumeEnvelope[0].y, 64);
             EXPECT_EQ(i.volumeType, 3);  // loop end beyond the kept points: loop off
         }},
        {"sustain past the points and loop start after loop end switch off",
         [](XmSong& s) {
             s.instruments[0].panningEnvelope = {{{{0, 1}}, {{5, 2}}, {{9, 3}}}, std::nullopt, 3, 2, 1, 7};
         },
         [](const Module& m) { EXPECT_EQ(m.instruments[0].panningType, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmSong song = testsupport::MinimalSong(2, 4);
        XmSample sample;
        sample.values = {1, 2, 3, 4};
        song.instruments.push_back(testsupport::SingleSampleInstrument(sample));
        c.change(song);
        std::string reason;
        const player::ModulePtr module = Load(song, &reason);
        // On a failed load the reason is printed with the assertion.
        ASSERT_NE(module, nullptr) << reason;
        c.check(*module);
    }
}

// With 0xFFFF channels, 0xFFFF patterns and 0xFFFF rows each, storing cells would take about 2^48
// of them. Omitted patterns must therefore keep only their row count. The order entry 0xFF makes
// 256 used patterns, fewer than the 0xFFFF stored, so the slots stay at 0xFFFF.
TEST(LoadModule, StoresNoCellsForHugeEmptyPatterns) {
    XmSong song;
    song.channels = 0xFFFF;
    song.patterns.assign(0xFFFF, testsupport::EmptyXmPattern(0, 0, XmPacking::Omitted));
    for (XmPattern& pattern : song.patterns) {
        pattern.rows = 0xFFFF;
    }
    song.orders = {0xFF};
    const player::ModulePtr module = Load(song);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->patternSlots, 0xFFFF);
    EXPECT_EQ(module->channelCount, 32);
    for (const player::Pattern& pattern : module->patterns) {
        ASSERT_EQ(pattern.rows, 0xFFFF);
        ASSERT_EQ(pattern.cells, nullptr);
    }
}

// Names end at the first zero byte and lose trailing spaces but keep inner and leading ones. An
// empty read value means the stored text comes back as is, cut to the field width.
TEST(LoadModule, ReadsTheTitleAndTheNamesOfInstrumentsAndSamples) {
    struct Case { const char* name; std::string stored; std::string read; };
    const Case cases[] = {
        {"plain", "Song", "Song"},
        {"trailing spaces removed", "Lead   ", "Lead"},
        {"up to the first zero byte", std::string("Bass\0junk", 9), "Bass"},
        {"inner spaces kept", " two  words", " two  words"},
        {"the whole field", "abcdefghijklmnopqrstuvwxyz", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmSample sample;
        sample.values = {1, 2};
        sample.name = c.stored;
        XmSong song = SongWithSample(sample);
        song.instruments[0].name = c.stored;
        song.name = c.stored;
        const player::ModulePtr module = Load(song);
        ASSERT_NE(module, nullptr);
        // Each field as long as the file has room for: 20 bytes for the title, 22 for the others.
        const std::string read = c.read.empty() ? c.stored : c.read;
        EXPECT_EQ(module->title, read.substr(0, 20));
        EXPECT_EQ(module->instruments[0].name, read.substr(0, 22));
        EXPECT_EQ(module->instruments[0].sampleNames[0], read.substr(0, 22));
    }
}

}  // namespace
