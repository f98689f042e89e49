// quillon-play: plays XM modules in turn through the sound device, or renders them into a WAV file,
// with the player library's C interface.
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
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/ShowContent.h"
#include "quillon/player.h"
#include "tools/play/Gain.h"
#if QUILLON_PLAY_LIVE
#include "tools/play/LivePlayback.h"
#endif
#include "tools/play/Interruption.h"
#include "tools/play/ModuleInfo.h"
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

// The embedded resource `name` of type `type`; empty without one.
[[nodiscard]] std::span<const std::uint8_t> BuiltInResource(std::string_view name, std::string_view type) {
#if QUILLON_PLAY_HAS_RESOURCES
    for (const platform::ResourceEntry& entry : quillon_resources_table()) {
        if (entry.name != nullptr && std::string_view(entry.name) == name && entry.type != nullptr &&
            std::string_view(entry.type) == type) {
            return {entry.data, entry.size};
        }
    }
#else
    (void)name;
    (void)type;
#endif
    return {};
}

// The rules the built-in module plays by, as the show plays it: FastTracker 2's when the
// resource of its name and type RULES says "ft2", else the design's.
[[nodiscard]] player::RuleSet BuiltInRules() {
    const std::span<const std::uint8_t> rules = BuiltInResource(app::moduleName, app::moduleRulesType);
    const std::string_view text(reinterpret_cast<const char*>(rules.data()), rules.size());
    return text == app::moduleRulesFt2 ? player::RuleSet::Ft2 : player::RuleSet::Design;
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

void ShowProgress(std::int64_t frames, std::int32_t rate, const quillon_player* player) {
    int order = 0;
    int row = 0;
    (void)quillon_player_position(player, &order, &row);
    std::fprintf(stderr, "\rquillon-play: %.1f s, order %d, row %d   ", static_cast<double>(frames) / rate, order,
                 row);
}

struct RenderResult {
    std::int64_t frames = 0;
    bool capped = false;
};

// The frames one module renders at most: --seconds exactly, else an hour per loop (for a song that
// never comes back), or no end for --loops 0 into a pipe.
[[nodiscard]] std::int64_t RenderLimit(const play::PlayOptions& options) {
    if (options.seconds) {
        return std::llround(*options.seconds * static_cast<double>(options.rate));
    }
    if (options.loops == 0) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return std::min<std::int64_t>(capSecondsPerLoop * options.loops * options.rate, maximumWavFrames);
}

// Renders block after block and writes them until the requested length, or the song's end, is reached.
[[nodiscard]] bool Render(const play::PlayOptions& options, quillon_player* player, play::OutputFile& output,
                          RenderResult& result, std::string& error) {
    constexpr std::size_t blockFrames = 4096;
    std::vector<std::int16_t> block(2 * blockFrames);
    const std::int32_t gain = play::GainFactor(options.gainDecibels);
    const bool progress = isatty(STDERR_FILENO) != 0;
    const std::int64_t limit = RenderLimit(options);
    int blocksSinceProgress = 0;
    bool ended = false;
    while (result.frames < limit) {
        if (play::Interrupted()) {
            if (progress) {
                std::fputc('\n', stderr);
            }
            return false;
        }
        const std::int64_t wanted = std::min<std::int64_t>(blockFrames, limit - result.frames);
        const std::size_t frames = quillon_player_render(player, block.data(), static_cast<std::size_t>(wanted));
        const std::span<std::int16_t> rendered = std::span<std::int16_t>(block).first(2 * frames);
        play::ApplyGain(rendered, gain);
        if (!output.Write(rendered, error)) {
            return false;
        }
        result.frames += static_cast<std::int64_t>(frames);
        if (static_cast<std::int64_t>(frames) < wanted) {
            ended = true;
            break;
        }
        if (progress && ++blocksSinceProgress == 10) {
            blocksSinceProgress = 0;
            ShowProgress(result.frames, options.rate, player);
        }
    }
    if (progress) {
        ShowProgress(result.frames, options.rate, player);
        std::fputc('\n', stderr);
    }
    result.capped = !options.seconds && !ended;
    return true;
}

// Frees a player of the C library when it goes.
struct PlayerFree {
    void operator()(quillon_player* player) const { quillon_player_free(player); }
};
using PlayerPtr = std::unique_ptr<quillon_player, PlayerFree>;

// One module ready to play: its player, set to the loops asked for.
struct LoadedModule {
    PlayerPtr player;
};

// Reads and loads module `path` ("" for the built-in one); empty after one line on stderr (none
// when interrupted).
[[nodiscard]] std::optional<LoadedModule> LoadOne(const play::PlayOptions& options, const std::string& path,
                                                  const std::string& name, player::RuleSet rules) {
    std::vector<std::uint8_t> fileBytes;
    std::span<const std::uint8_t> bytes;
    std::string reason;
    if (path.empty()) {
        bytes = BuiltInResource(app::moduleName, app::moduleType);
        if (bytes.empty()) {
            Complain("no module given", "and this build carries none of its own");
            return std::nullopt;
        }
    } else if (!ReadWholeFile(path, fileBytes, reason)) {
        if (!play::Interrupted()) {
            Complain(path, reason);
        }
        return std::nullopt;
    } else {
        bytes = fileBytes;
    }
    char error[256] = {};
    const int rulesValue = rules == player::RuleSet::Ft2 ? QUILLON_RULES_FT2 : QUILLON_RULES_DESIGN;
    LoadedModule loaded{PlayerPtr(quillon_player_load(bytes.data(), bytes.size(), options.rate, rulesValue, error,
                                                      sizeof error))};
    if (play::Interrupted()) {
        return std::nullopt;
    }
    if (!loaded.player) {
        Complain(name, error[0] != '\0' ? error : "not a usable module");
        return std::nullopt;
    }
    const int orders = quillon_player_orders(loaded.player.get());
    if (options.startOrder >= orders) {
        Complain(name, "--start " + std::to_string(options.startOrder) + ": the song has " + std::to_string(orders) +
                           " order positions (0 to " + std::to_string(orders - 1) + ")");
        return std::nullopt;
    }
    // With --seconds the song plays on past its end, for exactly that long.
    quillon_player_set_loops(loaded.player.get(), options.seconds ? 0 : options.loops);
    return loaded;
}

// Renders one module into `output`, opened at the first module; false after a message on stderr
// when the output fails (or when interrupted, silently).
[[nodiscard]] bool RenderOne(const play::PlayOptions& options, const std::string& name, quillon_player* player,
                             play::OutputFile& output, bool& outputOpen) {
    std::string reason;
    if (!outputOpen) {
        if (!output.Open(options.outputPath, options.rate, reason)) {
            Complain(options.outputPath, reason);
            return false;
        }
        outputOpen = true;
    }
    if (options.startOrder != 0 && quillon_player_seek(player, options.startOrder) != 0) {
        Complain(name, "cannot start at order position " + std::to_string(options.startOrder));
        return false;
    }
    RenderResult result;
    if (!Render(options, player, output, result, reason)) {
        if (!play::Interrupted()) {
            Complain(options.outputPath, reason);
        }
        return false;
    }
    if (result.capped && options.loops != 0) {
        Complain(name, "the song did not come back to an earlier order position; stopped after " +
                           std::to_string(result.frames / options.rate) + " s");
    }
    if (options.verbose) {
        std::fprintf(stderr, "quillon-play: %s: %lld frames (%.3f s) at %d Hz into %s\n", name.c_str(),
                     static_cast<long long>(result.frames), static_cast<double>(result.frames) / options.rate,
                     static_cast<int>(options.rate), options.outputPath.c_str());
    }
    return true;
}

[[nodiscard]] int Run(const play::PlayOptions& options) {
    const bool render = !options.outputPath.empty();
    if (render && options.outputPath != "-" && options.loops == 0 && !options.seconds) {
        Complain("--loops 0", "plays for ever; a WAV file needs --seconds (or render with -o - into a pipe)");
        return exitBadInput;
    }
#if !QUILLON_PLAY_LIVE
    if (!render) {
        Complain("no output", "this build cannot play through a sound device; render with -o OUT.wav");
        return exitOutputFailed;
    }
#endif
    const std::vector<std::string> paths = options.modulePaths.empty() ? std::vector<std::string>{""} : options.modulePaths;
    const player::RuleSet builtInRules = BuiltInRules();
    play::OutputFile output;
    bool outputOpen = false;
#if QUILLON_PLAY_LIVE
    std::optional<play::LivePlayback> live;
#endif
    bool failed = false;
    for (const std::string& path : paths) {
        if (play::Interrupted()) {
            break;
        }
        const std::string name = path.empty() ? std::string("the built-in module") : path;
        const player::RuleSet rules = play::ChosenRules(options, builtInRules);
        std::optional<LoadedModule> loaded = LoadOne(options, path, name, rules);
        if (!loaded) {
            failed = true;
            continue;
        }
        quillon_player* player = loaded->player.get();
        if (options.verbose) {
            std::fputs(play::ModuleDescription(player, name, play::RuleSetName(rules), options.rate).c_str(),
                       stderr);
            std::fprintf(stderr, "quillon-play: mixing with the %s loops\n", quillon_player_mixer_loops(player));
        }
        if (render) {
            if (!RenderOne(options, name, player, output, outputOpen)) {
                return exitOutputFailed;
            }
            continue;
        }
#if QUILLON_PLAY_LIVE
        if (!live) {
            live.emplace();
            if (!live->Open(options.rate)) {
                return exitOutputFailed;
            }
        }
        const play::LiveEnd end = live->Play(options, player);
        if (end == play::LiveEnd::Failed) {
            return exitOutputFailed;
        }
        if (end == play::LiveEnd::Stopped || end == play::LiveEnd::Interrupted) {
            break;
        }
#endif
    }
    std::string reason;
    if (outputOpen && !play::Interrupted() && !output.Commit(reason)) {
        Complain(options.outputPath, reason);
        return exitOutputFailed;
    }
    // The unfinished output of an interruption goes with `output`; main then ends by the signal.
    return failed ? exitBadInput : 0;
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
