// fuzz/MakeSeeds.cpp: writes the fuzz seed corpus: small modules built in code that reach every
// part of the loader and the replay (packed and unpacked cells, empty patterns, envelopes,
// 8- and 16-bit samples with each loop type, effects). Usage: xm_seeds DIRECTORY
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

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
        sample.values.push_back(static_cast<std::int16_t>((i % 16 < 8 ? peak : -peak) * (i % 8) / 8));
    }
    sample.loopStart = static_cast<std::uint32_t>(length / 4);
    sample.loopLength = static_cast<std::uint32_t>(length / 2);
    return sample;
}

XmInstrument EnvelopedInstrument() {
    XmInstrument instrument;
    instrument.samples = {Wave(false, testsupport::xmLoopForward, 64), Wave(true, testsupport::xmLoopPingPong, 48)};
    for (std::size_t note = 48; note < 96; ++note) {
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
    song.orders = {0, 1, 0};
    song.restartPosition = 1;
    song.patterns.push_back(testsupport::EmptyXmPattern(32, channels, packing));
    song.patterns.push_back(testsupport::EmptyXmPattern(16, channels, XmPacking::Omitted));
    for (int row = 0; row < 32; ++row) {
        XmCell& cell = song.patterns[0].At(row, row % channels, channels);
        cell.note = static_cast<std::uint8_t>(row % 4 == 3 ? 97 : 40 + row);
        cell.instrument = static_cast<std::uint8_t>(1 + row % 2);
        cell.volume = static_cast<std::uint8_t>(row % 3 == 0 ? 0x10 + row : 0);
        cell.effect = static_cast<std::uint8_t>(row % 36);
        cell.param = static_cast<std::uint8_t>(row * 7);
    }
    song.instruments = {EnvelopedInstrument(), testsupport::SingleSampleInstrument(Wave(false, 0, 32)),
                        XmInstrument{}};
    return song;
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: xm_seeds DIRECTORY\n");
        return 2;
    }
    const std::string directory = argv[1];
    struct Seed {
        const char* name;
        XmSong song;
    };
    XmSong truncatedSample = EffectSong(2, XmPacking::Packed, 1);
    truncatedSample.instruments[1].samples[0].lengthBytes = 5000;
    XmSong wide = EffectSong(33, XmPacking::Packed, 1);
    wide.orders = {1, 0, 2};
    const Seed seeds[] = {
        {"minimal.xm", testsupport::MinimalSong()},
        {"effects-linear-packed.xm", EffectSong(4, XmPacking::Packed, 1)},
        {"effects-amiga-unpacked.xm", EffectSong(3, XmPacking::Unpacked, 0)},
        {"wide-and-absent-pattern.xm", wide},
        {"truncated-sample.xm", truncatedSample},
    };
    for (const Seed& seed : seeds) {
        if (!WriteFile(directory + "/" + seed.name, testsupport::WriteXm(seed.song))) {
            std::fprintf(stderr, "xm_seeds: cannot write %s/%s\n", directory.c_str(), seed.name);
            return 1;
        }
    }
    return 0;
}
