// tools/capture/CaptureOptions.h: the command line of quillon-capture.
#pragma once
#include <optional>
#include <span>
#include <string>

namespace capture {

enum class FrameFormat { Png, Rgb565 };

struct CaptureOptions {
    long frames = 0;     // frames to run, the first being the first frame after set-up
    std::string outDir;  // where the pictures go
    long start = 1;      // first frame written
    long every = 1;      // then every every-th frame
    FrameFormat format = FrameFormat::Png;
    std::string traceFile;  // empty: no trace
    bool help = false;
};

extern const char usageText[];

// The options, or nothing with `error` saying what is wrong.
[[nodiscard]] std::optional<CaptureOptions> ParseCaptureOptions(std::span<const char* const> arguments,
                                                                std::string& error);

}  // namespace capture
