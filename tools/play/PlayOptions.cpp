#include "tools/play/PlayOptions.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "mixer/MixSettings.h"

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

// Each applies one option's value; false with `error` set when the value is refused. Flags get "".
using Apply = bool (*)(const std::string& value, PlayOptions& options, std::string& error);

bool ApplyOutput(const std::string& value, PlayOptions& options, std::string& error) {
    if (value.empty()) {
        error = "-o: the output path is empty";
        return false;
    }
    options.outputPath = value;
    return true;
}

bool ApplySeconds(const std::string& value, PlayOptions& options, std::string& error) {
    double seconds = 0.0;
    if (!ParseSeconds(value, seconds)) {
        error = "--seconds: expected a number of seconds from 0 to 24000, got \"" + value + "\"";
        return false;
    }
    options.seconds = seconds;
    return true;
}

bool ApplyRate(const std::string& value, PlayOptions& options, std::string& error) {
    long number = 0;
    if (!ParseInteger(value, mixer::minimumMixRate, mixer::maximumMixRate, number)) {
        error = "--rate: expected frames per second from " + std::to_string(mixer::minimumMixRate) + " to " +
                std::to_string(mixer::maximumMixRate) + ", got \"" + value + "\"";
        return false;
    }
    options.rate = static_cast<std::int32_t>(number);
    return true;
}

bool ApplyLoops(const std::string& value, PlayOptions& options, std::string& error) {
    long number = 0;
    if (!ParseInteger(value, 1, maximumLoops, number)) {
        error = "--loops: expected a count from 1 to " + std::to_string(maximumLoops) + ", got \"" + value + "\"";
        return false;
    }
    options.loops = static_cast<int>(number);
    return true;
}

bool ApplyReplay(const std::string& value, PlayOptions& options, std::string& error) {
    if (value == "ft2") {
        options.rules = player::RuleSet::Ft2;
    } else if (value == "design") {
        options.rules = player::RuleSet::Design;
    } else {
        error = "--replay: expected ft2 or design, got \"" + value + "\"";
        return false;
    }
    return true;
}

bool ApplyVerbose(const std::string&, PlayOptions& options, std::string&) {
    options.verbose = true;
    return true;
}

bool ApplyHelp(const std::string&, PlayOptions& options, std::string&) {
    options.help = true;
    return true;
}

bool ApplyVersion(const std::string&, PlayOptions& options, std::string&) {
    options.version = true;
    return true;
}

struct Option {
    const char* shortName;  // "" when there is none
    const char* longName;
    const char* valueName;  // "" for a flag
    Apply apply;
    const char* help;       // lines after the first are indented by the usage text
};

// One row per option: the parser and --help both read it.
constexpr Option optionTable[] = {
    {"-o", "--output", "OUT.wav", &ApplyOutput,
     "render into a WAV file instead of playing; \"-\" writes raw 16-bit\n"
     "little-endian stereo PCM to stdout"},
    {"", "--seconds", "S", &ApplySeconds, "play or render exactly round(S x R) frames from the start"},
    {"", "--rate", "R", &ApplyRate, "frames per second, 345 to 384000 (default 44100)"},
    {"", "--loops", "N", &ApplyLoops,
     "without --seconds: play the song N times, 1 to 1000 (default 1);\n"
     "the song has played once when its order position comes back to\n"
     "one it played before (under ft2: a row about to play again in the\n"
     "same state)"},
    {"", "--replay", "RULES", &ApplyReplay,
     "the replay's rules: ft2 (FastTracker 2's, the default for FILE.xm)\n"
     "or design (the show's own, the default for the built-in module)"},
    {"-v", "--verbose", "", &ApplyVerbose, "print the module's counts, frequency table and rules"},
    {"-h", "--help", "", &ApplyHelp, "print this text and exit"},
    {"", "--version", "", &ApplyVersion, "print the version and exit"},
};

[[nodiscard]] const Option* FindOption(const std::string& name) {
    for (const Option& option : optionTable) {
        if (name == option.longName || (option.shortName[0] != '\0' && name == option.shortName)) {
            return &option;
        }
    }
    return nullptr;
}

// Takes a module path; false with `error` set when one was given already.
[[nodiscard]] bool TakeModule(const std::string& path, PlayOptions& options, std::string& error) {
    if (!options.modulePath.empty()) {
        error = "more than one module given (" + options.modulePath + ", " + path + ")";
        return false;
    }
    options.modulePath = path;
    return true;
}

}  // namespace

std::optional<PlayOptions> ParsePlayOptions(const std::vector<std::string>& arguments, std::string& error) {
    PlayOptions options;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        if (optionsEnded || name.size() < 2 || name[0] != '-') {
            if (!TakeModule(name, options, error)) {
                return std::nullopt;
            }
            continue;
        }
        if (name == "--") {
            optionsEnded = true;
            continue;
        }
        std::optional<std::string> value;
        if (const std::size_t equals = name.find('='); name.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        }
        const Option* option = FindOption(name);
        if (option == nullptr) {
            error = "unknown option " + arguments[i];
            return std::nullopt;
        }
        const bool takesValue = option->valueName[0] != '\0';
        if (!takesValue && value) {
            error = name + ": takes no value";
            return std::nullopt;
        }
        if (takesValue && !value) {
            if (i + 1 == arguments.size()) {
                error = name + ": a value is missing";
                return std::nullopt;
            }
            value = arguments[++i];
        }
        if (!option->apply(value.value_or(""), options, error)) {
            return std::nullopt;
        }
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
    std::string text =
        "Usage: quillon-play [OPTIONS] [FILE.xm]\n"
        "\n"
        "Plays an XM module through the sound device with the show's replay, mixer and streaming\n"
        "thread, or renders it to a 16-bit stereo WAV file. Without FILE.xm it plays the show's own\n"
        "module. While playing, one line on stderr shows the order, pattern, row and time.\n"
        "\n"
        "Options:\n";
    constexpr std::size_t helpColumn = 24;
    for (const Option& option : optionTable) {
        std::string names = option.shortName[0] != '\0' ? std::string("  ") + option.shortName + ", " : "      ";
        names += option.longName;
        if (option.valueName[0] != '\0') {
            names += std::string(" ") + option.valueName;
        }
        names.resize(std::max(names.size() + 2, helpColumn), ' ');
        text += names;
        for (const char* help = option.help; *help != '\0'; ++help) {
            text += *help;
            if (*help == '\n') {
                text.append(helpColumn, ' ');
            }
        }
        text += '\n';
    }
    text +=
        "\n"
        "Keys while playing: q or Esc stops (exit status 0); Ctrl-C interrupts. Other keys, arrows\n"
        "and function keys included, do nothing.\n"
        "\n"
        "Exit status: 0 played or rendered; 1 the output could not be written or there is no sound\n"
        "device; 2 bad arguments or a file that is not a usable module; 130 interrupted by Ctrl-C and\n"
        "143 by SIGTERM (128 + the signal's number), with no output file left behind. All messages\n"
        "go to stderr.\n";
    return text;
}

}  // namespace play
