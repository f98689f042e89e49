// Tests of quillon-play's command line.
#include "tools/play/PlayOptions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

TEST(ParsePlayOptions, ReadsEachOptionInBothSpellingsAndEndsOptionsAtTwoDashes) {
    using Paths = std::vector<std::string>;
    struct Case { std::vector<std::string> arguments; Paths modules; std::string output; double seconds;
                  // start and gain default to 0, so cases without them give eight fields and
                  // expect the defaults.
                  int rate; int loops; bool verbose; bool version; int start = 0; double gain = 0.0; };
    // With no arguments, rate is 44100, loops is 1 and seconds is absent. "-" alone is a module
    // path. "--" makes every later argument a module, even one starting with a dash. Options still
    // count after module names.
    const Case cases[] = {
        {{}, {}, "", -1, 44100, 1, false, false},
        {{"song.xm", "-o", "out.wav"}, {"song.xm"}, "out.wav", -1, 44100, 1, false, false},
        {{"--output=out.wav", "song.xm"}, {"song.xm"}, "out.wav", -1, 44100, 1, false, false},
        {{"--seconds", "2.5", "--rate=22050", "--loops", "3", "-v"}, {}, "", 2.5, 22050, 3, true, false},
        {{"--verbose", "-o", "-"}, {}, "-", -1, 44100, 1, true, false},
        {{"--version"}, {}, "", -1, 44100, 1, false, true},
        {{"--", "-odd.xm"}, {"-odd.xm"}, "", -1, 44100, 1, false, false},
        {{"-"}, {"-"}, "", -1, 44100, 1, false, false},
        {{"a.xm", "--loops=0", "b.xm", "--", "-c.xm"}, {"a.xm", "b.xm", "-c.xm"}, "", -1, 44100, 0, false, false},
        {{"--start", "12", "--gain=-6.5", "a.xm"}, {"a.xm"}, "", -1, 44100, 1, false, false, 12, -6.5},
        {{"--start=255", "--gain", "+20"}, {}, "", -1, 44100, 1, false, false, 255, 20.0},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const std::string& argument : c.arguments) {
            trace += argument + " ";
        }
        SCOPED_TRACE(trace);
        std::string error;
        const std::optional<play::PlayOptions> options = play::ParsePlayOptions(c.arguments, error);
        ASSERT_TRUE(options.has_value()) << error;
        EXPECT_EQ(options->modulePaths, c.modules);
        EXPECT_EQ(options->outputPath, c.output);
        // An absent --seconds becomes -1 here, which is how the cases write "not given".
        EXPECT_EQ(options->seconds.value_or(-1), c.seconds);
        EXPECT_EQ(options->rate, c.rate);
        EXPECT_EQ(options->loops, c.loops);
        EXPECT_EQ(options->verbose, c.verbose);
        EXPECT_EQ(options->version, c.version);
        EXPECT_EQ(options->startOrder, c.start);
        // The comparison is exact: "+20" and "-6.5" must parse to exactly 20 and -6.5.
        EXPECT_EQ(options->gainDecibels, c.gain);
    }
}

TEST(ParsePlayOptions, RefusesMistakesWithOneLineNamingTheOption) {
    struct Case { std::vector<std::string> arguments; const char* error; };
    // Range errors quote the argument as given, so a number out of range and a word like "loud"
    // get a message of the same shape.
    const Case cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"-x"}, "unknown option -x"},
        {{"--rate"}, "--rate: a value is missing"},
        {{"--help=yes"}, "--help: takes no value"},
        {{"-o", ""}, "-o: the output path is empty"},
        {{"--loops", "1001"}, "--loops: expected a count from 0 (for ever) to 1000, got \"1001\""},
        {{"--loops", "-1"}, "--loops: expected a count from 0 (for ever) to 1000, got \"-1\""},
        {{"--start", "256"}, "--start: expected an order position from 0 to 255, got \"256\""},
        {{"--start", "-1"}, "--start: expected an order position from 0 to 255, got \"-1\""},
        {{"--gain", "21"}, "--gain: expected decibels from -40 to +20, got \"21\""},
        {{"--gain", "loud"}, "--gain: expected decibels from -40 to +20, got \"loud\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        std::string error;
        EXPECT_FALSE(play::ParsePlayOptions(c.arguments, error).has_value());
        // The whole error text is compared, so its exact wording is part of what is tested.
        EXPECT_EQ(error, c.error);
    }
}

TEST(PlayUsage, NamesEveryOptionTheKeysAndTheExitStatus) {
    const std::string usage = play::PlayUsage();
    // rfind from position 0 finds the text only as a prefix, so the usage must begin with it.
    EXPECT_EQ(usage.rfind("Usage: quillon-play ", 0), 0u);
    // "130" is looked for as plain text in the usage, alongside the options and the keys.
    for (const char* option : {"-o, --output", "--seconds", "--rate", "--loops", "--start", "--gain", "-v, --verbose",
                               "-h, --help", "--version", "Esc", "space", "Left and Right", "130"}) {
        SCOPED_TRACE(option);
        EXPECT_NE(usage.find(option), std::string::npos);
    }
    EXPECT_EQ(usage.back(), '\n');
}

}  // namespace
