// End-to-end tests of quillon-play on small modules built in code.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/XmWriter.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t wavHeaderBytes = 44;
constexpr std::int64_t framesPerRow = 6 * 882;  // speed 6 at 125 BPM and 44100 Hz

struct Outcome {
    int exitCode = -1;
    std::string stdoutText;
    std::string stderrText;
};

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::uint32_t U32At(const std::string& bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<std::uint8_t>(bytes[offset + static_cast<std::size_t>(i)]);
    }
    return value;
}

// A song of `orders` (all pattern 0, of `rows` rows) whose first channel plays a looped square wave.
testsupport::XmSong SquareXmSong(std::vector<std::uint8_t> orders, std::uint16_t restart = 0,
                                 const std::string& title = "test", int rows = 4) {
    testsupport::XmSong song = testsupport::MinimalSong(2, rows);
    song.name = title;
    song.orders = std::move(orders);
    song.restartPosition = restart;
    song.instruments.push_back(testsupport::SingleSampleInstrument(testsupport::LoopedSquare(32, 20000)));
    song.patterns[0].At(0, 0, song.channels) = testsupport::XmCell{49, 1, 0, 0, 0};
    return song;
}

std::vector<std::uint8_t> SquareSong(std::vector<std::uint8_t> orders, std::uint16_t restart = 0,
                                     const std::string& title = "test", int rows = 4) {
    return testsupport::WriteXm(SquareXmSong(std::move(orders), restart, title, rows));
}

class PlayTool : public ::testing::Test {
protected:
    void SetUp() override {
        directory = fs::temp_directory_path() /
                    ("quillon-play-test-" + std::to_string(getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(directory);
    }
    void TearDown() override { fs::remove_all(directory); }

    fs::path Module(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const fs::path path = directory / name;
        WriteFile(path, bytes);
        return path;
    }

    // `environment`: assignments put before the command, e.g. "SDL_AUDIODRIVER=disk".
    Outcome Run(const std::string& arguments, const std::string& environment = "") {
        const fs::path out = directory / "stdout.txt";
        const fs::path err = directory / "stderr.txt";
        const std::string command = environment + " '" + QUILLON_PLAY + "' " + arguments + " >'" + out.string() +
                                    "' 2>'" + err.string() + "' </dev/null";
        const int status = std::system(command.c_str());
        Outcome outcome;
        outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        outcome.stdoutText = ReadFile(out);
        outcome.stderrText = ReadFile(err);
        return outcome;
    }

    static std::string Quote(const fs::path& path) { return "'" + path.string() + "'"; }

    fs::path directory;
};

TEST_F(PlayTool, RendersTheSongOnceOrNTimesAsAWav) {
    struct Case { const char* name; std::vector<std::uint8_t> orders; std::uint16_t restart; int loops;
                  std::int64_t rows; };
    const Case cases[] = {
        {"one position", {0}, 0, 1, 4},
        {"one position, three times", {0}, 0, 3, 12},
        {"two positions", {0, 0}, 0, 1, 8},
        {"restart at the second of three", {0, 0, 0}, 1, 1, 12},
        {"restart at the second of three, twice", {0, 0, 0}, 1, 2, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path module = Module("song.xm", SquareSong(c.orders, c.restart));
        const fs::path wav = directory / "song.wav";
        const Outcome outcome =
            Run(Quote(module) + " -o " + Quote(wav) + " --loops " + std::to_string(c.loops));
        ASSERT_EQ(outcome.exitCode, 0) << outcome.stderrText;
        const std::string bytes = ReadFile(wav);
        ASSERT_EQ(bytes.size(), wavHeaderBytes + static_cast<std::size_t>(c.rows * framesPerRow * 4));
        EXPECT_EQ(bytes.substr(0, 4), "RIFF");
        EXPECT_EQ(U32At(bytes, 4), bytes.size() - 8);
        EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
        EXPECT_EQ(U32At(bytes, 24), 44100u);
        EXPECT_EQ(U32At(bytes, 40), bytes.size() - wavHeaderBytes);
        EXPECT_FALSE(fs::exists(directory / "song.wav.part"));
    }
}

TEST_F(PlayTool, FastTracker2RulesEndTheSongWhereARowComesBackInTheSameState) {
    // Rows 1-2 loop once (E60, E61); then row 3's E61 starts the loop again, and from there the
    // rows 1, 2, 3 repeat for ever: the song ends when row 1 comes back with the same loop count.
    testsupport::XmSong song = testsupport::MinimalSong(2, 5);
    song.patterns[0].At(1, 0, song.channels) = testsupport::XmCell{0, 0, 0, 0x0E, 0x60};
    song.patterns[0].At(2, 0, song.channels) = testsupport::XmCell{0, 0, 0, 0x0E, 0x61};
    song.patterns[0].At(3, 0, song.channels) = testsupport::XmCell{0, 0, 0, 0x0E, 0x61};
    const fs::path module = Module("loop.xm", testsupport::WriteXm(song));
    struct Case { const char* rules; std::int64_t rows; };
    // Without E commands the design's rules play the five rows once.
    const Case cases[] = {{"ft2", 6}, {"design", 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rules);
        const Outcome outcome = Run(Quote(module) + " -o - --replay " + c.rules);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.stderrText;
        EXPECT_EQ(static_cast<std::int64_t>(outcome.stdoutText.size()), c.rows * framesPerRow * 4);
    }
}

TEST_F(PlayTool, TwoRendersAreByteIdenticalAndRawOutputIsTheWavData) {
    const fs::path module = Module("song.xm", SquareSong({0, 0}));
    ASSERT_EQ(Run(Quote(module) + " -o " + Quote(directory / "a.wav")).exitCode, 0);
    ASSERT_EQ(Run(Quote(module) + " -o " + Quote(directory / "b.wav")).exitCode, 0);
    const std::string first = ReadFile(directory / "a.wav");
    EXPECT_EQ(first, ReadFile(directory / "b.wav"));
    const Outcome raw = Run(Quote(module) + " -o -");
    ASSERT_EQ(raw.exitCode, 0) << raw.stderrText;
    EXPECT_EQ(raw.stdoutText, first.substr(wavHeaderBytes));
    // The music is there: the square wave reaches well beyond a few units.
    EXPECT_NE(first.find_first_not_of('\0', wavHeaderBytes), std::string::npos);
}

TEST_F(PlayTool, SecondsGiveExactlyTheRoundedFrameCountFromTheFirstFrame) {
    const fs::path module = Module("song.xm", SquareSong({0}));
    const std::string full = Run(Quote(module) + " -o -").stdoutText;
    struct Case { const char* seconds; int rate; std::size_t frames; };
    const Case cases[] = {
        {"0.5", 44100, 22050}, {"1.23456", 22050, 27222}, {"0", 44100, 0},
        {"0.00001", 44100, 0}, {"0.0000114", 44100, 1},   {"3", 44100, 132300},  // longer than the song
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        const fs::path wav = directory / "part.wav";
        const Outcome outcome = Run(Quote(module) + " --seconds " + c.seconds + " --rate " +
                                    std::to_string(c.rate) + " -o " + Quote(wav));
        ASSERT_EQ(outcome.exitCode, 0) << outcome.stderrText;
        const std::string bytes = ReadFile(wav);
        ASSERT_EQ(bytes.size(), wavHeaderBytes + 4 * c.frames);
        EXPECT_EQ(U32At(bytes, 24), static_cast<std::uint32_t>(c.rate));
        if (c.rate == 44100) {
            const std::size_t shared = std::min(bytes.size() - wavHeaderBytes, full.size());
            EXPECT_EQ(bytes.substr(wavHeaderBytes, shared), full.substr(0, shared));
        }
    }
}

TEST_F(PlayTool, RefusesFilesThatAreNotUsableModulesWithExitTwo) {
    const std::vector<std::uint8_t> good = SquareSong({0});
    struct Case { const char* name; std::vector<std::uint8_t> bytes; };
    const Case cases[] = {
        {"text", std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o', '\n'}},
        {"empty", {}},
        {"cut after the header", std::vector<std::uint8_t>(good.begin(), good.begin() + 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path module = Module("broken.xm", c.bytes);
        const fs::path wav = directory / "broken.wav";
        const Outcome outcome = Run(Quote(module) + " -o " + Quote(wav));
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_EQ(outcome.stderrText.rfind("quillon-play: " + module.string() + ": ", 0), 0u) << outcome.stderrText;
        EXPECT_EQ(std::count(outcome.stderrText.begin(), outcome.stderrText.end(), '\n'), 1);
        EXPECT_FALSE(fs::exists(wav));
    }
    const Outcome missing = Run(Quote(directory / "missing.xm") + " -o " + Quote(directory / "x.wav"));
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.stderrText.find("missing.xm: "), std::string::npos);
}

TEST_F(PlayTool, ReportsAnUnwritableOutputWithExitOneAndLeavesNoFile) {
    const fs::path module = Module("song.xm", SquareSong({0}));
    const fs::path inMissingFolder = directory / "no-such-folder" / "out.wav";
    const Outcome outcome = Run(Quote(module) + " -o " + Quote(inMissingFolder));
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.stderrText.find("No such file or directory"), std::string::npos) << outcome.stderrText;
    if (fs::exists("/dev/full")) {
        const Outcome full = Run(Quote(module) + " -o /dev/full");
        EXPECT_EQ(full.exitCode, 1);
        EXPECT_NE(full.stderrText.find("No space left"), std::string::npos) << full.stderrText;
    }
}

TEST_F(PlayTool, RefusesBadArgumentsWithExitTwo) {
    const fs::path module = Module("song.xm", SquareSong({0}));
    const std::string out = " -o " + Quote(directory / "x.wav");
    const std::string cases[] = {
        Quote(module) + out + " --rate 344",
        Quote(module) + out + " --rate 0",
        Quote(module) + out + " --rate fast",
        Quote(module) + out + " --seconds -1",
        Quote(module) + out + " --seconds nan",
        Quote(module) + out + " --loops 0",  // for ever, into a WAV file
        Quote(module) + out + " --loops -1",
        Quote(module) + out + " --start 256",
        Quote(module) + out + " --gain 21",
        Quote(module) + out + " --bogus",
        Quote(module) + out + " --seconds",
    };
    for (const std::string& arguments : cases) {
        SCOPED_TRACE(arguments);
        const Outcome outcome = Run(arguments);
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_EQ(outcome.stderrText.rfind("quillon-play: ", 0), 0u);
        EXPECT_FALSE(fs::exists(directory / "x.wav"));
    }
    const Outcome help = Run("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.stdoutText.rfind("Usage: quillon-play ", 0), 0u);
    const Outcome version = Run("--version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.stdoutText, "quillon-play " QUILLON_VERSION "\n");
}

// Interleaved 16-bit samples from raw little-endian bytes.
std::vector<std::int16_t> Samples(const std::string& bytes) {
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                               (static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8));
    }
    return samples;
}

// The samples from the first frame that is not silent on both sides.
std::vector<std::int16_t> FromFirstSound(const std::vector<std::int16_t>& samples) {
    std::size_t start = 0;
    while (start + 1 < samples.size() && samples[start] == 0 && samples[start + 1] == 0) {
        start += 2;
    }
    return {samples.begin() + static_cast<std::ptrdiff_t>(start), samples.end()};
}

TEST_F(PlayTool, RendersSeveralFilesInTurnIntoOneOutputAndSkipsThoseThatAreNotModules) {
    const fs::path first = Module("first.xm", SquareSong({0}));
    const fs::path second = Module("second.xm", SquareSong({0, 0}, 0, "second"));
    const fs::path text = Module("notes.txt", {'h', 'i', '\n'});
    const std::string one = Run(Quote(first) + " -o -").stdoutText;
    const std::string two = Run(Quote(second) + " -o -").stdoutText;
    ASSERT_EQ(one.size(), 4u * framesPerRow * 4);
    const Outcome both = Run(Quote(first) + " " + Quote(second) + " -o -");
    EXPECT_EQ(both.exitCode, 0) << both.stderrText;
    EXPECT_TRUE(both.stdoutText == one + two);
    // A file that is not a module: one line, the others still play, exit status 2 at the end.
    const fs::path wav = directory / "all.wav";
    const Outcome skipping = Run(Quote(first) + " " + Quote(text) + " " + Quote(second) + " -o " + Quote(wav));
    EXPECT_EQ(skipping.exitCode, 2);
    EXPECT_EQ(skipping.stderrText.rfind("quillon-play: " + text.string() + ": ", 0), 0u) << skipping.stderrText;
    EXPECT_EQ(std::count(skipping.stderrText.begin(), skipping.stderrText.end(), '\n'), 1);
    EXPECT_TRUE(ReadFile(wav).substr(wavHeaderBytes) == one + two);
}

TEST_F(PlayTool, VerboseShowsTitleLengthCountsAndInstrumentAndSampleNames) {
    testsupport::XmSong song = testsupport::MinimalSong(3, 64);
    song.name = "Morning Tune";
    song.orders = {0, 0};
    testsupport::XmSample sample;
    sample.values = {0, 100, 0, -100};
    for (const char* name : {"kick drum", "lead synth"}) {
        testsupport::XmInstrument instrument = testsupport::SingleSampleInstrument(sample);
        instrument.name = name;
        instrument.samples[0].name = std::string(name) + " sample";
        song.instruments.push_back(instrument);
    }
    const fs::path module = Module("tune.xm", testsupport::WriteXm(song));
    const Outcome outcome = Run("-v " + Quote(module) + " -o /dev/null");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.stderrText;
    // Two order positions of 64 rows at 882 x 6 frames a row: 15.36 s.
    for (const std::string expected :
         {"title \"Morning Tune\"", "length 0:15", "3 channels, 1 patterns, 2 order positions, 2 instruments, 2 samples",
          "instrument   1 \"kick drum\", 1 sample: \"kick drum sample\"",
          "instrument   2 \"lead synth\", 1 sample: \"lead synth sample\"", "ft2 rules", "677376 frames"}) {
        EXPECT_NE(outcome.stderrText.find(expected), std::string::npos) << expected << "\n" << outcome.stderrText;
    }
}

TEST_F(PlayTool, GainScalesTheOutputAndZeroDecibelsLeavesItAlone) {
    const fs::path module = Module("song.xm", SquareSong({0, 0}));
    const std::string plain = Run(Quote(module) + " -o -").stdoutText;
    EXPECT_TRUE(Run(Quote(module) + " --gain 0 -o -").stdoutText == plain);
    const std::vector<std::int16_t> original = Samples(plain);
    struct Case { const char* decibels; double factor; };
    const Case cases[] = {{"-6.0206", 0.5}, {"+20", 10.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.decibels);
        const Outcome outcome = Run(Quote(module) + " --gain " + c.decibels + " -o -");
        ASSERT_EQ(outcome.exitCode, 0) << outcome.stderrText;
        const std::vector<std::int16_t> scaled = Samples(outcome.stdoutText);
        ASSERT_EQ(scaled.size(), original.size());
        for (std::size_t i = 0; i < scaled.size(); ++i) {
            const double expected = std::clamp(original[i] * c.factor, -32768.0, 32767.0);
            ASSERT_NEAR(scaled[i], expected, 1.0 + std::abs(expected) * 1e-4) << "sample " << i;
        }
    }
}

TEST_F(PlayTool, LoopsZeroPlaysForEverAndStartBeginsAtTheOrderPositionGiven) {
    const fs::path once = Module("once.xm", SquareSong({0}));
    const Outcome forEver = Run(Quote(once) + " --loops 0 --seconds 3 -o -");
    ASSERT_EQ(forEver.exitCode, 0) << forEver.stderrText;
    ASSERT_EQ(forEver.stdoutText.size(), 4u * 132300u);
    const std::string sevenTimes = Run(Quote(once) + " --loops 7 -o -").stdoutText;
    EXPECT_TRUE(forEver.stdoutText == sevenTimes.substr(0, forEver.stdoutText.size()));
    // Order positions 0 and 1 play the square wave's pattern, 2 an empty one.
    testsupport::XmSong song = SquareXmSong({0, 0, 1});
    song.patterns.push_back(testsupport::EmptyXmPattern(4, song.channels));
    const fs::path module = Module("three.xm", testsupport::WriteXm(song));
    struct Case { const char* options; bool silent; };
    const Case cases[] = {{"", false}, {"--start 1", false}, {"--start 2", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const Outcome outcome = Run(Quote(module) + " " + c.options + " --seconds 0.1 -o -");
        ASSERT_EQ(outcome.exitCode, 0) << outcome.stderrText;
        const std::vector<std::int16_t> samples = Samples(outcome.stdoutText);
        EXPECT_EQ(std::all_of(samples.begin(), samples.end(), [](std::int16_t v) { return v == 0; }), c.silent);
    }
    const Outcome outside = Run(Quote(module) + " --start 3 -o -");
    EXPECT_EQ(outside.exitCode, 2);
    EXPECT_NE(outside.stderrText.find("--start 3: the song has 3 order positions"), std::string::npos)
        << outside.stderrText;
}

// Live playback through SDL's disk audio driver, which writes what the device is given to a file,
// against the render of the same module to raw PCM. The driver plays silence from the moment the
// device opens until the ring is handed over, and it writes whole buffers of 1024 frames, so the
// comparison starts at the first frame with sound in each and covers the frames both have.
TEST_F(PlayTool, LivePlaybackGivesExactlyTheRenderedSamples) {
    struct Case { const char* name; std::string options; std::int64_t frames; };
    const Case cases[] = {
        {"exact seconds", "--seconds 1.5", 66150},
        {"the song once", "", 3 * 4 * framesPerRow},
    };
    const fs::path module = Module("song.xm", SquareSong({0, 0, 0}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path disk = directory / "disk.raw";
        const Outcome live = Run(Quote(module) + " " + c.options,
                                 "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + Quote(disk));
        ASSERT_EQ(live.exitCode, 0) << live.stderrText;
        EXPECT_NE(live.stderrText.find("order "), std::string::npos) << live.stderrText;
        const Outcome render = Run(Quote(module) + " -o - " + c.options);
        ASSERT_EQ(render.exitCode, 0) << render.stderrText;
        ASSERT_EQ(static_cast<std::int64_t>(render.stdoutText.size()), 4 * c.frames);
        const std::vector<std::int16_t> played = FromFirstSound(Samples(ReadFile(disk)));
        const std::vector<std::int16_t> rendered = FromFirstSound(Samples(render.stdoutText));
        ASSERT_FALSE(rendered.empty());
        const std::size_t overlap = std::min(played.size(), rendered.size());
        // Live playback ends once the device has been given the last frame, so it has them all.
        EXPECT_EQ(overlap, rendered.size());
        EXPECT_TRUE(std::equal(rendered.begin(), rendered.begin() + static_cast<std::ptrdiff_t>(overlap),
                               played.begin()));
    }
}

TEST_F(PlayTool, LivePlaybackWithoutASoundDeviceSaysSoOnOneLineWithExitOne) {
    const fs::path module = Module("song.xm", SquareSong({0}));
    const Outcome outcome = Run(Quote(module) + " --seconds 1", "SDL_AUDIODRIVER=no-such-driver");
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(std::count(outcome.stderrText.begin(), outcome.stderrText.end(), '\n'), 1) << outcome.stderrText;
    EXPECT_NE(outcome.stderrText.find("cannot open the sound device"), std::string::npos) << outcome.stderrText;
    // SDL's reason, naming the driver it could not find.
    EXPECT_NE(outcome.stderrText.find("no-such-driver"), std::string::npos) << outcome.stderrText;
}

TEST_F(PlayTool, WithoutAFileItRendersTheShowsOwnModule) {
    const Outcome builtIn = Run("-o - --seconds 2");
    if (builtIn.exitCode == 2 && builtIn.stderrText.find("carries none") != std::string::npos) {
        GTEST_SKIP() << "this build carries no module of its own";
    }
    ASSERT_EQ(builtIn.exitCode, 0) << builtIn.stderrText;
    ASSERT_EQ(builtIn.stdoutText.size(), 4u * 88200u);
    const std::vector<std::int16_t> samples = Samples(builtIn.stdoutText);
    EXPECT_NE(std::count(samples.begin(), samples.end(), std::int16_t{0}), static_cast<std::ptrdiff_t>(samples.size()));
}

// Waits until `condition` holds or `seconds` have passed; whether it holds.
bool WaitUntil(const std::function<bool()>& condition, int seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// quillon-play running on its own in `directory`: stdin from a terminal (the slave side of a new pseudo-terminal,
// which becomes the process's controlling terminal) or from /dev/null, stdout and stderr into files.
class PlayProcess {
public:
    // `terminal` true: the test types on `Terminal()`. `environment`: NAME=value pairs added.
    PlayProcess(const std::vector<std::string>& arguments, const fs::path& directory, bool terminal,
                const std::vector<std::string>& environment = {})
        : errPath(directory / "stderr.txt") {
        std::vector<std::string> argv{QUILLON_PLAY};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<std::string> envp = environment;
        for (char** variable = environ; *variable != nullptr; ++variable) {
            envp.emplace_back(*variable);
        }
        std::vector<char*> argPointers = Pointers(argv);
        std::vector<char*> envPointers = Pointers(envp);
        const std::string outText = (directory / "stdout.txt").string();
        const std::string errText = errPath.string();
        // Everything the child needs is prepared: between fork and exec it only makes system calls.
        const std::string folder = directory.string();
        pid = terminal ? forkpty(&master, nullptr, nullptr, nullptr) : fork();
        if (pid == 0) {
            if (chdir(folder.c_str()) != 0) {
                _exit(126);
            }
            if (!terminal) {
                const int null = open("/dev/null", O_RDONLY);
                dup2(null, STDIN_FILENO);
            }
            dup2(open(outText.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDOUT_FILENO);
            dup2(open(errText.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
            // The test runner's own signal set-up is not the tool's.
            for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
                std::signal(signal, SIG_DFL);
            }
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            execve(argPointers[0], argPointers.data(), envPointers.data());
            _exit(127);
        }
    }
    ~PlayProcess() {
        if (pid > 0 && !status) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0) {
            close(master);
        }
    }
    PlayProcess(const PlayProcess&) = delete;
    PlayProcess& operator=(const PlayProcess&) = delete;

    [[nodiscard]] bool Started() const { return pid > 0; }
    [[nodiscard]] pid_t Id() const { return pid; }
    [[nodiscard]] int Terminal() const { return master; }

    // The wait status once the process has ended, or empty after `seconds` (it is then killed).
    std::optional<int> Wait(int seconds = 20) {
        const bool ended = WaitUntil(
            [this] {
                int raw = 0;
                if (waitpid(pid, &raw, WNOHANG) == pid) {
                    status = raw;
                }
                return status.has_value();
            },
            seconds);
        if (!ended) {
            kill(pid, SIGKILL);
            int raw = 0;
            waitpid(pid, &raw, 0);
            status = raw;
            return std::nullopt;
        }
        return status;
    }

    [[nodiscard]] std::string ErrorText() const { return ReadFile(errPath); }

private:
    static std::vector<char*> Pointers(std::vector<std::string>& texts) {
        std::vector<char*> pointers;
        for (std::string& text : texts) {
            pointers.push_back(text.data());
        }
        pointers.push_back(nullptr);
        return pointers;
    }

    fs::path errPath;
    pid_t pid = -1;
    int master = -1;
    std::optional<int> status;
};

// "exit N" or "signal N" for a wait status.
std::string HowItEnded(int status) {
    if (WIFSIGNALED(status)) {
        return "signal " + std::to_string(WTERMSIG(status));
    }
    return "exit " + std::to_string(WEXITSTATUS(status));
}

// A song that takes long to render: 256 order positions of four rows, played up to a thousand
// times; at 345 frames per second it has a tick every 7 frames.
std::vector<std::uint8_t> LongSong() { return SquareSong(std::vector<std::uint8_t>(256, 0)); }

// Ctrl-C (SIGINT) or SIGTERM during a render: the unfinished WAV file goes, and the process ends
// by the signal itself, so that a shell loop over files stops as well.
TEST_F(PlayTool, AnInterruptedRenderLeavesNoFileAndEndsByTheSignal) {
    const fs::path module = Module("long.xm", LongSong());
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        const fs::path wav = directory / "out.wav";
        const fs::path part = directory / "out.wav.part";
        PlayProcess play({module.string(), "-o", wav.string(), "--loops", "1000", "--rate", "345"}, directory, false);
        ASSERT_TRUE(play.Started());
        ASSERT_TRUE(WaitUntil([&] { return fs::exists(part); })) << "no " << part << " appeared";
        ASSERT_EQ(kill(play.Id(), signal), 0);
        const std::optional<int> status = play.Wait();
        ASSERT_TRUE(status.has_value()) << "still running long after the signal";
        EXPECT_EQ(HowItEnded(*status), "signal " + std::to_string(signal));
        EXPECT_FALSE(fs::exists(wav));
        EXPECT_FALSE(fs::exists(part));
        EXPECT_EQ(play.ErrorText(), "");
    }
}

// Live playback on a terminal (SDL's disk driver stands in for the sound card and plays at the
// real pace): q and a lone Esc stop it, Ctrl-C interrupts it, other keys and escape sequences do
// nothing; the terminal gets its mode back in every case.
TEST_F(PlayTool, LivePlaybackStopsOnQOrEscAndGivesTheTerminalItsModeBack) {
    struct Case { const char* name; std::string keys; const char* seconds; bool playsToTheEnd; int signal; };
    const Case cases[] = {
        {"arrows up and down, function keys, Alt+q and letters", "\x1b[A\x1b[B\x1bOP\x1b[15~\x1b[1;5C\x1bqxz", "1",
         true, 0},
        {"q", "q", "60", false, 0},
        {"a lone Esc", "\x1b", "60", false, 0},
        {"Ctrl-C", "\x03", "60", false, SIGINT},
    };
    const fs::path module = Module("song.xm", SquareSong({0}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path disk = directory / "disk.raw";
        PlayProcess play({module.string(), "--seconds", c.seconds}, directory, true,
                         {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + disk.string()});
        ASSERT_TRUE(play.Started());
        termios mode{};
        // Once the tool reads single keys, it is playing: type then.
        ASSERT_TRUE(WaitUntil([&] {
            return tcgetattr(play.Terminal(), &mode) == 0 && (mode.c_lflag & ICANON) == 0;
        })) << play.ErrorText();
        EXPECT_EQ(mode.c_lflag & ECHO, 0u);
        // Playing live writes no file, not even in the folder it was started in.
        for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "song.xm" || name == "stdout.txt" || name == "stderr.txt" || name == "disk.raw")
                << "quillon-play wrote " << name;
        }
        ASSERT_EQ(write(play.Terminal(), c.keys.data(), c.keys.size()), static_cast<ssize_t>(c.keys.size()));
        const std::optional<int> status = play.Wait();
        ASSERT_TRUE(status.has_value()) << "still playing: " << play.ErrorText();
        EXPECT_EQ(HowItEnded(*status), c.signal != 0 ? "signal " + std::to_string(c.signal) : "exit 0");
        ASSERT_EQ(tcgetattr(play.Terminal(), &mode), 0);
        EXPECT_NE(mode.c_lflag & ICANON, 0u);
        EXPECT_NE(mode.c_lflag & ECHO, 0u);
        const std::string errors = play.ErrorText();
        if (c.signal == 0) {
            // The last status line gives the time played: all of it, or far less than asked.
            const bool full = errors.find(", 0:01.0") != std::string::npos;
            EXPECT_EQ(full, c.playsToTheEnd) << errors;
            EXPECT_NE(errors.find("order "), std::string::npos) << errors;
        }
    }
}

// Live playback's keys on a terminal: space pauses, Right and Left go one order position on and
// back from the one heard, n goes on to the next file. The last status line of each file says
// where it stopped.
TEST_F(PlayTool, LivePlaybackPausesSeeksAndGoesToTheNextFileOnKeys) {
    // Order positions of 64 rows last 7.7 s each: the keys come long before the first one ends.
    const fs::path first = Module("first.xm", SquareSong({0, 0, 0, 0}, 0, "first", 64));
    const fs::path second = Module("second.xm", SquareSong({0}, 0, "second", 64));
    struct Case { const char* name; std::string keys; std::vector<std::string> expected; };
    const Case cases[] = {
        {"space, then q", " q", {"quillon-play: first | order   0/4, pattern   0, row   0, 0:00.", "(paused)"}},
        {"Right twice, Left once, then q", "\x1b[C\x1b[C\x1b[Dq", {"quillon-play: first | order   1/4, pattern   0, row   0, 0:07.6"}},
        {"Left at the first position, then q", "\x1b[Dq", {"quillon-play: first | order   0/4, pattern   0, row   0, 0:00."}},
        {"n, then q", "n", {"quillon-play: first | order   0/4", "quillon-play: second | order   0/1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayProcess play({first.string(), second.string()}, directory, true,
                         {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + (directory / "disk.raw").string()});
        ASSERT_TRUE(play.Started());
        termios mode{};
        ASSERT_TRUE(WaitUntil([&] {
            return tcgetattr(play.Terminal(), &mode) == 0 && (mode.c_lflag & ICANON) == 0;
        })) << play.ErrorText();
        ASSERT_EQ(write(play.Terminal(), c.keys.data(), c.keys.size()), static_cast<ssize_t>(c.keys.size()));
        if (c.keys == "n") {
            // Once the first file's last status line is out, the second one plays.
            ASSERT_TRUE(WaitUntil([&] { return play.ErrorText().find("first |") != std::string::npos; }));
            ASSERT_EQ(write(play.Terminal(), "q", 1), 1);
        }
        const std::optional<int> status = play.Wait();
        ASSERT_TRUE(status.has_value()) << "still playing: " << play.ErrorText();
        EXPECT_EQ(HowItEnded(*status), "exit 0");
        const std::string errors = play.ErrorText();
        for (const std::string& expected : c.expected) {
            EXPECT_NE(errors.find(expected), std::string::npos) << expected << "\n" << errors;
        }
        EXPECT_EQ(errors.find("second |") != std::string::npos, c.keys == "n") << errors;
    }
}

TEST_F(PlayTool, LivePlaybackPlaysTwoFilesInTurn) {
    const fs::path first = Module("first.xm", SquareSong({0}, 0, "first"));
    const fs::path second = Module("second.xm", SquareSong({0, 0}, 0, "second"));
    const fs::path disk = directory / "disk.raw";
    const Outcome live = Run(Quote(first) + " " + Quote(second), "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + Quote(disk));
    ASSERT_EQ(live.exitCode, 0) << live.stderrText;
    const std::size_t firstLine = live.stderrText.find("quillon-play: first | ");
    const std::size_t secondLine = live.stderrText.find("quillon-play: second | ");
    ASSERT_NE(firstLine, std::string::npos) << live.stderrText;
    ASSERT_NE(secondLine, std::string::npos) << live.stderrText;
    EXPECT_LT(firstLine, secondLine);
    // Each played to its end: 0.48 s of one order position, 0.96 s of two.
    EXPECT_NE(live.stderrText.find("0:00.4 / 0:00", firstLine), std::string::npos) << live.stderrText;
    EXPECT_NE(live.stderrText.find("0:00.9 / 0:00", secondLine), std::string::npos) << live.stderrText;
    // Both songs reached the device: more frames with sound than the first song has.
    const std::vector<std::int16_t> played = FromFirstSound(Samples(ReadFile(disk)));
    EXPECT_GT(played.size(), 2u * 4u * framesPerRow);
}

}  // namespace
