// quillon-capture: runs the real show on the memory backend with a virtual clock and writes its frames.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <span>
#include <string>
#include <system_error>

#include "app/DemoShow.h"
#include "platform/memory/MemoryPlatform.h"
#include "quillon_resources.h"
#include "tools/capture/CaptureOptions.h"
#include "tools/capture/FrameWriter.h"

namespace {

constexpr const char* programName = "quillon-capture";
// The frame loop starts a frame once more than 25 ms have passed since the last one ended.
constexpr std::uint32_t frameInterval = 26;

std::intptr_t CaptureWindowProc(platform::WindowHandle, std::uint32_t, std::uintptr_t, std::intptr_t) {
    return 0;
}

[[nodiscard]] platform::WindowHandle OpenWindow(platform::WindowSystem& windows) {
    platform::WindowClass windowClass;
    windowClass.procedure = CaptureWindowProc;
    windowClass.name = "WINCLASS1";
    if (!windows.RegisterClass(windowClass)) {
        return 0;
    }
    platform::WindowDescription description;
    description.className = windowClass.name;
    description.title = "Quillon DirectDraw Wrapper";
    description.style = platform::windowStyle::popup | platform::windowStyle::visible;
    description.area = {0, 0, 640, 480};
    return windows.CreateWindow(description);
}

void WriteTraceLine(std::ostream& trace, long frame, const app::DemoShow& show) {
    const show::FrameSequencer& sequencer = show.Sequencer();
    char line[256];
    std::snprintf(line, sizeof line, "%ld %d %.9g %.9g %d %.9g %d\n", frame,
                  static_cast<int>(sequencer.State()), static_cast<double>(sequencer.SlidePos()),
                  static_cast<double>(sequencer.SlideSpeed()), static_cast<int>(show.Settings().cubeDepth),
                  static_cast<double>(show.Scroller().ScrollX()), static_cast<int>(show.Scroller().IsDone()));
    trace << line;
}

class Progress {
public:
    explicit Progress(long frames) : total(frames), interactive(isatty(STDERR_FILENO) != 0) {}

    void Update(long frame) {
        if (interactive ? frame % 10 == 0 || frame == total : frame == total) {
            std::fprintf(stderr, "%s%s: frame %ld of %ld%s", interactive ? "\r" : "", programName, frame, total,
                         interactive && frame != total ? "" : "\n");
            std::fflush(stderr);
        }
    }

private:
    long total;
    bool interactive;
};

[[nodiscard]] int Fail(const std::string& message) {
    std::cerr << programName << ": " << message << '\n';
    return 1;
}

[[nodiscard]] bool ShouldWrite(const capture::CaptureOptions& options, long frame) {
    return frame >= options.start && (frame - options.start) % options.every == 0;
}

int Capture(const capture::CaptureOptions& options) {
    std::error_code error;
    const std::filesystem::path outDir(options.outDir);
    std::filesystem::create_directories(outDir, error);
    if (error || !std::filesystem::is_directory(outDir)) {
        return Fail("cannot create the output folder " + options.outDir + ": " +
                    (error ? error.message() : std::string("not a folder")));
    }
    std::ofstream trace;
    if (!options.traceFile.empty()) {
        trace.open(options.traceFile, std::ios::binary | std::ios::trunc);
        if (!trace) {
            return Fail("cannot write the trace file " + options.traceFile);
        }
    }

    auto platform = platform::memory::CreateMemoryPlatform(quillon_resources_table());
    platform::Services& services = platform->Services();
    const platform::WindowHandle window = OpenWindow(services.windows);
    if (window == 0) {
        return Fail("cannot create the window");
    }
    app::DemoShow show;
    std::string failure;
    if (!show.SetUp(app::ShowContext{services, window, false}, failure)) {
        show.TearDown();
        return Fail(failure);
    }

    Progress progress(options.frames);
    int status = 0;
    for (long frame = 1; frame <= options.frames && status == 0; ++frame) {
        platform->Clock().Advance(frameInterval);
        show.RunFrame();
        if (trace.is_open()) {
            WriteTraceLine(trace, frame, show);
        }
        if (ShouldWrite(options, frame)) {
            const std::filesystem::path path = outDir / capture::FrameFileName(frame, options.format);
            std::string writeError;
            if (!capture::WriteFrame(platform->LastFrame(), options.format, path, writeError)) {
                status = Fail("cannot write " + path.string() + ": " + writeError);
            }
        }
        progress.Update(frame);
    }
    show.TearDown();
    if (trace.is_open()) {
        trace.flush();
        if (!trace && status == 0) {
            status = Fail("cannot write the trace file " + options.traceFile);
        }
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    const auto options =
        capture::ParseCaptureOptions(std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc - 1)), error);
    if (!options) {
        std::cerr << programName << ": " << error << "\n\n" << capture::usageText;
        return 2;
    }
    if (options->help) {
        std::cout << capture::usageText;
        return 0;
    }
    return Capture(*options);
}
