// frame_bench [--probe | --probe-manual | --probe-empty] [Google Benchmark options]: the time from process start to
// the first presented frame of the show on the memory backend, music start (two seconds of
// prefill) included, and the frame benchmarks of FrameBench.cpp. --probe is the process the
// start-up benchmark starts: it sets the show up, presents one frame, prints its own timings and
// exits (--probe-manual: without the streaming thread); --probe-empty answers at once, for the
// cost of starting a process at all.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/BenchShow.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

// The probe: the show as the program starts it (music with its streaming thread, or refilled on
// request), up to the first frame. Prints "<set-up ms> <first frame ms>" on one line once the frame
// is presented.
int RunProbe(audio::Streaming streaming) {
    const Clock::time_point entered = Clock::now();
    bench::BenchShow run(streaming);
    if (!run.SetUp(true)) {
        std::fprintf(stderr, "frame_bench --probe: %s\n", run.failure.c_str());
        return 1;
    }
    const Clock::time_point setUp = Clock::now();
    run.Frame();
    const Clock::time_point framed = Clock::now();
    if (run.platform->FrameCount() != 1) {
        std::fprintf(stderr, "frame_bench --probe: no frame was presented\n");
        return 1;
    }
    std::printf("%.3f %.3f\n", Milliseconds(setUp - entered), Milliseconds(framed - setUp));
    std::fflush(stdout);
    return 0;
}

// Starts `frame_bench <option>` and waits for its line. False when it could not be started or failed.
bool TimeProbe(const char* probeOption, double& toFrame, double& setUp, double& frame) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    char name[] = "frame_bench";
    std::string option = probeOption;
    char* arguments[] = {name, option.data(), nullptr};
    pid_t child = 0;
    const Clock::time_point start = Clock::now();
    const int spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    std::string line;
    char byte = 0;
    while (spawned == 0 && read(pipeEnds[0], &byte, 1) == 1 && byte != '\n') {
        line += byte;
    }
    toFrame = Milliseconds(Clock::now() - start);
    close(pipeEnds[0]);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return false;
    }
    return std::sscanf(line.c_str(), "%lf %lf", &setUp, &frame) == 2;
}

// From the start of a new process to its first presented frame: loading, static objects, set-up
// with the music's prefill and the first frame (what the probe does after that is not timed).
// `probeOption` --probe-empty: the same process answering at once, the cost of starting any process.
void StartupProcessBenchmark(benchmark::State& state, const char* probeOption) {
    double setUpTotal = 0.0;
    double frameTotal = 0.0;
    for (auto _ : state) {
        double toFrame = 0.0;
        double setUp = 0.0;
        double frame = 0.0;
        if (!TimeProbe(probeOption, toFrame, setUp, frame)) {
            state.SkipWithError("frame_bench --probe failed");
            return;
        }
        state.SetIterationTime(toFrame / 1000.0);
        setUpTotal += setUp;
        frameTotal += frame;
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["setup_ms"] = setUpTotal / runs;
    state.counters["frame1_ms"] = frameTotal / runs;
}

// Set-up and first frame in a running process, with the music (`sound`) or silent: the difference
// is the music start, whose prefill mixes two seconds of sound.
void SetUpAndFirstFrameBenchmark(benchmark::State& state, bool sound, audio::Streaming streaming) {
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        auto run = std::make_unique<bench::BenchShow>(streaming);
        if (!run->SetUp(sound)) {
            state.SkipWithError(run->failure.c_str());
            return;
        }
        run->Frame();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        run.reset();  // tear-down is not timed
    }
}

// On the memory backend the streaming thread's 5 ms sleeps return at once, so from the end of the
// set-up on it keeps a processor busy; "manual" leaves the refills to the caller, as capture does.
BENCHMARK_CAPTURE(StartupProcessBenchmark, thread, "--probe")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(StartupProcessBenchmark, manual, "--probe-manual")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK_CAPTURE(StartupProcessBenchmark, empty, "--probe-empty")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK_CAPTURE(SetUpAndFirstFrameBenchmark, music, true, audio::Streaming::Thread)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SetUpAndFirstFrameBenchmark, silent, false, audio::Streaming::Thread)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--probe") == 0) {
        return RunProbe(audio::Streaming::Thread);
    }
    if (argc == 2 && std::strcmp(argv[1], "--probe-manual") == 0) {
        return RunProbe(audio::Streaming::Manual);
    }
    if (argc == 2 && std::strcmp(argv[1], "--probe-empty") == 0) {
        std::printf("0 0\n");
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
