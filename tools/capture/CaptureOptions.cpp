/*
 * Parses the quillon-capture command line into a CaptureOptions and holds the usage text shown for
 * it. ParseCaptureOptions reads the words once, left to right. Flags stand alone, and every other
 * option takes the next word as its value, so a later repeat overwrites an earlier one. --help and
 * --version return at once, skipping the checks at the end. Any other result needs --frames and at
 * least one of --out, --audio and --video. On any failure it returns nothing and sets `error`.
 */
#include "tools/capture/CaptureOptions.h"

#include <charconv>
#include <string_view>

namespace capture {

// Declared extern in the header so that callers can print it. Each option it lists is one that
// ParseCaptureOptions accepts under that name.
const char usageText[] =
    "Usage: quillon-capture --frames N [--out DIR] [--audio OUT.wav] [--video OUT.mp4] [OPTIONS]\n"
    "\n"
    "Runs the show offline, frame-exact, one frame per 26 ms of show time as the frame loop paces it,\n"
    "and writes the presented frames into DIR, its sound into a WAV file or both into a video.\n"
    "Frame 1 is the first frame after set-up. At least one of --out, --audio and --video is needed.\n"
    "\n"
    "Options:\n"
    "      --frames N        run N frames (every frame is run, whichever are written)\n"
    "      --out DIR         write the pictures into DIR, which is created if needed\n"
    "      --start F         write from frame F on (default 1)\n"
    "      --every K         write every K-th frame from there (default 1)\n"
    "      --format png      frame-000001.png ...: 24-bit RGB, each RGB565 pixel widened by bit\n"
    "                        replication (default)\n"
    "      --format rgb565   frame-000001.rgb565 ...: the back buffer as presented, 640 x 480\n"
    "                        little-endian 16-bit pixels, rows top to bottom, no header, no padding\n"
    "      --audio OUT.wav   the sound the show plays during those frames, 16-bit stereo at 44100 Hz,\n"
    "                        26 ms of it per frame (1146.6 frames of sound, rounded down as a\n"
    "                        running total)\n"
    "      --video OUT.mp4   every frame and the sound as a video at the show's pace, 1000/26 frames\n"
    "                        per second (H.264 and AAC); needs ffmpeg\n"
    "      --no-sound        run the show without its music: the sound is silence\n"
    "      --trace FILE      after each frame one line: frame state slidePos slideSpeed cubeDepth\n"
    "                        scrollX done\n"
    "  -h, --help            print this text and exit\n"
    "      --version         print the version and exit\n"
    "\n"
    "The frames and the sound are the same on every run and platform. Files appear under their\n"
    "names only when complete; each picture is written whole.\n"
    "\n"
    "Exit status: 0 done; 1 an output could not be written or the show could not be set up; 2 bad\n"
    "arguments; 130 interrupted by Ctrl-C and 143 by SIGTERM (128 + the signal's number), with the\n"
    "sound, video and trace files removed and only whole pictures left. All messages go to stderr.\n";

namespace {

// Succeeds only when from_chars takes all of `text` as a decimal long of at least `minimum`. For
// example, "12" with minimum 1 gives 12, while "12x", "", " 12", "+3", "0" and numbers beyond
// long's range fail. `out` is written only on success.
[[nodiscard]] bool ParseCount(std::string_view text, long minimum, long& out) {
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < minimum) {
        return false;
    }
    out = value;
    return true;
}

}  // namespace

// Expects only the option words: a leading "quillon-capture" would be rejected as an unknown
// option.
std::optional<CaptureOptions> ParseCaptureOptions(std::span<const char* const> arguments, std::string& error) {
    CaptureOptions options;
    bool haveFrames = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        // Returning here means a bad option after --help is never seen, but a bad option before it
        // has already failed.
        if (argument == "--help" || argument == "-h") {
            options.help = true;
            return options;
        }
        if (argument == "--version") {
            options.version = true;
            return options;
        }
        // Takes no value, so it is handled before the value check below.
        if (argument == "--no-sound") {
            options.sound = false;
            continue;
        }
        // This list must match the branches below: the final else treats anything left over as
        // --trace.
        const bool takesValue = argument == "--frames" || argument == "--out" || argument == "--start" ||
                                argument == "--every" || argument == "--format" || argument == "--trace" ||
                                argument == "--audio" || argument == "--video";
        if (!takesValue) {
            error = "unknown option '" + std::string(argument) + "'";
            return std::nullopt;
        }
        // A value-taking option as the last word is an error rather than an empty value.
        if (i + 1 >= arguments.size()) {
            error = "option '" + std::string(argument) + "' needs a value";
            return std::nullopt;
        }
        // The pre-increment makes the loop skip the value. The value is used whatever it looks
        // like, so "--out --frames" sets outDir to "--frames".
        const std::string_view value = arguments[++i];
        if (argument == "--frames") {
            // A rejected number leaves the default in place, but the call fails anyway.
            if (!ParseCount(value, 1, options.frames)) {
                error = "--frames takes a whole number of at least 1";
                return std::nullopt;
            }
            haveFrames = true;
        } else if (argument == "--start") {
            if (!ParseCount(value, 1, options.start)) {
                error = "--start takes a frame number of at least 1";
                return std::nullopt;
            }
        } else if (argument == "--every") {
            if (!ParseCount(value, 1, options.every)) {
                error = "--every takes a whole number of at least 1";
                return std::nullopt;
            }
        } else if (argument == "--format") {
            // Only these exact lowercase words are accepted; "PNG" fails.
            if (value == "png") {
                options.format = FrameFormat::Png;
            } else if (value == "rgb565") {
                options.format = FrameFormat::Rgb565;
            } else {
                error = "--format takes png or rgb565";
                return std::nullopt;
            }
        } else if (argument == "--out") {
            // Empty values are kept as given: "--out ''" counts as no --out for the output check
            // below.
            options.outDir = std::string(value);
        } else if (argument == "--audio") {
            options.audioFile = std::string(value);
        } else if (argument == "--video") {
            options.videoFile = std::string(value);
        } else {
            // Only --trace can reach here, given the takesValue list.
            options.traceFile = std::string(value);
        }
    }
    // Checked after the loop, so --frames may come anywhere among the words.
    if (!haveFrames) {
        error = "--frames is required";
        return std::nullopt;
    }
    // A trace alone does not count as output. --start and --every are not compared with --frames
    // here, so a --start past the last frame is accepted.
    if (options.outDir.empty() && options.audioFile.empty() && options.videoFile.empty()) {
        error = "nothing to write: give --out, --audio or --video";
        return std::nullopt;
    }
    return options;
}

}  // namespace capture
