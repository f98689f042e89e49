/*
 * Turns quillon-play's arguments into a PlayOptions record and builds the --help text from the
 * same option table. ParsePlayOptions walks the arguments in order. It finds each option's row
 * with FindOption, takes its value from "--name=value" or from the next argument, and passes it to
 * that row's Apply function. The Apply function range-checks the value with ParseInteger or
 * ParseNumber and stores it in the options. The first refusal ends parsing with `error` set.
 * ChosenRules and RuleSetName then settle which replay rules a module is played by.
 */
#include "tools/play/PlayOptions.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "mixer/MixSettings.h"

namespace play {
namespace {

// Upper bound for --loops; 0 is accepted below it and means playing for ever.
constexpr int maximumLoops = 1000;
// The order table of an XM module holds at most this many positions.
constexpr long maximumOrders = 256;
// Below -40 dB a module is barely heard; above +20 dB most of it is clipped.
constexpr double minimumGain = -40.0;
constexpr double maximumGain = 20.0;
// About 6.7 hours at 44100: a 16-bit stereo WAV file holds at most 4 GiB of frames.
constexpr double maximumSeconds = 24000.0;

// Succeeds only when strtol consumed every character, reported no overflow and the result lies in
// [minimum, maximum]. For example, "12x" stops at 'x' and fails, and "300" fails against a maximum
// of 255. strtol skips leading whitespace and takes a sign. `value` is written even when false is
// returned.
[[nodiscard]] bool ParseInteger(const std::string& text, long minimum, long maximum, long& value) {
    // strtol on "" returns 0 with `end` already at the terminator, so without this check an empty
    // value would pass as 0.
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    // strtol sets ERANGE on overflow but never clears errno, so a stale error would refuse a good
    // value.
    errno = 0;
    value = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0' && value >= minimum && value <= maximum;
}

// Same checks as ParseInteger with strtod, which accepts fractions and exponents. isfinite also
// refuses "inf" and "nan", which strtod parses without error.
[[nodiscard]] bool ParseNumber(const std::string& text, double minimum, double maximum, double& value) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && *end == '\0' && std::isfinite(value) && value >= minimum && value <= maximum;
}

// Each applies one option's value; false with `error` set when the value is refused. Flags get "".
using Apply = bool (*)(const std::string& value, PlayOptions& options, std::string& error);

// An empty path is refused because PlayOptions reads an empty outputPath as "play through the
// sound device". That applies to "-o ''" and to "--output=".
bool ApplyOutput(const std::string& value, PlayOptions& options, std::string& error) {
    if (value.empty()) {
        error = "-o: the output path is empty";
        return false;
    }
    options.outputPath = value;
    return true;
}

// Fractional seconds are kept as given. Zero is allowed, and so is any value up to maximumSeconds.
bool ApplySeconds(const std::string& value, PlayOptions& options, std::string& error) {
    double seconds = 0.0;
    if (!ParseNumber(value, 0.0, maximumSeconds, seconds)) {
        error = "--seconds: expected a number of seconds from 0 to 24000, got \"" + value + "\"";
        return false;
    }
    options.seconds = seconds;
    return true;
}

// The accepted range comes from the mixer's own limits, so the parser and the mixer agree on what
// rate is usable.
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
    if (!ParseInteger(value, 0, maximumLoops, number)) {
        error = "--loops: expected a count from 0 (for ever) to " + std::to_string(maximumLoops) + ", got \"" + value + "\"";
        return false;
    }
    options.loops = static_cast<int>(number);
    return true;
}

bool ApplyStart(const std::string& value, PlayOptions& options, std::string& error) {
    long number = 0;
    // With 256 order-table positions, the valid indices are 0 to 255.
    if (!ParseInteger(value, 0, maximumOrders - 1, number)) {
        error = "--start: expected an order position from 0 to " + std::to_string(maximumOrders - 1) + ", got \"" +
                value + "\"";
        return false;
    }
    options.startOrder = static_cast<int>(number);
    return true;
}

bool ApplyGain(const std::string& value, PlayOptions& options, std::string& error) {
    double decibels = 0.0;
    if (!ParseNumber(value, minimumGain, maximumGain, decibels)) {
        error = "--gain: expected decibels from -40 to +20, got \"" + value + "\"";
        return false;
    }
    options.gainDecibels = decibels;
    return true;
}

// The match is exact and case-sensitive. Setting `rules` here makes ChosenRules ignore both of its
// defaults.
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

// Flag handlers ignore their value; the parser has already refused "--verbose=x" before reaching
// them.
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

// One command-line option. The parser uses apply and whether valueName is empty; PlayUsage uses
// every field to lay out the help.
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
     "without --seconds: play the song N times, 1 to 1000 (default 1),\n"
     "or 0 for ever; the song has played once when its order position\n"
     "comes back to one it played before (under ft2: a row about to\n"
     "play again in the same state)"},
    {"", "--start", "ORDER", &ApplyStart, "start each song at order position ORDER (default 0)"},
    {"", "--gain", "DB", &ApplyGain,
     "change the level by DB decibels, -40 to +20 (default 0); what goes\n"
     "beyond 16 bits is clipped"},
    {"", "--replay", "RULES", &ApplyReplay,
     "the replay's rules: ft2 (FastTracker 2's, the default for FILE.xm)\n"
     "or design (the show's own, the default for the built-in module)"},
    {"-v", "--verbose", "", &ApplyVerbose,
     "print each module's title, length, counts, instruments and samples\n"
     "with their names, frequency table and rules"},
    {"-h", "--help", "", &ApplyHelp, "print this text and exit"},
    {"", "--version", "", &ApplyVersion, "print the version and exit"},
};

// Linear search through the table that returns a pointer into the static table. An empty shortName
// is skipped so that rows without a short form can only match by their long name.
[[nodiscard]] const Option* FindOption(const std::string& name) {
    for (const Option& option : optionTable) {
        if (name == option.longName || (option.shortName[0] != '\0' && name == option.shortName)) {
            return &option;
        }
    }
    return nullptr;
}

}  // namespace

// Options and paths may be mixed in any order. A repeated option overwrites the earlier value,
// while every path is appended.
std::optional<PlayOptions> ParsePlayOptions(const std::vector<std::string>& arguments, std::string& error) {
    PlayOptions options;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        // A lone "-" or any argument not starting with '-' is a module path, as is everything
        // after "--". For example, "a.xm -v -" yields paths a.xm and -.
        if (optionsEnded || name.size() < 2 || name[0] != '-') {
            options.modulePaths.push_back(name);
            continue;
        }
        if (name == "--") {
            optionsEnded = true;
            continue;
        }
        std::optional<std::string> value;
        // Only "--" arguments are split at the first '='. "--rate=48000" becomes name "--rate"
        // with value "48000". "-o=x" stays whole and is reported as unknown.
        if (const std::size_t equals = name.find('='); name.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        }
        const Option* option = FindOption(name);
        if (option == nullptr) {
            // The message quotes the argument as typed, including any "=value" part.
            error = "unknown option " + arguments[i];
            return std::nullopt;
        }
        const bool takesValue = option->valueName[0] != '\0';
        if (!takesValue && value) {
            error = name + ": takes no value";
            return std::nullopt;
        }
        // The next argument is taken even if it starts with '-', so "--gain -6" sets -6 dB.
        if (takesValue && !value) {
            if (i + 1 == arguments.size()) {
                error = name + ": a value is missing";
                return std::nullopt;
            }
            value = arguments[++i];
        }
        // Flags receive "" through value_or; on refusal the Apply function has already filled
        // `error`.
        if (!option->apply(value.value_or(""), options, error)) {
            return std::nullopt;
        }
    }
    return options;
}

// An explicit --replay always wins. Otherwise the built-in module's rules apply only when no file
// was named. For example, "--rate 48000" alone uses builtInRules, while "song.xm" uses Ft2.
player::RuleSet ChosenRules(const PlayOptions& options, player::RuleSet builtInRules) {
    if (options.rules) {
        return *options.rules;
    }
    return options.modulePaths.empty() ? builtInRules : player::RuleSet::Ft2;
}

// Any value other than Ft2 is reported as "design".
const char* RuleSetName(player::RuleSet rules) {
    return rules == player::RuleSet::Ft2 ? "ft2" : "design";
}

std::string PlayUsage() {
    std::string text =
        "Usage: quillon-play [OPTIONS] [FILE.xm...]\n"
        "\n"
        "Plays XM modules in turn through the sound device with the show's replay and mixer, or\n"
        "renders them to a 16-bit stereo WAV file, one after another in the same file. Without\n"
        "FILE.xm it plays the show's own module. While playing, one line on stderr shows the title,\n"
        "order, pattern, row and the time of the song's length.\n"
        "\n"
        "Options:\n";
    // Option names are padded to this column, with at least two spaces before the help text. "
    // -o, --output OUT.wav" is 22 characters, so it is padded to 24. A name longer than 22
    // characters pushes that line's help two spaces past its own end.
    constexpr std::size_t helpColumn = 24;
    for (const Option& option : optionTable) {
        std::string names = option.shortName[0] != '\0' ? std::string("  ") + option.shortName + ", " : "      ";
        names += option.longName;
        if (option.valueName[0] != '\0') {
            names += std::string(" ") + option.valueName;
        }
        // Rows without a short name start with six spaces so that their long names line up under
        // "-o, --output".
        names.resize(std::max(names.size() + 2, helpColumn), ' ');
        text += names;
        // Each newline inside a help string is followed by helpColumn spaces, so continuation
        // lines start under the first line's text.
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
        "Keys while playing: space pauses and resumes; Left and Right go one order position back\n"
        "and forth; n goes on to the next file; q or Esc stops (exit status 0); Ctrl-C interrupts.\n"
        "Other keys do nothing.\n"
        "\n"
        "A file that is not a usable module is reported on one line and skipped; the others play.\n"
        "\n"
        "Exit status: 0 played or rendered; 1 the output could not be written or there is no sound\n"
        "device; 2 bad arguments, or a file that is not a usable module (after the others have\n"
        "played); 130 interrupted by Ctrl-C and 143 by SIGTERM (128 + the signal's number), with no\n"
        "output file left behind. All messages go to stderr.\n";
    return text;
}

}  // namespace play
