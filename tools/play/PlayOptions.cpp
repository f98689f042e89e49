#include "tools/play/PlayOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "audio/Mixer.h"

namespace play {
namespace {

constexpr int maximumLoops = 1000;
// About 6.7 hours at 44100: a 16-bit stereo WAV file holds at most 4 GiB of frames.
constexpr double maximumSeconds = 24000.0;

[[nodiscard]] bool ParseInteger(const std::string& text, long minimum, long maximum, long& value) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0' && value >= minimum && value <= maximum;
}

[[nodiscard]] bool ParseSeconds(const std::string& text, double& value) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && *end == '\0' && std::isfinite(value) && value >= 0.0 && value <= maximumSeconds;
}

// Applies one option that takes a value; false with `error` set when the value is refused.
[[nodiscard]] bool ApplyValue(const std::string& name, const std::string& value, PlayOptions& options,
                              std::string& error) {
    long number = 0;
    if (name == "-o" || name == "--output") {
        if (value.empty()) {
            error = "-o: the output path is empty";
            return false;
        }
        options.outputPath = value;
    } else if (name == "--seconds") {
        double seconds = 0.0;
        if (!ParseSeconds(value, seconds)) {
            error = "--seconds: expected a number of seconds from 0 to 24000, got \"" + value + "\"";
            return false;
        }
        options.seconds = seconds;
    } else if (name == "--rate") {
        if (!ParseInteger(value, audio::minimumMixRate, audio::maximumMixRate, number)) {
            error = "--rate: expected frames per second from " + std::to_string(audio::minimumMixRate) + " to " +
                    std::to_string(audio::maximumMixRate) + ", got \"" + value + "\"";
            return false;
        }
        options.rate = static_cast<std::int32_t>(number);
    } else if (name == "--replay") {
        if (value == "ft2") {
            options.rules = player::RuleSet::Ft2;
        } else if (value == "design") {
            options.rules = player::RuleSet::Design;
        } else {
            error = "--replay: expected ft2 or design, got \"" + value + "\"";
            return false;
        }
    } else {
        if (!ParseInteger(value, 1, maximumLoops, number)) {
            error = "--loops: expected a count from 1 to " + std::to_string(maximumLoops) + ", got \"" + value + "\"";
            return false;
        }
        options.loops = static_cast<int>(number);
    }
    return true;
}

[[nodiscard]] bool TakesValue(const std::string& name) {
    return name == "-o" || name == "--output" || name == "--seconds" || name == "--rate" || name == "--loops" ||
           name == "--replay";
}

}  // namespace

std::optional<PlayOptions> ParsePlayOptions(const std::vector<std::string>& arguments, std::string& error) {
    PlayOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::optional<std::string> value;
        if (const std::size_t equals = name.find('='); name.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        }
        if (name == "--help" || name == "-h") {
            options.help = true;
        } else if (name == "-v" || name == "--verbose") {
            options.verbose = true;
        } else if (TakesValue(name)) {
            if (!value) {
                if (i + 1 == arguments.size()) {
                    error = name + ": a value is missing";
                    return std::nullopt;
                }
                value = arguments[++i];
            }
            if (!ApplyValue(name, *value, options, error)) {
                return std::nullopt;
            }
        } else if (name.size() > 1 && name[0] == '-') {
            error = "unknown option " + arguments[i];
            return std::nullopt;
        } else if (options.modulePath.empty()) {
            options.modulePath = name;
        } else {
            error = "more than one module given (" + options.modulePath + ", " + name + ")";
            return std::nullopt;
        }
    }
    if (options.help) {
        return options;
    }
    return options;
}

player::RuleSet ChosenRules(const PlayOptions& options) {
    if (options.rules) {
        return *options.rules;
    }
    return options.modulePath.empty() ? player::RuleSet::Design : player::RuleSet::Ft2;
}

const char* RuleSetName(player::RuleSet rules) {
    return rules == player::RuleSet::Ft2 ? "ft2" : "design";
}

std::string PlayUsage() {
    return "usage: quillon-play [FILE.xm] [-o OUT.wav] [--seconds S] [--rate R] [--loops N]\n"
           "                   [--replay ft2|design] [-v]\n"
           "\n"
           "Plays an XM module through the sound device with the show's replay, mixer and streaming\n"
           "thread, or renders it to a 16-bit stereo WAV file. Without FILE.xm it plays the show's own\n"
           "module. While playing, one line on stderr shows the order, pattern, row and time; q, Esc or\n"
           "Ctrl-C stops.\n"
           "\n"
           "  -o OUT.wav    render into a file instead; \"-\" writes raw 16-bit little-endian stereo PCM\n"
           "                to stdout\n"
           "  --seconds S   play or render exactly round(S x R) frames from the start of playback\n"
           "  --rate R      frames per second, 345 to 384000 (default 44100)\n"
           "  --loops N     without --seconds: play the song N times (default 1); the song has played\n"
           "                once when its order position comes back to one it played before\n"
           "  --replay R    the replay's rules: ft2 (FastTracker 2's, the default for FILE.xm) or\n"
           "                design (the show's own, the default for the built-in module)\n"
           "  -v            print the module's counts, frequency table and rules\n"
           "  --help        this text\n"
           "\n"
           "Exit status: 0 played or rendered; 1 the output could not be written or there is no sound\n"
           "device; 2 bad arguments or a file that is not a usable module. All messages go to stderr.\n";
}

}  // namespace play
