// Mixer throughput: voices that always sound, with pitch changes every tick and level changes
// (and so ramps) on some of them, in output frames per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdint>
#include <memory>
#include <vector>

#include "mixer/Mixer.h"
#include "mixer/Sample.h"
#include "mixer/Voice.h"

namespace {

constexpr std::int32_t rate = 44100;
constexpr std::int32_t blockFrames = 884;
constexpr int blocksPerTick = 1;  // about 882 frames per tick at 125 BPM

std::unique_ptr<mixer::Sample> MakeSample(std::uint32_t length, mixer::LoopType loop, std::uint32_t loopStart,
                                           double cycles) {
    auto sample = std::make_unique<mixer::Sample>();
    sample->length = length;
    sample->data.reset(new std::int16_t[length + mixer::sampleGuardFrames]());
    for (std::uint32_t i = 0; i < length; ++i) {
        sample->data[i] = static_cast<std::int16_t>(std::lround(
            24000.0 * std::sin(6.283185307179586 * cycles * static_cast<double>(i) / static_cast<double>(length))));
    }
    sample->loopType = loop;
    sample->loopStart = loop == mixer::LoopType::LoopNone ? 0 : loopStart;
    sample->loopLength = length - sample->loopStart;
    sample->data[length] = loop == mixer::LoopType::LoopPingPong ? sample->data[length - 1]
                                                                  : sample->data[sample->loopStart];
    return sample;
}

// The step the replay writes for `frequency`.
void SetFrequency(mixer::Voice& voice, std::int32_t frequency) {
    // Splits `frequency` into a whole step and a 32-bit fraction of `rate` per output frame. For
    // 4000 Hz, step is 0 and stepFraction is (4000 << 32) / 44100 = 389566194. The shift is done
    // in 64 bits because a remainder as large as 44099 overflows 32 bits once shifted.
    voice.step = frequency / rate;
    voice.stepFraction = static_cast<std::uint32_t>((static_cast<std::uint64_t>(frequency % rate) << 32) / rate);
}

void MixVoicesBenchmark(benchmark::State& state) {
    const int voiceCount = static_cast<int>(state.range(0));
    mixer::Mixer mix;
    if (!mix.SetRate(rate)) {
        state.SkipWithError("mix rate refused");
        return;
    }
    std::vector<std::unique_ptr<mixer::Sample>> samples;
    samples.push_back(MakeSample(20000, mixer::LoopType::LoopForward, 2000, 40.0));
    samples.push_back(MakeSample(3000, mixer::LoopType::LoopPingPong, 500, 7.0));
    samples.push_back(MakeSample(512, mixer::LoopType::LoopForward, 0, 4.0));
    samples.push_back(MakeSample(64, mixer::LoopType::LoopForward, 0, 1.0));
    for (int v = 0; v < voiceCount; ++v) {
        mixer::Voice& voice = mix.VoiceAt(v);
        // The four samples are dealt out in turn, so voice v plays sample v % 4.
        voice.sample = samples[static_cast<std::size_t>(v) % samples.size()].get();
        voice.direction = mixer::Direction::Forward;
        SetFrequency(voice, 4000 + 1500 * v);
        // The seen and applied levels start equal to the target levels, so only later writes to
        // volumeLeft/volumeRight make them differ. At v = 31, left is 195 and right is 45.
        voice.volumeLeft = voice.seenVolumeLeft = voice.appliedVolumeLeft = static_cast<std::uint8_t>(40 + 5 * v);
        voice.volumeRight = voice.seenVolumeRight = voice.appliedVolumeRight = static_cast<std::uint8_t>(200 - 5 * v);
    }
    // The left channel fills the first blockFrames doubles and the right channel the next,
    // matching the two pointers given to Mix.
    alignas(64) static double buffer[2 * blockFrames];
    std::int64_t block = 0;
    for (auto _ : state) {
        if (block % blocksPerTick == 0) {
            // A tick: every voice bends its pitch; a quarter of them change level, which ramps.
            const int tick = static_cast<int>(block / blocksPerTick);
            for (int v = 0; v < voiceCount; ++v) {
                mixer::Voice& voice = mix.VoiceAt(v);
                // Each tick adds 0 to 555 Hz, that is 37 * ((tick + v) % 16), to the voice's base
                // pitch.
                SetFrequency(voice, 4000 + 1500 * v + 37 * ((tick + v) % 16));
                // The voices picked change with each tick, one in four each time. For example, on
                // tick 0 the picks are v = 0, 4, 8 and so on, and on tick 1 they are v = 3, 7, 11
                // and so on.
                if ((tick + v) % 4 == 0) {
                    // After its first change a level stays in 0..127. For voice 0 on tick 0, left
                    // goes from 40 to 101 and right from 200 to 95.
                    voice.volumeLeft = static_cast<std::uint8_t>((voice.volumeLeft + 61) % 128);
                    voice.volumeRight = static_cast<std::uint8_t>((voice.volumeRight + 23) % 128);
                }
            }
        }
        // The buffer is zeroed before every Mix, and this fill is inside the timed loop.
        std::fill(std::begin(buffer), std::end(buffer), 0.0);
        mix.Mix(buffer, buffer + blockFrames, blockFrames);
        benchmark::DoNotOptimize(buffer);
        ++block;
    }
    const double frames = static_cast<double>(state.iterations()) * blockFrames;
    state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    // With kIsRate both counters are divided by the run time, so x-realtime gives seconds of 44.1
    // kHz stereo output made per second of running.
    state.counters["x-realtime"] = benchmark::Counter(frames / rate, benchmark::Counter::kIsRate);
}

BENCHMARK(MixVoicesBenchmark)->Arg(4)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

}  // namespace
