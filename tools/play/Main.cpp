// quillon-play: renders an XM module through the show's replay and mixer into a WAV file.
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "audio/BlockFiller.h"
#include "player/Replay.h"
#include "player/ResourceStream.h"
#include "player/XmLoader.h"
#include "tools/play/OutputFile.h"
#include "tools/play/PlayOptions.h"

namespace {

constexpr int exitOutputFailed = 1;
constexpr int exitBadInput = 2;
// Without --seconds, a song that never comes back to an earlier order position stops after
// this long per requested loop.
constexpr std::int64_t capSecondsPerLoop = 3600;
// A 16-bit stereo WAV file holds at most this many frames.
constexpr std::int64_t maximumWavFrames = (0xFFFFFFFFll - 36) / 4;

// Watches the order position tick by tick to find where the song has played the requested number
// of times: when a row tick moves to an order position already played in this pass.
struct SongWatch {
    std::bitset<player::orderTableSize> played;
    int loopsLeft = 1;
    std::int64_t tickStartFrame = 0;  // output frame at which the current tick begins
    std::int64_t endFrame = -1;       // first frame of the repetition; -1 while unknown
};

SongWatch watch;

void WatchingTick(player::Module& module) noexcept {
    if (module.tick == 0 && module.nextOrder >= 0 && watch.endFrame < 0) {
        const std::size_t position = static_cast<std::size_t>(module.nextOrder < 255 ? module.nextOrder : 255);
        if (watch.played.test(position) && --watch.loopsLeft == 0) {
            watch.endFrame = watch.tickStartFrame;
        } else {
            if (watch.played.test(position)) {
                watch.played.reset();
            }
            watch.played.set(position);
        }
    }
    player::ReplayTick(module);
    // The block filler runs a tick of at least one frame.
    watch.tickStartFrame += module.samplesPerTick > 0 ? module.samplesPerTick : 1;
}

void Complain(const std::string& subject, const std::string& reason) {
    std::fprintf(stderr, "quillon-play: %s: %s\n", subject.c_str(), reason.c_str());
}

[[nodiscard]] bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open the file";
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "cannot read the file";
        return false;
    }
    return true;
}

void PrintModuleInfo(const play::PlayOptions& options, const player::Module& module) {
    int samples = 0;
    for (const player::Instrument& instrument : module.instruments) {
        samples += instrument.sampleCount;
    }
    const bool linear = (module.moduleFlags & player::linearFrequencyFlag) != 0;
    std::fprintf(stderr,
                 "quillon-play: %s: %d channels, %d patterns, %d instruments, %d samples, %s frequency table, "
                 "%d order positions, speed %d, %d BPM\n",
                 options.modulePath.c_str(), static_cast<int>(module.storedChannelCount),
                 static_cast<int>(module.storedPatternCount), static_cast<int>(module.instrumentCount), samples,
                 linear ? "linear" : "Amiga", static_cast<int>(module.songLength),
                 static_cast<int>(module.defaultSpeed), static_cast<int>(module.defaultBpm));
    if (module.storedChannelCount > player::maxChannels) {
        std::fprintf(stderr, "quillon-play: %s: channels above %d are not played\n", options.modulePath.c_str(),
                     player::maxChannels);
    }
}

void ShowProgress(std::int64_t frames, std::int32_t rate, const player::Module& module) {
    std::fprintf(stderr, "\rquillon-play: %.1f s, order %d, row %d   ", static_cast<double>(frames) / rate,
                 static_cast<int>(module.orderPosition), static_cast<int>(module.row));
}

struct RenderResult {
    std::int64_t frames = 0;
    bool capped = false;
};

// Fills blocks and writes them until the requested length, or the song's end, is reached.
[[nodiscard]] bool Render(const play::PlayOptions& options, const player::Module& module, play::OutputFile& output,
                          RenderResult& result, std::string& error) {
    const std::int32_t blockFrames = audio::OutputGeometry().blockFrames;
    const bool progress = isatty(STDERR_FILENO) != 0;
    std::int64_t limit = 0;
    if (options.seconds) {
        limit = std::llround(*options.seconds * static_cast<double>(options.rate));
    } else {
        limit = std::min<std::int64_t>(capSecondsPerLoop * options.loops * options.rate, maximumWavFrames);
    }
    int blocksSinceProgress = 0;
    while (result.frames < limit) {
        const int block = audio::FillCursor();
        audio::FillBlock();
        std::int64_t end = limit;
        if (!options.seconds && watch.endFrame >= 0 && watch.endFrame < end) {
            end = watch.endFrame;
        }
        const std::int64_t frames = std::min<std::int64_t>(blockFrames, end - result.frames);
        const std::span<const std::int16_t> samples = audio::RingBlock(block).first(static_cast<std::size_t>(frames) * 2);
        if (!output.Write(samples, error)) {
            return false;
        }
        result.frames += frames;
        if (!options.seconds && watch.endFrame >= 0 && result.frames >= watch.endFrame) {
            break;
        }
        if (progress && ++blocksSinceProgress == 25) {
            blocksSinceProgress = 0;
            ShowProgress(result.frames, options.rate, module);
        }
    }
    if (progress) {
        ShowProgress(result.frames, options.rate, module);
        std::fputc('\n', stderr);
    }
    result.capped = !options.seconds && watch.endFrame < 0;
    return true;
}

[[nodiscard]] int Run(const play::PlayOptions& options) {
    std::vector<std::uint8_t> bytes;
    std::string reason;
    if (!ReadWholeFile(options.modulePath, bytes, reason)) {
        Complain(options.modulePath, reason);
        return exitBadInput;
    }
    player::InstallMemoryStream(bytes);
    player::ModulePtr module = player::LoadModule(options.modulePath.c_str(), nullptr, &reason);
    if (!module) {
        Complain(options.modulePath, reason.empty() ? "not a usable module" : reason);
        return exitBadInput;
    }
    if (options.verbose) {
        PrintModuleInfo(options, *module);
    }
    if (!audio::PrepareOutput(options.rate)) {
        Complain("--rate", "the mixer refuses " + std::to_string(options.rate) + " frames per second");
        return exitBadInput;
    }
    play::OutputFile output;
    if (!output.Open(options.outputPath, options.rate, reason)) {
        Complain(options.outputPath, reason);
        return exitOutputFailed;
    }
    watch = SongWatch{};
    watch.loopsLeft = options.loops;
    watch.played.set(0);
    module->tickHandler = &WatchingTick;
    if (!audio::BeginPlayback(*module)) {
        Complain(options.modulePath, "not enough memory to play it");
        return exitOutputFailed;
    }
    RenderResult result;
    const bool rendered = Render(options, *module, output, result, reason);
    audio::EndPlayback();
    if (!rendered || !output.Commit(reason)) {
        Complain(options.outputPath, reason);
        return exitOutputFailed;
    }
    if (result.capped) {
        Complain(options.modulePath, "the song did not come back to an earlier order position; stopped after " +
                                         std::to_string(result.frames / options.rate) + " s");
    }
    if (options.verbose) {
        std::fprintf(stderr, "quillon-play: %s: %lld frames (%.3f s) at %d Hz\n", options.outputPath.c_str(),
                     static_cast<long long>(result.frames), static_cast<double>(result.frames) / options.rate,
                     static_cast<int>(options.rate));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // A closed pipe is reported as a write error, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string error;
    const std::optional<play::PlayOptions> options = play::ParsePlayOptions(arguments, error);
    if (!options) {
        std::fprintf(stderr, "quillon-play: %s\nTry 'quillon-play --help'.\n", error.c_str());
        return exitBadInput;
    }
    if (options->help) {
        std::fputs(play::PlayUsage().c_str(), stdout);
        return 0;
    }
    return Run(*options);
}
