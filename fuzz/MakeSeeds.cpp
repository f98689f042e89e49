// fuzz/MakeSeeds.cpp: writes the seed corpora of the fuzz targets, every input built in code:
// xm/: small modules that reach every part of the loader and the replay (packed and unpacked
// cells, empty patterns, envelopes, 8- and 16-bit samples with each loop type, effects);
// object/: object definition files (the show's cube layout, comments, CR LF, odd separators);
// picture/: 8- and 24-bit bitmaps, bottom-up and top-down; text/: scroller texts.
// Usage: fuzz_seeds DIRECTORY (the four folders are made inside it).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/BmpWriter.h"
#include "tests/support/XmWriter.h"

namespace {

using testsupport::XmCell;
using testsupport::XmInstrument;
using testsupport::XmPacking;
using testsupport::XmSample;
using testsupport::XmSong;

XmSample Wave(bool sixteenBit, std::uint8_t loopBits, int length) {
    XmSample sample;
    sample.sixteenBit = sixteenBit;
    sample.loopBits = loopBits;
    const int peak = sixteenBit ? 20000 : 100;
    for (int i = 0; i < length; ++i) {
        // Each period is 16 values: 8 rising from 0 towards the peak, then 8 going the same way
        // below zero. With the 8-bit peak of 100, i = 3 gives 300 / 8 = 37 and i = 11 gives -300 /
        // 8 = -37, since the division truncates. The largest 16-bit value, 20000 * 7 / 8 = 17500,
        // fits in an int16.
        sample.values.push_back(static_cast<std::int16_t>((i % 16 < 8 ? peak : -peak) * (i % 8) / 8));
    }
    // The loop covers the middle half of the sample. For 64 values it starts at 16 and is 32 long,
    // so it ends at 48, inside the data.
    sample.loopStart = static_cast<std::uint32_t>(length / 4);
    sample.loopLength = static_cast<std::uint32_t>(length / 2);
    return sample;
}

XmInstrument EnvelopedInstrument() {
    XmInstrument instrument;
    // One 64-value 8-bit sample with a forward loop and one 48-value 16-bit sample with a
    // ping-pong loop, so one instrument carries both widths and both loop kinds.
    instrument.samples = {Wave(false, testsupport::xmLoopForward, 64), Wave(true, testsupport::xmLoopPingPong, 48)};
    for (std::size_t note = 48; note < 96; ++note) {
        // Only notes 48 to 95 get keymap value 1; every other note keeps whatever the keymap holds
        // by default.
        instrument.keymap[note] = 1;
    }
    instrument.volumeEnvelope = {{{{0, 64}}, {{8, 40}}, {{16, 48}}, {{40, 0}}}, std::nullopt, 1, 1, 2, 7};
    instrument.panningEnvelope = {{{{0, 0}}, {{10, 64}}, {{20, 32}}}, std::nullopt, 1, 0, 2, 5};
    instrument.fadeout = 1024;
    instrument.vibratoType = 1;
    instrument.vibratoSweep = 4;
    instrument.vibratoDepth = 8;
    instrument.vibratoRate = 16;
    return instrument;
}

// One note per row with a different effect on each, over `channels` channels.
XmSong EffectSong(int channels, XmPacking packing, std::uint16_t flags) {
    XmSong song;
    song.channels = channels;
    song.flags = flags;
    // Pattern 0 plays, then pattern 1, then pattern 0 again, and the restart goes back to order
    // position 1.
    song.orders = {0, 1, 0};
    song.restartPosition = 1;
    song.patterns.push_back(testsupport::EmptyXmPattern(32, channels, packing));
    // The second pattern is 16 rows long and always written with the Omitted packing, whatever
    // `packing` the first one uses.
    song.patterns.push_back(testsupport::EmptyXmPattern(16, channels, XmPacking::Omitted));
    for (int row = 0; row < 32; ++row) {
        // The cell moves one channel per row and wraps. With 4 channels, row 5 lands on channel 1.
        XmCell& cell = song.patterns[0].At(row, row % channels, channels);
        // Every fourth row (3, 7, 11, ...) holds 97, the XM key-off note; the others hold 40 +
        // row, so row 5 holds 45.
        cell.note = static_cast<std::uint8_t>(row % 4 == 3 ? 97 : 40 + row);
        // Rows alternate between instruments 1 and 2, so no cell here uses the third instrument.
        cell.instrument = static_cast<std::uint8_t>(1 + row % 2);
        // Rows 0, 3, 6, ... get a volume-column byte of 0x10 + row (row 6 gives 0x16); the other
        // rows get 0.
        cell.volume = static_cast<std::uint8_t>(row % 3 == 0 ? 0x10 + row : 0);
        cell.effect = static_cast<std::uint8_t>(row % 36);
        // Over the 32 rows the effect runs through 0 to 31, each once. The parameter wraps in a
        // byte, so row 31 gives 217.
        cell.param = static_cast<std::uint8_t>(row * 7);
    }
    // The third instrument is default-constructed.
    song.instruments = {EnvelopedInstrument(), testsupport::SingleSampleInstrument(Wave(false, 0, 32)),
                        XmInstrument{}};
    return song;
}

// Every E command (E0x..EFx) and every volume-column command once, with notes, key-offs and
// instruments that come and go, over two channels; the pattern loops and delays included.
XmSong ExtendedEffectSong(std::uint16_t flags) {
    // With 2 channels the base song puts its odd rows on channel 1. The loop below overwrites all
    // of channel 1, so only the even rows on channel 0 keep the base effects.
    XmSong song = EffectSong(2, XmPacking::Packed, flags);
    testsupport::XmPattern& pattern = song.patterns[0];
    for (int row = 0; row < 32; ++row) {
        XmCell& cell = pattern.At(row, 1, 2);
        // Rows 4, 9, 14, ... hold a key-off; other rows divisible by 3 hold no note; the rest hold
        // 30 + row. For example, row 7 holds 37.
        cell.note = static_cast<std::uint8_t>(row % 5 == 4 ? 97 : row % 3 == 0 ? 0 : 30 + row);
        // Instrument 0 (none) on every fourth row, otherwise 1 to 3. Row 2 gives 3, which reaches
        // the instrument with no samples.
        cell.instrument = static_cast<std::uint8_t>(row % 4 == 0 ? 0 : 1 + row % 3);
        // The byte wraps and so sweeps the volume-column ranges. Row 31 gives 16 + 217 = 233
        // (0xE9).
        cell.volume = static_cast<std::uint8_t>(0x10 + row * 7);
        cell.effect = 0x0E;
        // The high nibble picks E sub-command 0 to F, each used twice over 32 rows; the low nibble
        // is 1 to 3. Row 17 gives 0x13.
        cell.param = static_cast<std::uint8_t>((row % 16) << 4 | (row % 3 + 1));
    }
    return song;
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Success is read from the stream state after the write. A file that failed to open leaves the
    // stream failed, so the call returns false.
    return static_cast<bool>(file);
}

bool WriteText(const std::string& path, const std::string& text) {
    // The range constructor copies every byte of the string, including embedded zeros such as
    // those in zero-inside.txt.
    return WriteFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// The show's cube: 8 vertices of edge 20, six four-cornered faces, `colourBase` + face number.
std::string CubeObject(int colourBase, const char* lineEnd) {
    static const int vertices[8][3] = {{-10, 10, -10}, {10, 10, -10}, {10, 10, 10},  {-10, 10, 10},
                                       {-10, -10, -10}, {10, -10, -10}, {10, -10, 10}, {-10, -10, 10}};
    static const int faces[6][4] = {{0, 1, 5, 4}, {5, 6, 7, 4}, {6, 2, 3, 7}, {2, 1, 0, 3}, {2, 6, 5, 1}, {4, 7, 3, 0}};
    std::string text = std::string("* OBJECT (CUBE):") + lineEnd + "8,  * vertices" + lineEnd;
    for (const auto& v : vertices) {
        // For example, the first vertex becomes "-10,10,-10,  * vertex".
        text += std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]) + ",  * vertex" + lineEnd;
    }
    text += std::string("6,  * polygons") + lineEnd;
    for (int f = 0; f < 6; ++f) {
        text += "4, ";
        for (const int corner : faces[f]) {
            text += std::to_string(corner) + ", ";
        }
        // For example, face 2 with base 16 ends its line "6, 2, 3, 7, 18,".
        text += std::to_string(colourBase + f) + "," + lineEnd;
    }
    return text + "1,        * back-face removal" + lineEnd;
}

std::string CubeFile(const char* lineEnd) {
    std::string text = std::string("**********") + lineEnd + "* four cubes" + lineEnd + lineEnd + "4,  * objects" + lineEnd;
    // The four cubes alternate between colours based at 16 and colours based at 1.
    const int colourBases[] = {16, 1, 16, 1};
    for (const int base : colourBases) {
        text += CubeObject(base, lineEnd);
    }
    return text;
}

bool WriteObjectSeeds(const std::string& directory) {
    struct Seed {
        const char* name;
        std::string text;
    };
    const Seed seeds[] = {
        {"cubes-crlf.dat", CubeFile("\r\n")},
        {"cubes-lf.dat", CubeFile("\n")},
        {"triangle.dat", "1, 3, -50,-50,0, 50,-50,0, 0,50,0, 1, 3, 0,1,2, 7, 0,"},
        // Large and negative coordinates, a polygon of every vertex, a flag left to the end of the data.
        {"far-and-wide.dat", "2, 4, -1000,-1000,200, 1000,-1000,-3000, 1000,1000,255, -1000,1000,0, 2, "
                             "4,0,1,2,3,255, 2,0,1,9, 0, 1, 0,0,0, 1, 1,0,300, 1"},
        // Separators of every kind, blanks inside numbers, a plus sign, comments without a line end.
        {"separators.dat", "1;3 a-1 0,2 0/0 x 5+5 1 0 1\t0 1, 1 3 0 1 2 - 9 ,* comment"},
        {"empty-counts.dat", "5,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,"},
    };
    for (const Seed& seed : seeds) {
        // Writing stops at the first file that cannot be written.
        if (!WriteText(directory + "/" + seed.name, seed.text)) {
            return false;
        }
    }
    return true;
}

std::vector<std::uint8_t> TopDown(std::vector<std::uint8_t> file) {
    // Only the height's low two bytes are read, which is enough for heights of 5 and 2.
    const std::uint32_t height = static_cast<std::uint32_t>(file[bmpField::height]) |
                                 static_cast<std::uint32_t>(file[bmpField::height + 1]) << 8;
    // Stores the negated height as an unsigned 32-bit value (5 becomes 0xFFFFFFFB, that is -5). A
    // negative height marks a BMP whose rows run from the top down.
    PatchU32(file, bmpField::height, 0u - height);
    return file;
}

bool WritePictureSeeds(const std::string& directory) {
    std::vector<std::uint32_t> palette;
    for (std::uint32_t i = 0; i < 16; ++i) {
        // Entry 0 is 0; entry 1 is (16 << 16) | (239 << 8) | 8 = 0x10EF08.
        palette.push_back(i == 0 ? 0 : (i * 16) << 16 | (255 - i * 16) << 8 | i * 8);
    }
    std::vector<std::uint8_t> indices;
    std::vector<std::uint32_t> colours;
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) {
            // The indices form diagonal stripes through all 16 palette entries. A width of 7 gives
            // rows of 7 bytes at 8 bits and 21 bytes at 24 bits, neither a multiple of 4.
            indices.push_back(static_cast<std::uint8_t>((x + y) % 16));
            // For example, x = 2, y = 1 gives 0x483C40.
            colours.push_back(static_cast<std::uint32_t>(x * 36) << 16 | static_cast<std::uint32_t>(y * 60) << 8 | 0x40);
        }
    }
    struct Seed {
        const char* name;
        std::vector<std::uint8_t> file;
    };
    const Seed seeds[] = {
        {"palette-7x5.bmp", MakeBmp8(7, 5, palette, indices)},
        {"palette-7x5-top-down.bmp", TopDown(MakeBmp8(7, 5, palette, indices))},
        {"palette-1x1.bmp", MakeBmp8(1, 1, std::vector<std::uint32_t>{0xFFFFFF}, std::vector<std::uint8_t>{0})},
        {"true-colour-7x5.bmp", MakeBmp24(7, 5, colours)},
        {"true-colour-3x2-top-down.bmp", TopDown(MakeBmp24(3, 2, std::vector<std::uint32_t>(6, 0x123456)))},
    };
    for (const Seed& seed : seeds) {
        if (!WriteFile(directory + "/" + seed.name, seed.file)) {
            return false;
        }
    }
    return true;
}

bool WriteTextSeeds(const std::string& directory) {
    std::string everyGlyph;
    // Codes 32 to 127, each once.
    for (int code = 32; code < 128; ++code) {
        everyGlyph += static_cast<char>(code);
    }
    std::string beyondGlyphs;
    // Every seventh code from 0 to 252, with 0 replaced by 1 so that the text holds no zero byte.
    for (int code = 0; code < 256; code += 7) {
        beyondGlyphs += static_cast<char>(code == 0 ? 1 : code);
    }
    const std::pair<const char*, std::string> seeds[] = {
        {"show.txt", "QUILLON  SCROLLS  ON..."},
        {"every-glyph.txt", everyGlyph},
        {"control-and-high-codes.txt", beyondGlyphs},
        {"zero-inside.txt", std::string("AB\0CD", 5)},
        {"longest.txt", std::string(511, 'W') + "XYZ"},
    };
    for (const auto& [name, text] : seeds) {
        if (!WriteText(directory + "/" + name, text)) {
            return false;
        }
    }
    return true;
}

bool WriteXmSeeds(const std::string& directory) {
    struct Seed {
        const char* name;
        XmSong song;
    };
    // The sample of the second instrument states 5000 bytes, though it is built from 32 8-bit
    // values.
    XmSong truncatedSample = EffectSong(2, XmPacking::Packed, 1);
    truncatedSample.instruments[1].samples[0].lengthBytes = 5000;
    // 33 channels, one more than are played. The orders also name pattern 2, which the song does
    // not hold.
    XmSong wide = EffectSong(33, XmPacking::Packed, 1);
    wide.orders = {1, 0, 2};
    const Seed seeds[] = {
        {"minimal.xm", testsupport::MinimalSong()},
        {"effects-linear-packed.xm", EffectSong(4, XmPacking::Packed, 1)},
        {"effects-amiga-unpacked.xm", EffectSong(3, XmPacking::Unpacked, 0)},
        {"wide-and-absent-pattern.xm", wide},
        {"truncated-sample.xm", truncatedSample},
        {"extended-linear.xm", ExtendedEffectSong(1)},
        {"extended-amiga.xm", ExtendedEffectSong(0)},
    };
    for (const Seed& seed : seeds) {
        if (!WriteFile(directory + "/" + seed.name, testsupport::WriteXm(seed.song))) {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds DIRECTORY\n");
        // Exit status 2 is kept for a usage error and 1 for failures to make folders or write
        // files.
        return 2;
    }
    const std::string root = argv[1];
    for (const char* folder : {"xm", "object", "picture", "text"}) {
        std::error_code error;
        // With an error_code, the call reports failures instead of throwing. A folder that already
        // exists is not an error.
        std::filesystem::create_directories(root + "/" + folder, error);
        if (error) {
            std::fprintf(stderr, "fuzz_seeds: cannot make %s/%s: %s\n", root.c_str(), folder, error.message().c_str());
            return 1;
        }
    }
    // The || chain stops at the first folder that fails, so later folders are left unwritten.
    if (!WriteXmSeeds(root + "/xm") || !WriteObjectSeeds(root + "/object") || !WritePictureSeeds(root + "/picture") ||
        !WriteTextSeeds(root + "/text")) {
        std::fprintf(stderr, "fuzz_seeds: cannot write the seeds under %s\n", root.c_str());
        return 1;
    }
    return 0;
}
