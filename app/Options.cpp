/*
 * Reads the command-line words left to right into one Options value. Help and version stop the
 * scan at once, --windowed and --no-sound set their flags and go on, and the first other word ends
 * it as BadUsage with a one-line problem. UsageText gives the help text that the entry points
 * print.
 */
#include "app/Options.h"

namespace app {

Options ParseOptions(std::span<const std::string_view> arguments) {
    Options options;
    for (const std::string_view argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            // A fresh value: flags seen before the request are dropped.
            return {Command::ShowHelp, false, {}};
        }
        if (argument == "--version") {
            return {Command::ShowVersion, false, {}};
        }
        if (argument == "--windowed") {
            options.windowed = true;
            continue;
        }
        if (argument == "--no-sound") {
            options.sound = false;
            continue;
        }
        // Example: "-x" counts as an unknown option, while "-" alone or "foo" counts as an
        // unexpected argument.
        const bool looksLikeOption = argument.size() > 1 && argument.front() == '-';
        // The whole value is replaced, so windowed goes back to false and sound to its default.
        options = {Command::BadUsage, false,
                   (looksLikeOption ? "unknown option '" : "unexpected argument '") + std::string(argument) + "'"};
        return options;
    }
    // No arguments at all leave RunShow, full screen, with sound.
    return options;
}

std::string UsageText() {
    return "Usage: quillon [OPTIONS]\n"
           "\n"
           "Plays the show full screen until Esc is pressed.\n"
           "\n"
           "Options:\n"
           "      --windowed        play in a normal 640 x 480 window instead of full screen\n"
           "      --no-sound        run without music and without opening the sound device\n"
           "  -h, --help            print this text and exit\n"
           "      --version         print the version and exit\n"
           "\n"
           "Keys: Esc ends the show; F11 or Alt+Enter switches between full screen and a window.\n"
           "\n"
           "Exit status: 0 the show ended by Esc or by closing its window; 1 the display or the show\n"
           "could not be set up; 2 bad arguments.\n";
}

}  // namespace app
