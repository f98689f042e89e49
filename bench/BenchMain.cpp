// audio_bench [--modules=DIR] [Google Benchmark options]: the mixer and block filler benchmarks.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchModules.h"

namespace bench {
namespace {

// Starts as QUILLON_BENCH_MODULES until a --modules= option replaces it.
std::string moduleFolder = QUILLON_BENCH_MODULES;

}  // namespace

const std::string& ModuleFolder() { return moduleFolder; }
void SetModuleFolder(const std::string& folder) { moduleFolder = folder; }

}  // namespace bench

int main(int argc, char** argv) {
    std::vector<char*> remaining;
    constexpr const char* option = "--modules=";
    for (int i = 0; i < argc; ++i) {
        // argv[0] is always passed on; any later argument starting with --modules= sets the folder
        // to the rest of it, even when that is empty, and is not passed on.
        if (i > 0 && std::strncmp(argv[i], option, std::strlen(option)) == 0) {
            bench::SetModuleFolder(argv[i] + std::strlen(option));
        } else {
            remaining.push_back(argv[i]);
        }
    }
    int count = static_cast<int>(remaining.size());
    // Initialize removes the options it knows and lowers count, so anything left over is
    // unrecognised and ends the run with 1.
    benchmark::Initialize(&count, remaining.data());
    if (benchmark::ReportUnrecognizedArguments(count, remaining.data())) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
