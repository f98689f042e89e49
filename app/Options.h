// app/Options.h: the command line of quillon: the show, its windowed variant, help and version.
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
};

// Exit code for a command line that cannot be understood.
inline constexpr int exitBadUsage = 2;

// `arguments` without the program name. The first help or version request wins over the rest.
[[nodiscard]] Options ParseOptions(std::span<const std::string_view> arguments);

// The usage text, several lines, ending with a newline.
[[nodiscard]] std::string UsageText();

}  // namespace app
