// app/Options.h: the command line of quillon: the show, its windowed and silent variants, help and version.
#pragma once
#include <span>
#include <string>
#include <string_view>

namespace app {

enum class Command { RunShow, ShowHelp, ShowVersion, BadUsage };

struct Options {
    Command command = Command::RunShow;
    bool windowed = false;
    std::string problem;  // BadUsage only: one line saying what was wrong
    bool sound = true;    // false (--no-sound): the show runs silent and needs no sound device
};

// Exit code for a command line that cannot be understood.
inline constexpr int exitBadUsage = 2;

// `arguments` without the program name. The first help or version request wins over the rest.
[[nodiscard]] Options ParseOptions(std::span<const std::string_view> arguments);

// The usage text, several lines, ending with a newline.
[[nodiscard]] std::string UsageText();

}  // namespace app
