// The command line of quillon.
#include "app/Options.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace {

// Each case lists the arguments after the program name and the command, window flag and problem
// text the parser must return. A help request wins even after --windowed, and the expected result
// then has windowed false. An unknown option or a stray word gives BadUsage with the offending
// text quoted.
TEST(ParseOptions, TellsTheShowHelpVersionAndMistakesApart) {
    struct Case {
        std::vector<std::string_view> arguments;
        app::Command command;
        bool windowed;
        std::string_view problem;
    };
    // "--window" must not match as a prefix of "--windowed", and a lone "-" counts as an argument,
    // not an option.
    const Case cases[] = {
        {{}, app::Command::RunShow, false, ""},
        {{"--windowed"}, app::Command::RunShow, true, ""},
        {{"--windowed", "--windowed"}, app::Command::RunShow, true, ""},
        {{"--help"}, app::Command::ShowHelp, false, ""},
        {{"-h"}, app::Command::ShowHelp, false, ""},
        {{"--windowed", "--help"}, app::Command::ShowHelp, false, ""},
        {{"--version"}, app::Command::ShowVersion, false, ""},
        {{"--fullscreen"}, app::Command::BadUsage, false, "unknown option '--fullscreen'"},
        {{"--windowed", "-x"}, app::Command::BadUsage, false, "unknown option '-x'"},
        {{"song.xm"}, app::Command::BadUsage, false, "unexpected argument 'song.xm'"},
        {{"--window"}, app::Command::BadUsage, false, "unknown option '--window'"},
        {{"-"}, app::Command::BadUsage, false, "unexpected argument '-'"},
    };
    for (const Case& c : cases) {
        // The arguments joined with trailing spaces label a failing case; the empty list gives an
        // empty label.
        std::string trace;
        for (const std::string_view argument : c.arguments) {
            trace += std::string(argument) + " ";
        }
        SCOPED_TRACE(trace);
        const app::Options options = app::ParseOptions(c.arguments);
        EXPECT_EQ(options.command, c.command);
        EXPECT_EQ(options.windowed, c.windowed);
        EXPECT_EQ(options.problem, c.problem);
    }
}

// The order of --no-sound and --windowed does not matter, and sound stays on unless --no-sound is
// given.
TEST(ParseOptions, NoSoundTurnsTheMusicOffAndCombinesWithWindowed) {
    struct Case { std::vector<std::string_view> arguments; bool windowed; bool sound; };
    const Case cases[] = {{{}, false, true},
                          {{"--no-sound"}, false, false},
                          {{"--windowed", "--no-sound"}, true, false},
                          {{"--no-sound", "--windowed"}, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.size());
        const app::Options options = app::ParseOptions(c.arguments);
        EXPECT_EQ(options.command, app::Command::RunShow);
        EXPECT_EQ(options.windowed, c.windowed);
        EXPECT_EQ(options.sound, c.sound);
    }
}

// The usage text must mention every option and the Esc key.
TEST(UsageText, NamesEveryOption) {
    const std::string usage = app::UsageText();
    for (const char* option : {"--windowed", "--no-sound", "--help", "--version", "Esc"}) {
        SCOPED_TRACE(option);
        EXPECT_NE(usage.find(option), std::string::npos);
    }
    // The text must end with a newline.
    EXPECT_EQ(usage.back(), '\n');
}

}  // namespace
