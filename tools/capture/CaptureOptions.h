// tools/capture/CaptureOptions.h: the command line of quillon-capture.
#pragma once
#include <optional>
#include <span>
#include <string>

namespace capture {

enum class FrameFormat { Png, Rgb565 };

struct CaptureOptions {
    long frames = 0;     // frames to run, the first being the first frame after set-up
    std::string outDir;  // where the pictures go; empty: no pictures
    long start = 1;      // first frame written
    long every = 1;      // then every every-th frame
    FrameFormat format = FrameFormat::Png;
    std::string traceFile;  // empty: no trace
    std::string audioFile;  // empty: no sound written
    std::string videoFile;  // empty: no video made
    bool sound = true;      // false: the show runs without its music (silent sound)
    bool help = false;
    bool version = false;
};

extern const char usageText[];

// The options, or nothing with `error` saying what is wrong.
[[nodiscard]] std::optional<CaptureOptions> ParseCaptureOptions(std::span<const char* const> arguments,
                                                                std::string& error);

}  // namespace capture
