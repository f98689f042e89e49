// quillon-play: plays an XM module through the sound device, or renders it into a WAV file, with the
// show's replay, mixer and wave output.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mixer/MixSettings.h"
#include "player/Song.h"
#include "player/XmLoader.h"
#if QUILLON_PLAY_LIVE
#include "tools/play/LivePlayback.h"
#endif
#include "tools/play/Interruption.h"
#include "tools/play/OutputFile.h"
#include "tools/play/PlayOptions.h"
#if QUILLON_PLAY_HAS_RESOURCES
#include "quillon_resources.h"
#endif

namespace {

constexpr int exitOutputFailed = 1;
constexpr int exitBadInput = 2;
// Without --seconds, a song that never comes back to an earlier order position stops after
// this long per requested loop.
constexpr std::int64_t capSecondsPerLoop = 3600;
// A 16-bit stereo WAV file holds at most this many frames.
constexpr std::int64_t maximumWavFrames = (0xFFFFFFFFll - 36) / 4;
// The largest module file read; a device such as /dev/zero is read no further than this.
constexpr std::int64_t maximumModuleBytes = std::int64_t{128} << 20;

void Complain(const std::string& subject, const std::string& reason) {
    std::fprintf(stderr, "quillon-play: %s: %s\n", subject.c_str(), reason.c_str());
}

// The show's own module, "TRACK" of type "XM" among the embedded resources; empty without one.
[[nodiscard]] std::span<const std::uint8_t> BuiltInModule() {
#if QUILLON_PLAY_HAS_RESOURCES
    for (const platform::ResourceEntry& entry : quillon_resources_table()) {
        if (entry.name != nullptr && std::string_view(entry.name) == "TRACK" && entry.type != nullptr &&
            std::string_view(entry.type) == "XM") {
            return {entry.data, entry.size};
        }
    }
#endif
    return {};
}

// Reads a regular file, or a device or pipe up to the limit; refuses folders and anything
// larger than maximumModuleBytes without reading it all.
[[nodiscard]] bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        error = std::string("cannot open the file: ") + std::strerror(errno);
        return false;
    }
    struct stat status {};
    const bool known = fstat(file, &status) == 0;
    if (known && S_ISDIR(status.st_mode)) {
        close(file);
        error = "is a folder, not a module file";
        return false;
    }
    if (known && S_ISREG(status.st_mode) && status.st_size > maximumModuleBytes) {
        close(file);
        error = "too large for a module (" + std::to_string(status.st_size) + " bytes; at most " +
                std::to_string(maximumModuleBytes) + ")";
        return false;
    }
    bytes.clear();
    if (known && S_ISREG(status.st_mode)) {
        // Room for the whole file at once: growing by doubling would hold up to twice its size.
        bytes.reserve(static_cast<std::size_t>(status.st_size));
    }
    std::uint8_t chunk[65536];
    for (;;) {
        const ssize_t got = read(file, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR && !play::Interrupted()) {
            continue;
        }
        if (got < 0) {
            error = std::string("cannot read the file: ") + std::strerror(errno);
            close(file);
            return false;
        }
        if (got == 0) {
            break;
        }
        if (static_cast<std::int64_t>(bytes.size()) + got > maximumModuleBytes) {
            error = "too large for a module (more than " + std::to_string(maximumModuleBytes) + " bytes)";
            close(file);
            return false;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    close(file);
    return true;
}

void PrintModuleInfo(const std::string& moduleName, const player::Module& module, player::RuleSet rules) {
    int samples = 0;
    for (const player::Instrument& instrument : module.instruments) {
        samples += instrument.sampleCount;
    }
    const bool linear = (module.moduleFlags & player::linearFrequencyFlag) != 0;
    std::fprintf(stderr,
                 "quillon-play: %s: %d channels, %d patterns, %d instruments, %d samples, %s frequency table, "
                 "%d order positions, speed %d, %d BPM, %s rules\n",
                 moduleName.c_str(), static_cast<int>(module.storedChannelCount),
                 static_cast<int>(module.storedPatternCount), static_cast<int>(module.instrumentCount), samples,
                 linear ? "linear" : "Amiga", static_cast<int>(module.songLength),
                 static_cast<int>(module.defaultSpeed), static_cast<int>(module.defaultBpm),
                 play::RuleSetName(rules));
    if (module.storedChannelCount > player::maxChannels) {
        std::fprintf(stderr, "quillon-play: %s: channels above %d are not played\n", moduleName.c_str(),
                     player::maxChannels);
    }
}

void ShowProgress(std::int64_t frames, std::int32_t rate, const player::Song& song) {
    const player::RowMark position = song.Position();
    std::fprintf(stderr, "\rquillon-play: %.1f s, order %d, row %d   ", static_cast<double>(frames) / rate,
                 position.order, position.row);
}

struct RenderResult {
    std::int64_t frames = 0;
    bool capped = false;
};

// Renders block after block and writes them until the requested length, or the song's end, is reached.
[[nodiscard]] bool Render(const play::PlayOptions& options, player::Song& song, play::OutputFile& output,
                          RenderResult& result, std::string& error) {
    const std::int32_t blockFrames = song.FramesPerBlock();
    std::vector<std::int16_t> block(2 * static_cast<std::size_t>(blockFrames));
    const bool progress = isatty(STDERR_FILENO) != 0;
    std::int64_t limit = 0;
    if (options.seconds) {
        limit = std::llround(*options.seconds * static_cast<double>(options.rate));
    } else {
        limit = std::min<std::int64_t>(capSecondsPerLoop * options.loops * options.rate, maximumWavFrames);
    }
    int blocksSinceProgress = 0;
    while (result.frames < limit) {
        if (play::Interrupted()) {
            if (progress) {
                std::fputc('\n', stderr);
            }
            return false;
        }
        const std::int64_t wanted = std::min<std::int64_t>(blockFrames, limit - result.frames);
        const std::size_t frames = song.Render(block.data(), static_cast<std::size_t>(wanted));
        if (!output.Write(std::span<const std::int16_t>(block).first(2 * frames), error)) {
            return false;
        }
        result.frames += static_cast<std::int64_t>(frames);
        if (static_cast<std::int64_t>(frames) < wanted) {
            break;  // the song has ended
        }
        if (progress && ++blocksSinceProgress == 25) {
            blocksSinceProgress = 0;
            ShowProgress(result.frames, options.rate, song);
        }
    }
    if (progress) {
        ShowProgress(result.frames, options.rate, song);
        std::fputc('\n', stderr);
    }
    result.capped = !options.seconds && song.EndFrame() < 0;
    return true;
}

[[nodiscard]] int Run(const play::PlayOptions& options) {
    std::vector<std::uint8_t> fileBytes;
    std::span<const std::uint8_t> bytes;
    std::string reason;
    if (options.modulePath.empty()) {
        bytes = BuiltInModule();
        if (bytes.empty()) {
            Complain("no module given", "and this build carries none of its own");
            return exitBadInput;
        }
    } else if (!ReadWholeFile(options.modulePath, fileBytes, reason)) {
        if (!play::Interrupted()) {
            Complain(options.modulePath, reason);
        }
        return exitBadInput;
    } else {
        bytes = fileBytes;
    }
    const std::string moduleName = options.modulePath.empty() ? std::string("the built-in module") : options.modulePath;
    player::ModulePtr module = player::LoadModule(bytes, nullptr, &reason);
    // The module holds its own patterns and samples: the file's bytes go before playing starts.
    std::vector<std::uint8_t>().swap(fileBytes);
    if (play::Interrupted()) {
        return exitBadInput;
    }
    if (!module) {
        Complain(moduleName, reason.empty() ? "not a usable module" : reason);
        return exitBadInput;
    }
    const player::RuleSet rules = play::ChosenRules(options);
    if (options.verbose) {
        PrintModuleInfo(moduleName, *module, rules);
    }
    if (!mixer::SettingsForRate(options.rate, mixer::MixerLoops::Portable)) {
        Complain("--rate", "the mixer refuses " + std::to_string(options.rate) + " frames per second");
        return exitBadInput;
    }
    // With --seconds the song plays on past its end, for exactly that long.
    const player::SongOptions songOptions{options.rate, rules, options.seconds ? 0 : options.loops};
    std::unique_ptr<player::Song> song = player::Song::Create(std::move(module), songOptions, &reason);
    if (!song) {
        Complain(moduleName, "not enough memory to play it");
        return exitOutputFailed;
    }
    if (options.outputPath.empty()) {
#if QUILLON_PLAY_LIVE
        return play::PlayLive(options, std::move(song));
#else
        Complain(moduleName, "this build cannot play through a sound device; render it with -o OUT.wav");
        return exitOutputFailed;
#endif
    }
    // Only a render has an output file: live playback writes nothing into the current folder.
    play::OutputFile output;
    if (!output.Open(options.outputPath, options.rate, reason)) {
        Complain(options.outputPath, reason);
        return exitOutputFailed;
    }
    RenderResult result;
    const bool rendered = Render(options, *song, output, result, reason);
    if (play::Interrupted()) {
        // The output, never committed, goes with `output`; main then ends by the signal.
        return exitOutputFailed;
    }
    if (!rendered || !output.Commit(reason)) {
        Complain(options.outputPath, reason);
        return exitOutputFailed;
    }
    if (result.capped) {
        Complain(moduleName, "the song did not come back to an earlier order position; stopped after " +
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
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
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
    if (options->version) {
        std::printf("quillon-play %s\n", QUILLON_VERSION);
        return 0;
    }
    // From here on Ctrl-C, SIGTERM and SIGHUP remove what is unfinished before the process ends.
    play::CatchInterruptions();
    const int status = Run(*options);
    if (play::Interrupted()) {
        play::EndByInterruption();
    }
    return status;
}
