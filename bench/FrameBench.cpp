// The cost of RunFrame for the whole show on the memory backend, per phase, beside the time a plain
// memcpy takes for the bytes that frame clears, copies and presents (its memory-traffic floor).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/BenchShow.h"

namespace {

using show::SequencerState;
using Clock = std::chrono::steady_clock;

constexpr int screenWidth = 640;
constexpr int screenHeight = 480;
constexpr std::int64_t bytesPerPixel = 2;
constexpr std::int64_t screenBytes = screenWidth * screenHeight * bytesPerPixel;
constexpr int logoHeight = 122;
constexpr int glyphSide = 17;   // cell 18 less the grid line
constexpr int glyphCell = 18;
constexpr int creditHeight = 20;
constexpr std::array<int, 4> creditWidths = {306, 204, 130, 190};

// Bytes of a width x height rectangle at column x that fall on the screen (rows are always on it).
std::int64_t VisibleBytes(int x, int width, int height) {
    const int visible = std::min(x + width, screenWidth) - std::max(x, 0);
    return visible > 0 ? visible * height * bytesPerPixel : 0;
}

std::int64_t GlyphBytes(const show::SineScroller& scroller) {
    if (static_cast<float>(scroller.TextWidth()) + scroller.ScrollX() <= 0.0f) {
        return 0;
    }
    std::int64_t bytes = 0;
    for (int i = 0; i < scroller.TextLength(); ++i) {
        const int sx = static_cast<int>(static_cast<double>(i * glyphCell) + scroller.ScrollX() - 2.0);
        if (sx >= -glyphCell && sx < screenWidth) {
            bytes += VisibleBytes(sx, glyphSide, glyphSide);
        }
    }
    return bytes;
}

// What the frame about to run clears, copies and presents, in destination bytes, as its
// operations name them: the back buffer, the 3D layer and the star canvas cleared, the star canvas
// copied, the visible parts of the 3D layer, logo, glyphs or credit line copied, and the finished
// picture handed to the presenter (which copies it).
std::int64_t FrameBytes(const app::DemoShow& show) {
    std::int64_t bytes = 3 * screenBytes + screenBytes + screenBytes;
    const SequencerState state = show.Sequencer().State();
    const int slideX = static_cast<int>(show.Sequencer().SlidePos());
    if (state == SequencerState::LogoSlideIn) {
        return bytes + VisibleBytes(slideX, screenWidth, logoHeight);
    }
    bytes += screenBytes + VisibleBytes(0, screenWidth, logoHeight);
    switch (state) {
        case SequencerState::ScrollerRun: return bytes + GlyphBytes(show.Scroller());
        case SequencerState::Credit1: return bytes + VisibleBytes(slideX, creditWidths[0], creditHeight);
        case SequencerState::Credit2: return bytes + VisibleBytes(slideX, creditWidths[1], creditHeight);
        case SequencerState::Credit3: return bytes + VisibleBytes(slideX, creditWidths[2], creditHeight);
        case SequencerState::Credit4: return bytes + VisibleBytes(slideX, creditWidths[3], creditHeight);
        default: return bytes;
    }
}

// memcpy of a given number of bytes through screen-sized buffers, as many as a frame touches
// (back buffer, presented copy, 3D layer, star canvas), so the copy works in a cache footprint
// like the frame's own.
class CopyFloor {
public:
    CopyFloor() : buffers(4, std::vector<std::uint8_t>(static_cast<std::size_t>(screenBytes), 1)) {}

    // Seconds for `repeats` copies of `bytes` bytes each.
    double Seconds(std::int64_t bytes, std::int64_t repeats) {
        const Clock::time_point start = Clock::now();
        std::size_t from = 0;
        for (std::int64_t r = 0; r < repeats; ++r) {
            for (std::int64_t left = bytes; left > 0; left -= screenBytes) {
                const std::size_t to = (from + 1) % buffers.size();
                std::memcpy(buffers[to].data(), buffers[from].data(),
                            static_cast<std::size_t>(std::min(left, screenBytes)));
                benchmark::ClobberMemory();
                from = to;
            }
        }
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

private:
    std::vector<std::vector<std::uint8_t>> buffers;
};

// A silent show (the music does not change a frame) whose next frame runs in `wanted`.
std::unique_ptr<bench::BenchShow> ShowAt(std::unique_ptr<bench::BenchShow> current, SequencerState wanted) {
    const bool once = wanted == SequencerState::LogoSlideIn || wanted == SequencerState::CubeFlyIn;
    if (current == nullptr || (once && current->show.Sequencer().State() != wanted)) {
        current = std::make_unique<bench::BenchShow>();
        if (!current->SetUp(false)) {
            return nullptr;
        }
    }
    while (current->show.Sequencer().State() != wanted) {
        current->Frame();
    }
    return current;
}

void RunFrameBenchmark(benchmark::State& state, SequencerState wanted) {
    std::unique_ptr<bench::BenchShow> run = ShowAt(nullptr, wanted);
    if (run == nullptr) {
        state.SkipWithError("the show cannot be set up on the memory backend");
        return;
    }
    CopyFloor floor;
    (void)floor.Seconds(screenBytes * 8, 4);  // the copy's buffers are in memory before the first frame
    double frameSeconds = 0.0;
    double floorSeconds = 0.0;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        if (run->show.Sequencer().State() != wanted) {
            run = ShowAt(std::move(run), wanted);
        }
        const std::int64_t frameBytes = FrameBytes(run->show);
        const Clock::time_point start = Clock::now();
        run->Frame();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        frameSeconds += seconds;
        // Right after the frame, so that both see the same machine: other processes come and go.
        floorSeconds += floor.Seconds(frameBytes, 1);
        bytes += frameBytes;
    }
    const auto frames = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["MB"] = static_cast<double>(bytes) / frames / 1e6;
    state.counters["floor_us"] = floorSeconds / frames * 1e6;
    state.counters["ratio"] = frameSeconds / floorSeconds;
}

BENCHMARK_CAPTURE(RunFrameBenchmark, LogoSlideIn, SequencerState::LogoSlideIn)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(RunFrameBenchmark, CubeFlyIn, SequencerState::CubeFlyIn)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(RunFrameBenchmark, ScrollerRun, SequencerState::ScrollerRun)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(RunFrameBenchmark, Credit1, SequencerState::Credit1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(RunFrameBenchmark, Credit2, SequencerState::Credit2)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(RunFrameBenchmark, Credit3, SequencerState::Credit3)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(RunFrameBenchmark, Credit4, SequencerState::Credit4)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
