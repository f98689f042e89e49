// The whole audio path on real songs: replay ticks, mixing and conversion, block by block, as the
// streaming thread runs it; in x-realtime and time per output frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/BlockFiller.h"
#include "bench/BenchModules.h"
#include "player/ResourceStream.h"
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
    player::InstallMemoryStream(bytes);
    std::string reason;
    player::ModulePtr module = player::LoadModule(fileName, nullptr, &reason);
    if (!module || !audio::PrepareOutput(rate) || !audio::BeginPlayback(*module)) {
        state.SkipWithError(("cannot play " + path + ": " + reason).c_str());
        return;
    }
    const std::int32_t blockFrames = audio::OutputGeometry().blockFrames;
    for (auto _ : state) {
        audio::FillBlock();
        benchmark::ClobberMemory();
    }
    const double frames = static_cast<double>(state.iterations()) * blockFrames;
    state.counters["x-realtime"] = benchmark::Counter(frames / rate, benchmark::Counter::kIsRate);
    // Shown with an SI prefix: 20n is 20 ns per output frame.
    state.counters["s/frame"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    audio::EndPlayback();
    static_cast<void>(player::FreeModule(module));
}

BENCHMARK_CAPTURE(FillBlockBenchmark, stress32, "stress32.xm")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FillBlockBenchmark, typical8, "typical8.xm")->Unit(benchmark::kMicrosecond);

}  // namespace
