// Golden hashes of whole renders: modules go through the replay and the mixer, block by block as
// a song renders them, and a hash of the 16-bit output must match the value recorded from the
// reference mixer. Any
// change to the mixer's arithmetic, however small, changes a hash. QUILLON_PRINT_GOLDEN=1 prints
// the hashes of the current code instead of only comparing them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mixer/Conversion.h"
#include "mixer/Loops.h"
#include "player/Module.h"
#include "player/Song.h"
#include "player/XmLoader.h"
#include "tests/support/XmWriter.h"

namespace {

// 64-bit FNV-1a over little-endian bytes.
class Fnv1a {
public:
    void Add(std::uint8_t byte) {
        value_ = (value_ ^ byte) * 0x100000001b3ull;
    }
    void AddSample(std::int16_t sample) {
        const auto bits = static_cast<std::uint16_t>(sample);
        Add(static_cast<std::uint8_t>(bits & 0xff));
        Add(static_cast<std::uint8_t>(bits >> 8));
    }
    [[nodiscard]] std::uint64_t Value() const { return value_; }

private:
    std::uint64_t value_ = 0xcbf29ce484222325ull;
};

[[nodiscard]] std::uint64_t HashBytes(const std::vector<std::uint8_t>& bytes) {
    Fnv1a hash;
    for (const std::uint8_t b : bytes) {
        hash.Add(b);
    }
    return hash.Value();
}

// Renders `blocks` blocks of `bytes` at `rate` by the design's rules, with the widest of `loops`
// the processor has, and hashes every output sample; `audible` counts the nonzero samples. Zero
// on failure.
[[nodiscard]] std::uint64_t RenderHash(const std::vector<std::uint8_t>& bytes, std::int32_t rate, int blocks,
                                       mixer::MixerLoops loops, int& audible) {
    std::string reason;
    player::ModulePtr module = player::LoadModule(bytes, nullptr, &reason);
    if (!module) {
        ADD_FAILURE() << "module refused: " << reason;
        return 0;
    }
    // The hashes were recorded without an end: the song plays on past its passes.
    std::unique_ptr<player::Song> song =
        player::Song::Create(std::move(module), player::SongOptions{rate, player::RuleSet::Design, 0}, &reason);
    if (!song) {
        ADD_FAILURE() << "playback did not start: " << reason;
        return 0;
    }
    static_cast<void>(song->GetMixer().UseLoops(loops));
    std::vector<std::int16_t> block(2 * static_cast<std::size_t>(song->FramesPerBlock()));
    Fnv1a hash;
    audible = 0;
    for (int b = 0; b < blocks; ++b) {
        if (song->Render(block.data(), static_cast<std::size_t>(song->FramesPerBlock())) !=
            static_cast<std::size_t>(song->FramesPerBlock())) {
            ADD_FAILURE() << "the song ended";
            return 0;
        }
        for (const std::int16_t sample : block) {
            hash.AddSample(sample);
            audible += sample != 0 ? 1 : 0;
        }
    }
    return hash.Value();
}

// Every set of loops the processor has, widest first; the golden renders run in each.
[[nodiscard]] std::vector<mixer::MixerLoops> AvailableLoopSets() {
    std::vector<mixer::MixerLoops> sets;
    for (const mixer::MixerLoops loops : mixer::allMixerLoops) {
        if (mixer::HasLoops(loops)) {
            sets.insert(sets.begin(), loops);
        }
    }
    return sets;
}

const std::vector<mixer::MixerLoops> allLoops = AvailableLoopSets();

[[nodiscard]] std::string LoopsTrace(mixer::MixerLoops loops) {
    return std::string(mixer::LoopsName(loops)) + " loops";
}

[[nodiscard]] bool PrintMode() {
    const char* value = std::getenv("QUILLON_PRINT_GOLDEN");
    return value != nullptr && value[0] == '1';
}

void ExpectHash(const std::string& name, std::uint64_t actual, std::uint64_t expected) {
    if (PrintMode()) {
        std::printf("golden %s 0x%016llxull\n", name.c_str(), static_cast<unsigned long long>(actual));
    }
    EXPECT_EQ(actual, expected) << name << std::hex << ": got 0x" << actual;
}

// A sample of `length` frames: a sine of `cycles` periods plus a little saw, full scale for its width.
[[nodiscard]] testsupport::XmSample Tone(int length, double cycles, bool sixteenBit, std::uint8_t loopBits,
                                         std::uint32_t loopStart, std::uint32_t loopLength) {
    testsupport::XmSample sample;
    const double scale = sixteenBit ? 30000.0 : 120.0;
    for (int i = 0; i < length; ++i) {
        const double phase = 6.283185307179586 * cycles * i / length;
        const double saw = static_cast<double>(i % 17) / 17.0 - 0.5;
        sample.values.push_back(static_cast<std::int16_t>(std::lround(scale * (0.8 * std::sin(phase) + 0.2 * saw))));
    }
    sample.sixteenBit = sixteenBit;
    sample.loopBits = loopBits;
    sample.loopStart = loopStart;
    sample.loopLength = loopLength;
    return sample;
}

// Four instruments: 16-bit forward loop, 8-bit ping-pong loop, 16-bit one-shot, 8-bit forward
// loop starting at frame 0 (the loop-start-0 path of both directions), with panning and volume
// envelopes on the second.
[[nodiscard]] std::vector<testsupport::XmInstrument> GoldenInstruments() {
    using testsupport::SingleSampleInstrument;
    std::vector<testsupport::XmInstrument> instruments;
    instruments.push_back(SingleSampleInstrument(Tone(4000, 37.0, true, testsupport::xmLoopForward, 1000, 3000)));
    testsupport::XmInstrument pingPong =
        SingleSampleInstrument(Tone(1500, 11.0, false, testsupport::xmLoopPingPong, 300, 900));
    pingPong.volumeEnvelope.points = {{0, 64}, {20, 20}, {40, 56}, {80, 8}};
    pingPong.volumeEnvelope.type = 1;
    pingPong.panningEnvelope.points = {{0, 0}, {30, 64}, {60, 32}};
    pingPong.panningEnvelope.type = 1;
    instruments.push_back(pingPong);
    instruments.push_back(SingleSampleInstrument(Tone(6000, 90.0, true, 0, 0, 0)));
    testsupport::XmInstrument zeroLoop =
        SingleSampleInstrument(Tone(64, 3.0, false, testsupport::xmLoopPingPong, 0, 64));
    zeroLoop.samples.push_back(Tone(48, 2.0, true, testsupport::xmLoopForward, 0, 48));
    for (std::size_t note = 48; note < zeroLoop.keymap.size(); ++note) {
        zeroLoop.keymap[note] = 1;
    }
    instruments.push_back(zeroLoop);
    return instruments;
}

// A song of `channels` channels and two patterns in which every channel plays notes of all
// instruments at changing pitches, volumes and panning, with slides, vibrato, offsets and cuts.
[[nodiscard]] std::vector<std::uint8_t> GoldenSong(int channels, int bpm, int speed) {
    testsupport::XmSong song = testsupport::MinimalSong(channels, 32);
    song.bpm = static_cast<std::uint16_t>(bpm);
    song.speed = static_cast<std::uint16_t>(speed);
    song.instruments = GoldenInstruments();
    song.patterns.push_back(testsupport::EmptyXmPattern(32, channels));
    song.orders = {0, 1, 0};
    for (int p = 0; p < 2; ++p) {
        for (int row = 0; row < 32; ++row) {
            for (int ch = 0; ch < channels; ++ch) {
                testsupport::XmCell& cell = song.patterns[static_cast<std::size_t>(p)].At(row, ch, channels);
                const int k = row + 3 * ch + 7 * p;
                if ((row + ch) % 4 == 0) {
                    cell.note = static_cast<std::uint8_t>(25 + (k * 7) % 60);
                    cell.instrument = static_cast<std::uint8_t>(1 + (ch + row / 4 + p) % 4);
                    cell.volume = static_cast<std::uint8_t>(0x10 + (k * 13) % 0x41);
                }
                switch (k % 9) {
                    case 0: cell.effect = 8; cell.param = static_cast<std::uint8_t>((k * 37) & 0xff); break;
                    case 1: cell.effect = 10; cell.param = 0x04; break;
                    case 2: cell.effect = 4; cell.param = 0x46; break;
                    case 3: cell.effect = 1; cell.param = 0x08; break;
                    case 4: cell.effect = 10; cell.param = 0x30; break;
                    case 5: cell.effect = 25; cell.param = 0x0f; break;
                    case 6: cell.effect = 9; cell.param = 0x02; break;
                    case 7: cell.effect = 3; cell.param = 0x10; break;
                    default: cell.volume = cell.volume == 0 ? static_cast<std::uint8_t>(0xc0 + k % 16) : cell.volume;
                }
                if ((row + 2 * ch) % 11 == 10) {
                    cell.note = 97;  // key-off
                }
            }
        }
    }
    return testsupport::WriteXm(song);
}

TEST(GoldenRender, ModulesBuiltInCodeKeepTheirRecordedOutput) {
    struct Case {
        const char* name;
        int channels;
        int bpm;
        int speed;
        std::int32_t rate;
        int blocks;
        std::uint64_t expected;
    };
    const Case cases[] = {
        {"two channels", 2, 125, 6, 44100, 150, 0x6e0c3bdf624ab25bull},
        {"eight channels fast ticks", 8, 200, 3, 44100, 150, 0x6a3d0f3a4aaf5324ull},
        {"thirty-two channels", 32, 140, 4, 44100, 120, 0x597d0afbc237cb28ull},
        {"sixteen channels at 22050", 16, 99, 5, 22050, 150, 0xdf524af7b022e162ull},
    };
    // Every set of inner loops the processor has gives the same bits.
    for (const mixer::MixerLoops loops : allLoops) {
        SCOPED_TRACE(LoopsTrace(loops));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            int audible = 0;
            ExpectHash(c.name,
                       RenderHash(GoldenSong(c.channels, c.bpm, c.speed), c.rate, c.blocks, loops, audible),
                       c.expected);
            // A silent render would hash the same whatever the mixer did.
            EXPECT_GT(audible, c.blocks * 100);
        }
    }
}

TEST(GoldenRender, SharedModulesKeepTheirRecordedOutputWhenPresent) {
    struct Case {
        const char* path;
        std::uint64_t fileHash;  // the file the hash was recorded from
        int blocks;
        std::uint64_t expected;
    };
    const Case cases[] = {
        {"bench/stress32.xm", 0x3fa8dbd4fe8aaccbull, 500, 0xcc9901be575b5470ull},
        {"bench/typical8.xm", 0x105d818041c16820ull, 500, 0x3b9eae459fbe57cfull},
        {"xm/drozerix_dream_candy.xm", 0x0031903273b5036bull, 500, 0xb65d19d434764847ull},
        {"xm/test_sample_ping_pong.xm", 0x7496bf700b8f7d19ull, 300, 0x2c087317666c3c95ull},
        {"xm/test_volume_envelope.xm", 0x304003f139fcb645ull, 300, 0xed134581a8e88776ull},
        {"xm/test_vibrato.xm", 0x97705e44ef272972ull, 300, 0xd6a9c79e8082ff85ull},
    };
    int rendered = 0;
    std::string missing;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The shared modules lie beside the repository, as they do in every checkout here.
        std::ifstream in(std::string(DEMO_SHARED_DIR) + "/" + c.path, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (bytes.empty()) {
            missing += std::string(" ") + c.path;
            continue;
        }
        const std::uint64_t fileHash = HashBytes(bytes);
        if (PrintMode()) {
            std::printf("file %s 0x%016llxull\n", c.path, static_cast<unsigned long long>(fileHash));
        } else if (fileHash != c.fileHash) {
            missing += std::string(" ") + c.path + " (changed)";
            continue;
        }
        for (const mixer::MixerLoops loops : allLoops) {
            SCOPED_TRACE(LoopsTrace(loops));
            int audible = 0;
            ExpectHash(c.path, RenderHash(bytes, 44100, c.blocks, loops, audible), c.expected);
        }
        ++rendered;
    }
    if (!missing.empty()) {
        std::printf("not compared, absent or not the recorded file:%s\n", missing.c_str());
    }
    if (rendered == 0) {
        GTEST_SKIP() << "none of the shared modules is present";
    }
}

TEST(GoldenRender, ConversionGivesTheSameSamplesInEveryLoop) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case { float input; std::int16_t expected; };
    const Case cases[] = {{2.5f, 2},         {3.5f, 4},          {-2.5f, -2},       {-3.5f, -4},
                          {0.5f, 0},         {-0.5f, 0},         {1.5f, 2},         {-0.0f, 0},
                          {32766.5f, 32766}, {32767.4f, 32767},  {32768.0f, 32767}, {1e9f, 32767},
                          {-32768.4f, -32768}, {-32769.0f, -32768}, {-1e9f, -32768}, {inf, 32767},
                          {-inf, -32768},    {nan, 0},           {-nan, 0},         {123.49f, 123},
                          {-123.51f, -124},  {0.0f, 0},          {1.0f, 1},         {-1.0f, -1}};
    constexpr std::size_t count = std::size(cases);
    float in[count];
    for (std::size_t i = 0; i < count; ++i) {
        in[i] = cases[i].input;
    }
    for (const mixer::MixerLoops loops : allLoops) {
        SCOPED_TRACE(LoopsTrace(loops));
        // Every start offset, so that each value passes through the wide part and the tail.
        for (std::size_t start = 0; start < count; start += 2) {
            std::int16_t out[count] = {};
            const std::size_t frames = (count - start) / 2;
            double left[count / 2] = {};
            double right[count / 2] = {};
            for (std::size_t f = 0; f < frames; ++f) {
                left[f] = in[start + 2 * f];
                right[f] = in[start + 2 * f + 1];
            }
            mixer::ConvertBlock(out, left, right, static_cast<std::int32_t>(frames), loops);
            for (std::size_t i = start; i < count; ++i) {
                SCOPED_TRACE(cases[i].input);
                ASSERT_EQ(out[i - start], cases[i].expected);
            }
        }
    }
}

}  // namespace
