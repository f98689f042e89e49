// Tests of the voice mixer and the conversion of its buffer to 16 bits.
#include "mixer/Mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "mixer/Conversion.h"
#include "mixer/Loops.h"
#include "mixer/PortableLoops.h"
#include "mixer/Sample.h"
#include "mixer/Voice.h"

namespace {

using mixer::Direction;
using mixer::LoopType;

constexpr float levelScale = 0.003921568859368563f;

// A sample as the loader leaves it: frames, then the guard frame at the loop end and zeros up to
// the spare frames. The buffer is placed inside a larger one whose frames before and after hold
// `sentinel`, so a read outside the sample shows in the output.
class TestSample {
public:
    static constexpr std::int16_t sentinel = 30000;
    static constexpr std::size_t padding = 64;

    // `spare`: the frames after the sample (zeros from the loader; a test may choose otherwise).
    TestSample(const std::vector<std::int16_t>& frames, LoopType loopType, std::uint32_t loopStart,
               std::uint32_t loopLength, std::int16_t spare = 0)
        : storage(padding + frames.size() + mixer::sampleGuardFrames + padding, sentinel) {
        const std::size_t length = frames.size();
        for (std::size_t i = 0; i < length + mixer::sampleGuardFrames; ++i) {
            storage[padding + i] = i < length ? frames[i] : spare;
        }
        sample.length = static_cast<std::uint32_t>(length);
        sample.loopType = loopType;
        sample.loopStart = loopType == LoopType::LoopNone ? 0 : loopStart;
        sample.loopLength = loopType == LoopType::LoopNone ? sample.length : loopLength;
        const std::size_t end = sample.loopStart + sample.loopLength;
        if (loopType == LoopType::LoopForward) {
            storage[padding + end] = frames[sample.loopStart];
        } else if (loopType == LoopType::LoopPingPong) {
            storage[padding + end] = frames[end - 1];
        }
        sample.data.reset(storage.data() + padding);
    }
    ~TestSample() { static_cast<void>(sample.data.release()); }
    TestSample(const TestSample&) = delete;
    TestSample& operator=(const TestSample&) = delete;

    mixer::Sample sample;

private:
    std::vector<std::int16_t> storage;
};

std::vector<std::int16_t> Ramp(int length, int scale) {
    std::vector<std::int16_t> frames(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i) {
        frames[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i * scale);
    }
    return frames;
}

std::vector<std::int16_t> Constant(int length, std::int16_t value) {
    return std::vector<std::int16_t>(static_cast<std::size_t>(length), value);
}

// The mixer the tests of this file play their voices through; each test starts it afresh.
mixer::Mixer& TestMixer() {
    static mixer::Mixer testMixer;
    return testMixer;
}

// Voice 0 at the device-open state, playing `sample` from frame 0 with the given 32.32 step and
// both levels already settled at `level` (no ramp).
mixer::Voice& StartVoice(const mixer::Sample* sample, std::uint64_t step, std::uint8_t level = 255) {
    TestMixer().ResetVoices();
    mixer::Voice& voice = TestMixer().VoiceAt(0);
    voice.sample = sample;
    voice.step = static_cast<std::int32_t>(step >> 32);
    voice.stepFraction = static_cast<std::uint32_t>(step);
    voice.direction = Direction::Forward;
    voice.volumeLeft = voice.volumeRight = level;
    voice.seenVolumeLeft = voice.seenVolumeRight = level;
    voice.appliedVolumeLeft = voice.appliedVolumeRight = level;
    return voice;
}

// The step the replay writes for `frequency` at `rate`.
std::uint64_t StepFor(std::int64_t frequency, std::int64_t rate) {
    const std::uint64_t whole = static_cast<std::uint64_t>(frequency / rate);
    const std::uint64_t fraction = (static_cast<std::uint64_t>(frequency % rate) << 32) / static_cast<std::uint64_t>(rate);
    return (whole << 32) | fraction;
}

constexpr std::uint64_t stepOne = std::uint64_t{1} << 32;

// Mixes `frames` frames into `interleaved` (left and right values in turn), through the mixer's
// two halves of a buffer.
void MixInto(std::vector<float>& interleaved, std::int32_t frames) {
    const std::size_t size = interleaved.size() / 2;
    std::vector<double> left(size);
    std::vector<double> right(size);
    for (std::size_t i = 0; i < size; ++i) {
        left[i] = interleaved[2 * i];
        right[i] = interleaved[2 * i + 1];
    }
    TestMixer().Mix(left.data(), right.data(), frames);
    for (std::size_t i = 0; i < size; ++i) {
        // Every value the mixer leaves is a single-precision one.
        interleaved[2 * i] = static_cast<float>(left[i]);
        interleaved[2 * i + 1] = static_cast<float>(right[i]);
        EXPECT_EQ(static_cast<double>(interleaved[2 * i]), left[i]);
        EXPECT_EQ(static_cast<double>(interleaved[2 * i + 1]), right[i]);
    }
}

std::vector<float> Mix(int frames) {
    std::vector<float> buffer(2 * static_cast<std::size_t>(frames), 0.0f);
    MixInto(buffer, frames);
    return buffer;
}

// ConvertBlock on interleaved values.
void Convert(std::int16_t* out, const float* interleaved, std::int32_t frames, mixer::MixerLoops loops) {
    std::vector<double> left(static_cast<std::size_t>(frames));
    std::vector<double> right(static_cast<std::size_t>(frames));
    for (std::size_t i = 0; i < left.size(); ++i) {
        left[i] = interleaved[2 * i];
        right[i] = interleaved[2 * i + 1];
    }
    mixer::ConvertBlock(out, left.data(), right.data(), frames, loops);
}

class MixerTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestMixer() = mixer::Mixer{};
        ASSERT_EQ(TestMixer().Rate(), 44100);
    }
};

TEST_F(MixerTest, ForwardLoopPlaysTheIntroOnceThenRepeatsTheLoopKeepingTheFraction) {
    TestSample looped(Ramp(150, 100), LoopType::LoopForward, 50, 100);
    mixer::Voice& voice = StartVoice(&looped.sample, stepOne);
    voice.positionFraction = 0x40000000u;  // a quarter frame: the value lies a quarter of the way on
    const std::vector<float> out = Mix(400);
    for (int frame = 0; frame < 400; ++frame) {
        SCOPED_TRACE(frame);
        const int index = frame < 150 ? frame : 50 + (frame - 150) % 100;
        const double next = index == 149 ? 50 * 100 : (index + 1) * 100;
        const double expected = index * 100 + 0.25 * (next - index * 100);
        EXPECT_NEAR(out[2 * static_cast<std::size_t>(frame)], expected, 0.01);
        EXPECT_EQ(out[2 * static_cast<std::size_t>(frame)], out[2 * static_cast<std::size_t>(frame) + 1]);
    }
    EXPECT_EQ(voice.position, 50 + (400 - 150) % 100);
    EXPECT_EQ(voice.positionFraction, 0x40000000u);
    EXPECT_EQ(voice.sample, &looped.sample);
}

TEST_F(MixerTest, BackAndForthLoopTurnsAtBothEndsOneUnitInside) {
    TestSample pingPong(Ramp(20, 10), LoopType::LoopPingPong, 10, 10);
    struct Case { int frames; std::int32_t position; std::uint32_t fraction; Direction direction; };
    // Cumulative frame counts: 0..19 forward, turn at 20.0; ten frames back to 10 - 2 units
    // (the lowest fraction bit is dropped on each step), turn to 10 + 1 unit.
    const Case cases[] = {
        {19, 19, 0, Direction::Forward},
        {20, 19, 0xFFFFFFFFu, Direction::Backward},
        {30, 10, 1, Direction::Forward},
        {40, 19, 0xFFFFFFFFu, Direction::Backward},
        {50, 10, 1, Direction::Forward},
    };
    for (const bool oneCall : {true, false}) {
        mixer::Voice& voice = StartVoice(&pingPong.sample, stepOne);
        int mixed = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "frames " << c.frames << (oneCall ? " in one call" : " in steps"));
            if (oneCall) {
                TestMixer().ResetVoices();
                StartVoice(&pingPong.sample, stepOne);
                static_cast<void>(Mix(c.frames));
            } else {
                static_cast<void>(Mix(c.frames - mixed));
                mixed = c.frames;
            }
            EXPECT_EQ(voice.position, c.position);
            EXPECT_EQ(voice.positionFraction, c.fraction);
            EXPECT_EQ(voice.direction, c.direction);
        }
    }
    // Going back from just below 20, each value is (to a 2^-31 weight) the frame above the
    // position: the guard copy of frame 19, then 19 down to 11; then 10 up to 19 going forward.
    StartVoice(&pingPong.sample, stepOne);
    const std::vector<float> out = Mix(50);
    for (int frame = 0; frame < 50; ++frame) {
        SCOPED_TRACE(frame);
        const int cycle = (frame - 20) % 20;
        const int index = frame < 20 ? frame : (cycle < 10 ? std::min(19, 20 - cycle) : cycle);
        EXPECT_NEAR(out[2 * static_cast<std::size_t>(frame)], index * 10, 0.01);
    }
}

TEST_F(MixerTest, UnloopedSampleEndsAndLeavesTheRestOfTheBufferAlone) {
    TestSample once(Constant(1000, 1000), LoopType::LoopNone, 0, 0);
    mixer::Voice& voice = StartVoice(&once.sample, stepOne / 2);
    const std::vector<float> out = Mix(2100);
    EXPECT_EQ(voice.sample, nullptr);
    EXPECT_EQ(voice.position, 0);
    EXPECT_EQ(voice.positionFraction, 0u);
    for (int frame = 0; frame < 2100; ++frame) {
        SCOPED_TRACE(frame);
        const float left = out[2 * static_cast<std::size_t>(frame)];
        if (frame < 1999) {
            EXPECT_NEAR(left, 1000.0f, 0.01f);
        } else if (frame == 1999) {
            EXPECT_NEAR(left, 500.0f, 0.01f);  // halfway to the zero after the last frame
        } else {
            EXPECT_EQ(left, 0.0f);
        }
    }
}

TEST_F(MixerTest, EmptySampleEndsAtOnceWithoutReadingOrMixing) {
    mixer::Voice& voice = StartVoice(&mixer::emptySample, stepOne);
    voice.volumeLeft = 0;  // a level change pending as well
    std::vector<float> out(64, 1.5f);
    MixInto(out, 32);
    EXPECT_EQ(voice.sample, nullptr);
    for (const float value : out) {
        EXPECT_EQ(value, 1.5f);
    }
}

TEST_F(MixerTest, NothingIsMixedForANullBufferOrACountBelowOne) {
    TestSample looped(Constant(100, 1000), LoopType::LoopForward, 0, 100);
    mixer::Voice& voice = StartVoice(&looped.sample, stepOne);
    std::vector<float> out(8, 0.0f);
    for (const std::int32_t count : {0, -1, std::numeric_limits<std::int32_t>::min()}) {
        SCOPED_TRACE(count);
        MixInto(out, count);
        EXPECT_EQ(voice.position, 0);
    }
    double side[4] = {};
    TestMixer().Mix(nullptr, side, 4);
    TestMixer().Mix(side, nullptr, 4);    EXPECT_EQ(voice.position, 0);
    for (const float value : out) {
        EXPECT_EQ(value, 0.0f);
    }
}

TEST_F(MixerTest, LevelChangeRampsOverRampLengthFrames) {
    TestSample looped(Constant(512, 10000), LoopType::LoopForward, 0, 512);
    mixer::Voice& voice = StartVoice(&looped.sample, stepOne, 0);
    voice.volumeLeft = 255;
    const std::vector<float> out = Mix(200);
    EXPECT_EQ(voice.rampStepLeft, 0.0078125f);
    EXPECT_EQ(voice.rampStepRight, 0.0f);
    EXPECT_EQ(voice.rampRemaining, 0u);
    EXPECT_EQ(voice.appliedVolumeLeft, 255);
    EXPECT_EQ(voice.appliedVolumeRight, 0);
    for (int frame = 0; frame < 200; ++frame) {
        SCOPED_TRACE(frame);
        const double expected = frame < 128 ? 10000.0 * frame / 128.0
                                            : 10000.0 * static_cast<double>(255.0f * levelScale);
        EXPECT_EQ(out[2 * static_cast<std::size_t>(frame)], static_cast<float>(expected));
        EXPECT_EQ(out[2 * static_cast<std::size_t>(frame) + 1], 0.0f);
    }
}

TEST_F(MixerTest, RampCutByTheBlockEndGoesOnInTheNextBlockWithTheSameSteps) {
    TestSample looped(Constant(512, 10000), LoopType::LoopForward, 0, 512);
    mixer::Voice& voice = StartVoice(&looped.sample, stepOne, 0);
    voice.volumeLeft = 255;
    const std::vector<float> first = Mix(100);
    EXPECT_EQ(voice.rampRemaining, 28u);
    EXPECT_EQ(voice.appliedVolumeLeft, 199);  // 100 x 255 / 128 = 199.2
    EXPECT_EQ(first[2 * 99], 10000.0f * 99.0f / 128.0f);

    const std::vector<float> second = Mix(100);
    EXPECT_EQ(voice.rampStepLeft, 0.0078125f);
    EXPECT_EQ(voice.rampRemaining, 0u);
    EXPECT_EQ(voice.appliedVolumeLeft, 255);
    // The second block starts again from the level byte reached, then takes the same steps.
    const double restart = static_cast<double>(199.0f * levelScale);
    for (int frame = 0; frame < 28; ++frame) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(second[2 * static_cast<std::size_t>(frame)],
                  static_cast<float>(10000.0 * (restart + frame * 0.0078125)));
    }
    EXPECT_EQ(second[2 * 28], static_cast<float>(10000.0 * static_cast<double>(255.0f * levelScale)));
}

TEST_F(MixerTest, TargetChangeDuringARampStartsAFullRampFromTheLevelReached) {
    TestSample looped(Constant(512, 10000), LoopType::LoopForward, 0, 512);
    mixer::Voice& voice = StartVoice(&looped.sample, stepOne, 0);
    voice.volumeLeft = 255;
    voice.volumeRight = 255;
    static_cast<void>(Mix(64));
    ASSERT_EQ(voice.appliedVolumeLeft, 128);  // 64 x 255 / 128 = 127.5, halves to even
    voice.volumeLeft = 0;
    static_cast<void>(Mix(10));
    EXPECT_EQ(voice.rampRemaining, 118u);
    EXPECT_EQ(voice.rampStepLeft, static_cast<float>(-128.0 * static_cast<double>(levelScale) / 128.0));
    EXPECT_EQ(voice.rampStepRight, static_cast<float>((255.0 - 128.0) * static_cast<double>(levelScale) / 128.0));
    static_cast<void>(Mix(200));
    EXPECT_EQ(voice.appliedVolumeLeft, 0);
    EXPECT_EQ(voice.appliedVolumeRight, 255);
}

// Steady levels give the same bits whether frames are mixed in pairs, singly or in any split.
TEST_F(MixerTest, OddFrameCountsMixLikeSingleFrames) {
    std::vector<std::int16_t> wave(300);
    for (std::size_t i = 0; i < wave.size(); ++i) {
        wave[i] = static_cast<std::int16_t>(std::lround(20000.0 * std::sin(static_cast<double>(i) * 0.1)));
    }
    TestSample looped(wave, LoopType::LoopForward, 37, 263);
    for (const int count : {1, 2, 3, 7, 8, 883}) {
        SCOPED_TRACE(count);
        StartVoice(&looped.sample, StepFor(9187, 44100), 201);
        TestMixer().Voices()[0].volumeRight = TestMixer().Voices()[0].seenVolumeRight = TestMixer().Voices()[0].appliedVolumeRight = 17;
        const std::vector<float> whole = Mix(count);
        StartVoice(&looped.sample, StepFor(9187, 44100), 201);
        TestMixer().Voices()[0].volumeRight = TestMixer().Voices()[0].seenVolumeRight = TestMixer().Voices()[0].appliedVolumeRight = 17;
        for (int frame = 0; frame < count; ++frame) {
            const std::vector<float> single = Mix(1);
            EXPECT_EQ(single[0], whole[2 * static_cast<std::size_t>(frame)]) << "frame " << frame;
            EXPECT_EQ(single[1], whole[2 * static_cast<std::size_t>(frame) + 1]) << "frame " << frame;
        }
    }
}

TEST_F(MixerTest, ManyFullLevelVoicesClipInTheConversion) {
    TestSample high(Constant(16, 32767), LoopType::LoopForward, 0, 16);
    TestSample low(Constant(16, -32768), LoopType::LoopForward, 0, 16);
    TestMixer().ResetVoices();
    for (int v = 0; v < 10; ++v) {
        mixer::Voice& voice = TestMixer().Voices()[static_cast<std::size_t>(v)];
        voice.sample = v < 5 ? &high.sample : &low.sample;
        voice.step = 1;
        voice.volumeLeft = voice.seenVolumeLeft = voice.appliedVolumeLeft = 255;
        voice.volumeRight = voice.seenVolumeRight = voice.appliedVolumeRight = v < 5 ? 255 : 0;
    }
    std::vector<float> mixed = Mix(8);
    // Left: five voices up, five down; right: only the five up.
    EXPECT_NEAR(mixed[0], 5.0 * 32767 - 5.0 * 32768, 0.1);
    EXPECT_NEAR(mixed[1], 5.0 * 32767, 0.1);
    std::vector<std::int16_t> pcm(16, 0);
    Convert(pcm.data(), mixed.data(), 8, TestMixer().Loops());
    EXPECT_EQ(pcm[0], -5);
    EXPECT_EQ(pcm[1], 32767);
    for (std::size_t i = 0; i < mixed.size(); ++i) {
        mixed[i] = -mixed[i];
    }
    Convert(pcm.data(), mixed.data(), 8, TestMixer().Loops());
    EXPECT_EQ(pcm[0], 5);
    EXPECT_EQ(pcm[1], -32768);
}

TEST(ConvertBlock, RoundsHalvesToEvenAndClips) {
    struct Case { float input; std::int16_t expected; };
    const Case cases[] = {
        {2.5f, 2},          {3.5f, 4},           {-2.5f, -2},          {-3.5f, -4},
        {0.5f, 0},          {-0.5f, 0},          {1.5f, 2},            {2.4999998f, 2},
        {-1.0000001f, -1},  {32766.5f, 32766},   {32767.4f, 32767},    {32767.5f, 32767},
        {1e9f, 32767},      {-32768.4f, -32768}, {-32768.5f, -32768},  {-1e9f, -32768},
        {std::numeric_limits<float>::infinity(), 32767},
        {-std::numeric_limits<float>::infinity(), -32768},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const float in[2] = {c.input, -c.input};
        std::int16_t out[2] = {111, 111};
        Convert(out, in, 1, mixer::MixerLoops::EightWide);
        EXPECT_EQ(out[0], c.expected);
    }
}

TEST(ConvertBlock, LeavesTheOutputAloneForNullPointersOrNoFrames) {
    const double left[1] = {5.0};
    const double right[1] = {6.0};
    std::int16_t out[2] = {7, 7};
    for (const mixer::MixerLoops loops : mixer::allMixerLoops) {
        mixer::ConvertBlock(out, left, right, 0, loops);
        mixer::ConvertBlock(out, left, right, -3, loops);
        mixer::ConvertBlock(out, nullptr, right, 1, loops);
        mixer::ConvertBlock(out, left, nullptr, 1, loops);
        mixer::ConvertBlock(nullptr, left, right, 1, loops);
    }
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[1], 7);
}

// Every value a voice mixes lies within the range of its sample's frames; a read of the sentinel
// frames around the data would leave it.
void ExpectWithinData(const std::vector<float>& out, float bound) {
    for (std::size_t i = 0; i < out.size(); ++i) {
        ASSERT_LE(std::fabs(out[i]), bound) << "value " << i;
    }
}

// With every frame (and the spare frames) equal to 1, any in-bounds read mixes exactly 1 x level;
// a read of the sentinel before the data moves the value by at least 2^-31 x 30000, which single
// precision near 1 shows.
void ExpectOnlyDataRead(const std::vector<float>& out) {
    const float expected = static_cast<float>(static_cast<double>(255.0f * levelScale));
    for (std::size_t i = 0; i < out.size(); ++i) {
        ASSERT_EQ(out[i], expected) << "value " << i;
    }
}

TEST_F(MixerTest, ForwardLoopFromFrameZeroNeverReadsBeforeTheData) {
    // 4480 Hz over a 16-frame loop at frame 0: the boundary estimate can leave a wrap a hair short,
    // so the position lands just below frame 0 (in some of these splits).
    TestSample looped(Constant(16, 1), LoopType::LoopForward, 0, 16, 1);
    for (const int block : {4410, 884, 441, 1}) {
        SCOPED_TRACE(block);
        mixer::Voice& voice = StartVoice(&looped.sample, StepFor(4480, 44100));
        for (int done = 0; done < 4410; done += block) {
            ExpectOnlyDataRead(Mix(block < 4410 - done ? block : 4410 - done));
            ASSERT_GE(voice.position, -1);
            ASSERT_LE(voice.position, 16);
        }
        EXPECT_EQ(voice.sample, &looped.sample);
    }
}

TEST_F(MixerTest, WildPositionsAndStepsStayInsideTheSample) {
    const std::vector<std::int16_t> frames = Constant(16, 100);
    struct Case { const char* name; LoopType loop; std::uint32_t loopStart; std::uint32_t loopLength;
                  std::uint64_t step; std::int32_t position; Direction direction; };
    const Case cases[] = {
        {"forward, zero step", LoopType::LoopForward, 0, 16, 0, 0, Direction::Forward},
        {"forward, step below 2^-24", LoopType::LoopForward, 0, 16, 255, 15, Direction::Forward},
        {"forward, huge step", LoopType::LoopForward, 0, 16, std::uint64_t{0x7FFFFFFF} << 32, 0, Direction::Forward},
        {"forward, step 256", LoopType::LoopForward, 3, 5, std::uint64_t{256} << 32, 0, Direction::Forward},
        {"forward, far past the end", LoopType::LoopForward, 4, 8, stepOne, 100000, Direction::Forward},
        {"forward, far before the start", LoopType::LoopForward, 4, 8, stepOne, -100000, Direction::Forward},
        {"ping-pong, huge step", LoopType::LoopPingPong, 0, 16, std::uint64_t{0xFFFFFFFF} << 32, 0, Direction::Forward},
        {"ping-pong, zero step", LoopType::LoopPingPong, 0, 3, 0, 2, Direction::Backward},
        {"ping-pong, far past the end", LoopType::LoopPingPong, 2, 3, stepOne / 3, 1000000, Direction::Forward},
        {"ping-pong, backwards past the end", LoopType::LoopPingPong, 2, 3, stepOne / 3, 1000000, Direction::Backward},
        {"ping-pong, far before the start", LoopType::LoopPingPong, 0, 16, stepOne * 3, -5000000, Direction::Backward},
        {"unlooped, huge step", LoopType::LoopNone, 0, 16, std::uint64_t{0x12345678} << 32, 0, Direction::Forward},
        {"unlooped, past the end", LoopType::LoopNone, 0, 16, stepOne, 40, Direction::Forward},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSample sample(frames, c.loop, c.loopStart, c.loopLength);
        mixer::Voice& voice = StartVoice(&sample.sample, c.step);
        voice.position = c.position;
        voice.direction = c.direction;
        for (int block = 0; block < 4; ++block) {
            ExpectWithinData(Mix(884), 100.01f);
        }
        if (voice.sample != nullptr) {
            EXPECT_GE(voice.position, -1);
            EXPECT_LE(voice.position, 16);
        }
    }
}

TEST_F(MixerTest, BackAndForthLoopAtFrameZeroNeverReadsBeforeTheData) {
    TestSample pingPong(Constant(16, 1), LoopType::LoopPingPong, 0, 16, 1);
    for (const std::int64_t frequency : {4480, 8363, 100, 12345, 44100 * 7 + 1}) {
        for (const int block : {884, 441, 1}) {
            SCOPED_TRACE(testing::Message() << frequency << " Hz in blocks of " << block);
            StartVoice(&pingPong.sample, StepFor(frequency, 44100));
            for (int done = 0; done < 8840; done += block) {
                ExpectOnlyDataRead(Mix(block));
            }
        }
    }
}

// Loud frames that jump across the whole 16-bit range, both extremes included.
std::vector<std::int16_t> Noise(int length, std::uint32_t seed) {
    std::vector<std::int16_t> frames(static_cast<std::size_t>(length));
    for (std::int16_t& frame : frames) {
        seed = seed * 1664525u + 1013904223u;
        frame = static_cast<std::int16_t>(seed >> 16);
    }
    frames[0] = -32768;
    frames[1] = 32767;
    return frames;
}

// Three blocks into a buffer that already holds sound, in the given loops; the float bits.
std::vector<std::uint32_t> MixBits(mixer::MixerLoops loops, const mixer::Sample& sample, std::uint64_t step,
                                   Direction direction, bool ramping) {
    static_cast<void>(TestMixer().UseLoops(loops));
    mixer::Voice& voice = StartVoice(&sample, step, 200);
    voice.position = static_cast<std::int32_t>(sample.loopStart + 3);
    voice.positionFraction = 0x9E3779B9u;
    voice.direction = direction;
    if (ramping) {
        voice.volumeLeft = 17;
        voice.volumeRight = 255;
    }
    std::vector<float> buffer(2 * 884);
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        buffer[i] = static_cast<float>(i % 97) * 311.7f - 15000.0f;
    }
    std::vector<std::uint32_t> bits;
    for (int block = 0; block < 3; ++block) {
        std::vector<float> out = buffer;
        MixInto(out, 884);
        for (const float value : out) {
            std::uint32_t word = 0;
            std::memcpy(&word, &value, sizeof word);
            bits.push_back(word);
        }
        // A level change in the middle of the render starts a ramp in the next block.
        voice.volumeLeft = static_cast<std::uint8_t>(ramping ? 90 * block : 200);
    }
    return bits;
}

// Slow steps take the values of a pass from one read of neighbouring frames, faster ones read
// each frame: either way, in either direction, every set of loops gives the portable bits.
TEST_F(MixerTest, EveryLoopGivesThePortableBitsAtAnyStep) {
    const std::uint64_t steps[] = {
        StepFor(8363, 44100),  StepFor(4480, 44100), 2 * stepOne - 1, 2 * stepOne, 2 * stepOne + 1,
        2 * stepOne + 2,       stepOne + 0x87654321u, 3 * stepOne + 12345, 255, 13 * stepOne / 7,
    };
    struct Case { const char* name; LoopType loop; std::uint32_t loopStart; std::uint32_t loopLength; Direction direction; };
    const Case cases[] = {
        {"forward loop", LoopType::LoopForward, 100, 301, Direction::Forward},
        {"ping-pong moving forward", LoopType::LoopPingPong, 40, 257, Direction::Forward},
        {"ping-pong moving back", LoopType::LoopPingPong, 40, 257, Direction::Backward},
        {"unlooped", LoopType::LoopNone, 0, 0, Direction::Forward},
        // Short loops cut every run into segments of a few frames, the wide loops' partial passes.
        {"short forward loop", LoopType::LoopForward, 3, 5, Direction::Forward},
        {"short ping-pong", LoopType::LoopPingPong, 2, 11, Direction::Forward},
        {"short ping-pong moving back next to the start", LoopType::LoopPingPong, 1, 6, Direction::Backward},
    };
    const std::vector<std::int16_t> frames = Noise(400, 7);
    for (const Case& c : cases) {
        TestSample sample(frames, c.loop, c.loopStart, c.loopLength);
        for (const std::uint64_t step : steps) {
            for (const bool ramping : {false, true}) {
                SCOPED_TRACE(testing::Message() << c.name << ", step " << std::hex << step << (ramping ? ", ramping" : ""));
                const std::vector<std::uint32_t> portable =
                    MixBits(mixer::MixerLoops::Portable, sample.sample, step, c.direction, ramping);
                for (const mixer::MixerLoops loops : mixer::allMixerLoops) {
                    if (loops == mixer::MixerLoops::Portable || !mixer::HasLoops(loops)) {
                        continue;
                    }
                    ASSERT_EQ(MixBits(loops, sample.sample, step, c.direction, ramping), portable)
                        << mixer::LoopsName(loops) << " loops";
                }
            }
        }
    }
    static_cast<void>(TestMixer().UseLoops(mixer::DefaultLoops()));
}

// The ramp levels of the wide loops are the first level plus k steps, the portable loops' a chain
// of additions; the two agree because every sum is exact, and the longest ramp (at the highest
// rate) of the finest levels is where that is closest to failing.
TEST_F(MixerTest, LongestRampOfFineLevelsGivesThePortableBitsInEveryLoop) {
    TestSample looped(Noise(3000, 11), LoopType::LoopForward, 100, 2900);
    const auto render = [&](mixer::MixerLoops loops) {
        static_cast<void>(TestMixer().UseLoops(loops));
        mixer::Voice& voice = StartVoice(&looped.sample, StepFor(30011, 384000));
        mixer::UseFineLevels(voice, true);
        voice.appliedVolumeLeft = voice.seenVolumeLeft = 1;
        voice.appliedVolumeRight = voice.seenVolumeRight = 65535;
        voice.volumeLeft = 65535;
        voice.volumeRight = 1;
        std::vector<std::uint32_t> bits;
        for (int block = 0; block < 3; ++block) {
            std::vector<float> out(2 * 1500, 0.25f);
            MixInto(out, 1500);
            for (const float value : out) {
                std::uint32_t word = 0;
                std::memcpy(&word, &value, sizeof word);
                bits.push_back(word);
            }
        }
        return bits;
    };
    ASSERT_TRUE(TestMixer().SetRate(mixer::maximumMixRate));
    ASSERT_EQ(TestMixer().RampLength(), 1114);
    const std::vector<std::uint32_t> portable = render(mixer::MixerLoops::Portable);
    for (const mixer::MixerLoops loops : mixer::allMixerLoops) {
        if (loops != mixer::MixerLoops::Portable && mixer::HasLoops(loops)) {
            EXPECT_EQ(render(loops), portable) << mixer::LoopsName(loops) << " loops";
        }
    }
    static_cast<void>(TestMixer().UseLoops(mixer::DefaultLoops()));
}

// The mixer rounds each sum to single precision by a split in double arithmetic; it must give the
// bits of a conversion to float and back, halves to even included, across the range of a mix.
TEST(RoundToSingle, GivesTheBitsOfAConversionToFloatAndBack) {
    std::mt19937_64 random(1);
    for (int i = 0; i < 200000; ++i) {
        std::uint64_t bits = random();
        const auto exponent = static_cast<std::uint64_t>(1023 - 90 + static_cast<int>(random() % 125));
        bits = (bits & 0x800FFFFFFFFFFFFFull) | exponent << 52;
        switch (i % 4) {
            case 1: bits = (bits & ~0x1FFFFFFFull) | 0x10000000ull; break;  // halfway between two floats
            case 2: bits = (bits & ~0x1FFFFFFFull) | 0x0FFFFFFFull; break;  // just below halfway
            case 3: bits = (bits & ~0x1FFFFFFFull) | 0x10000001ull; break;  // just above
            default: break;
        }
        double x = 0.0;
        std::memcpy(&x, &bits, sizeof x);
        const double expected = static_cast<double>(static_cast<float>(x));
        const double rounded = mixer::RoundToSingle(x);
        ASSERT_EQ(std::memcmp(&rounded, &expected, sizeof rounded), 0) << std::hexfloat << x;
    }
    EXPECT_EQ(mixer::RoundToSingle(0.0), 0.0);
}

// A voice at level 0 is not mixed, but its position, direction and end move on exactly as if it
// were: compared with the same voice at level 1 over blocks that cross loop ends, in every set.
TEST_F(MixerTest, ASilentVoiceMovesOnLikeAHeardOneAndLeavesTheBufferAlone) {
    struct Case { const char* name; LoopType loop; std::uint32_t loopStart; std::uint32_t loopLength; Direction direction; };
    const Case cases[] = {
        {"forward loop", LoopType::LoopForward, 100, 301, Direction::Forward},
        {"ping-pong moving back", LoopType::LoopPingPong, 0, 257, Direction::Backward},
        {"unlooped", LoopType::LoopNone, 0, 0, Direction::Forward},
    };
    const std::uint64_t steps[] = {StepFor(8363, 44100), stepOne + 0x87654321u, 2 * stepOne + 1, 255};
    const std::vector<std::int16_t> frames = Noise(400, 11);
    struct State { const mixer::Sample* sample; std::int32_t position; std::uint32_t fraction; Direction direction; };
    for (const mixer::MixerLoops loops : mixer::allMixerLoops) {
        if (!mixer::HasLoops(loops)) {
            continue;
        }
        static_cast<void>(TestMixer().UseLoops(loops));
        for (const Case& c : cases) {
            TestSample sample(frames, c.loop, c.loopStart, c.loopLength);
            for (const std::uint64_t step : steps) {
                SCOPED_TRACE(testing::Message() << mixer::LoopsName(loops) << ", " << c.name << ", step " << std::hex << step);
                std::vector<State> heard;
                std::vector<State> silent;
                for (const std::uint8_t level : {std::uint8_t{1}, std::uint8_t{0}}) {
                    mixer::Voice& voice = StartVoice(&sample.sample, step, level);
                    voice.position = static_cast<std::int32_t>(c.loopStart + 3);
                    voice.positionFraction = 0x9E3779B9u;
                    voice.direction = c.direction;
                    for (int block = 0; block < 4; ++block) {
                        std::vector<float> buffer(2 * 884, 0.5f);
                        MixInto(buffer, 884);
                        (level != 0 ? heard : silent)
                            .push_back({voice.sample, voice.position, voice.positionFraction, voice.direction});
                        if (level == 0) {
                            EXPECT_EQ(buffer, std::vector<float>(2 * 884, 0.5f));
                        }
                    }
                }
                for (std::size_t i = 0; i < heard.size(); ++i) {
                    EXPECT_EQ(silent[i].sample, heard[i].sample) << "block " << i;
                    EXPECT_EQ(silent[i].position, heard[i].position) << "block " << i;
                    EXPECT_EQ(silent[i].fraction, heard[i].fraction) << "block " << i;
                    EXPECT_EQ(silent[i].direction, heard[i].direction) << "block " << i;
                }
            }
        }
    }
    static_cast<void>(TestMixer().UseLoops(mixer::DefaultLoops()));
}

TEST(MixRate, SetsTheRampAndRefusesRatesTooLowForIt) {
    struct Case { std::int32_t rate; bool accepted; std::int32_t rampLength; float reciprocal; };
    const Case cases[] = {
        {44100, true, 128, 0.0078125f}, {22050, true, 64, 0.015625f}, {48000, true, 139, 1.0f / 139.0f},
        {345, true, 1, 1.0f},           {344, false, 0, 0.0f},         {0, false, 0, 0.0f},
        {-44100, false, 0, 0.0f},       {384000, true, 1114, 1.0f / 1114.0f},
        {std::numeric_limits<std::int32_t>::max(), false, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        mixer::Mixer mix;
        ASSERT_TRUE(mix.SetRate(8000));
        EXPECT_EQ(mix.SetRate(c.rate), c.accepted);
        EXPECT_EQ(mix.Rate(), c.accepted ? c.rate : 8000);
        if (c.accepted) {
            EXPECT_EQ(mix.RampLength(), c.rampLength);
            EXPECT_EQ(mix.RampReciprocal(), c.reciprocal);
        }
    }
}

// Two mixers keep their own rate, ramp, loops and voices: what one is told leaves the other alone.
TEST(MixRate, EachMixerKeepsItsOwnSettingsAndVoices) {
    mixer::Mixer first;
    mixer::Mixer second;
    ASSERT_TRUE(first.SetRate(22050));
    static_cast<void>(first.UseLoops(mixer::MixerLoops::Portable));
    first.VoiceAt(0).volume = 99;
    EXPECT_EQ(second.Rate(), 44100);
    EXPECT_EQ(second.RampLength(), 128);
    EXPECT_EQ(second.Loops(), mixer::DefaultLoops());
    EXPECT_EQ(second.VoiceAt(0).volume, 0);
    EXPECT_EQ(first.RampLength(), 64);
    EXPECT_EQ(first.Loops(), mixer::MixerLoops::Portable);
}

TEST(ResetVoices, ClearsEveryVoiceAndNumbersIt) {
    static const mixer::Sample someSample;
    TestMixer().Voices()[3].sample = &someSample;
    TestMixer().Voices()[200].volume = 99;
    TestMixer().Voices()[255].rampRemaining = 5;
    TestMixer().ResetVoices();
    for (int i = 0; i < mixer::voiceCount; ++i) {
        SCOPED_TRACE(i);
        const mixer::Voice& voice = TestMixer().Voices()[static_cast<std::size_t>(i)];
        EXPECT_EQ(voice.index, i);
        EXPECT_EQ(voice.step, 1);
        EXPECT_EQ(voice.stepFraction, 0u);
        EXPECT_EQ(voice.sample, nullptr);
        EXPECT_EQ(voice.volume, 0);
        EXPECT_EQ(voice.rampRemaining, 0u);
    }
}

}  // namespace

TEST(MixerLoops, EachSetIsFoundByItsNameAndNothingElseNamesOne) {
    for (const mixer::MixerLoops loops : mixer::allMixerLoops) {
        SCOPED_TRACE(mixer::LoopsName(loops));
        EXPECT_EQ(mixer::LoopsNamed(mixer::LoopsName(loops)), loops);
        // A narrower set than one the processor has is always there too.
        if (mixer::HasLoops(loops)) {
            EXPECT_TRUE(mixer::HasLoops(mixer::AvailableLoops(loops)));
        }
    }
    for (const char* name : {"", "AVX2", "avx", "sse2 ", "neon", "portable-loops"}) {
        EXPECT_FALSE(mixer::LoopsNamed(name).has_value()) << name;
    }
    EXPECT_TRUE(mixer::HasLoops(mixer::MixerLoops::Portable));
}

// The override picks a set the processor has; anything else leaves the widest, with one line on
// stderr when asked for.
TEST(MixerLoops, TheOverridePicksASetTheProcessorHasOrReportsAndTakesTheWidest) {
    const mixer::MixerLoops widest = mixer::AvailableLoops(mixer::MixerLoops::EightWide);
    struct Case { const char* name; bool reported; };
    const Case cases[] = {{nullptr, false}, {"", false}, {"bogus", true}, {"AVX512", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name == nullptr ? "(null)" : c.name);
        testing::internal::CaptureStderr();
        EXPECT_EQ(mixer::ChooseLoops(c.name, true), widest);
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(printed.empty(), !c.reported) << printed;
        if (c.reported) {
            EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
            EXPECT_NE(printed.find(mixer::loopsVariable), std::string::npos) << printed;
        }
    }
    for (const mixer::MixerLoops loops : mixer::allMixerLoops) {
        SCOPED_TRACE(mixer::LoopsName(loops));
        testing::internal::CaptureStderr();
        const mixer::MixerLoops chosen = mixer::ChooseLoops(mixer::LoopsName(loops), true);
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(chosen, mixer::HasLoops(loops) ? loops : widest);
        EXPECT_EQ(printed.empty(), mixer::HasLoops(loops)) << printed;
        EXPECT_EQ(mixer::ChooseLoops(mixer::LoopsName(loops), false), chosen);
    }
}
