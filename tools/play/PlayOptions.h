// tools/play/PlayOptions.h: the command line of quillon-play.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "player/Module.h"

namespace play {

struct PlayOptions {
    std::vector<std::string> modulePaths;  // played in turn; none: the show's own module, built in
    std::string outputPath;  // "-": raw PCM on stdout; empty: play through the sound device
    std::optional<double> seconds;  // exact length; otherwise until the song comes back
    std::int32_t rate = 44100;     // frames per second
    int loops = 1;                 // times the song is played when no length is given; 0: for ever
    int startOrder = 0;            // the order position each song starts at
    double gainDecibels = 0.0;     // applied to the 16-bit output; 0 leaves it untouched
    // The replay's rules: FastTracker 2's for a module file, the design's for the show's own
    // module, unless --replay says otherwise.
    std::optional<player::RuleSet> rules;
    bool verbose = false;
    bool help = false;
    bool version = false;
};

// The options, or empty with `error` set to a one-line reason. `arguments` excludes the program
// name. "--name=value" and "--name value" are the same; "--" ends the options.
[[nodiscard]] std::optional<PlayOptions> ParsePlayOptions(const std::vector<std::string>& arguments,
                                                          std::string& error);

// The rules a module is played by: those asked for, else FastTracker 2's for a file and
// `builtInRules` (those its resources name) for the built-in module.
[[nodiscard]] player::RuleSet ChosenRules(const PlayOptions& options, player::RuleSet builtInRules);

// The name of a rule set as --replay takes it: "ft2" or "design".
[[nodiscard]] const char* RuleSetName(player::RuleSet rules);

// The text of --help, made from the same table as the parser.
[[nodiscard]] std::string PlayUsage();

}  // namespace play
