// The whole audio path on real songs: replay ticks, mixing and conversion, block by block into the
// ring, as the streaming thread runs it; in x-realtime and time per output frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "audio/BlockFiller.h"
#include "bench/BenchModules.h"
#include "player/Song.h"
#include "player/XmLoader.h"

namespace {

constexpr std::int32_t rate = 44100;

void FillBlockBenchmark(benchmark::State& state, const char* fileName) {
    const std::string path = bench::ModuleFolder() + "/" + fileName;
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes.empty()) {
        state.SkipWithError(("cannot read " + path + " (give --modules=DIR)").c_str());
        return;
    }
    std::string reason;
    // By the design's rules, for ever, as the show plays its module.
    std::unique_ptr<player::Song> song = player::Song::Create(
        player::LoadModule(bytes, nullptr, &reason), player::SongOptions{rate, player::RuleSet::Design, 0}, &reason);
    audio::BlockFiller filler;
    if (!song || !filler.Prepare(rate) || !filler.Begin(*song)) {
        state.SkipWithError(("cannot play " + path + ": " + reason).c_str());
        return;
    }
    const std::int32_t blockFrames = filler.Geometry().blockFrames;
    for (auto _ : state) {
        filler.FillBlock();
        benchmark::ClobberMemory();
    }
    const double frames = static_cast<double>(state.iterations()) * blockFrames;
    state.counters["x-realtime"] = benchmark::Counter(frames / rate, benchmark::Counter::kIsRate);
    // Shown with an SI prefix: 20n is 20 ns per output frame.
    state.counters["s/frame"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE(FillBlockBenchmark, stress32, "stress32.xm")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FillBlockBenchmark, typical8, "typical8.xm")->Unit(benchmark::kMicrosecond);

}  // namespace
