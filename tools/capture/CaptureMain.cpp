// quillon-capture: runs the real show on the memory backend with a virtual clock and writes its frames,
// its sound, or both as a video.
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "app/DemoShow.h"
#include "app/Shell.h"
#include "audio/WaveOutput.h"
#include "platform/memory/MemoryPlatform.h"
#include "quillon_resources.h"
#include "tools/capture/CaptureOptions.h"
#include "tools/capture/FrameWriter.h"
#include "tools/capture/SoundTrack.h"
#include "tools/capture/TraceFile.h"
#include "tools/capture/VideoEncoder.h"
#include "tools/play/Interruption.h"
#include "tools/play/OutputFile.h"

namespace {

constexpr const char* programName = "quillon-capture";
void WriteTraceLine(capture::TraceFile& trace, long frame, const app::DemoShow& show) {
    const show::FrameSequencer& sequencer = show.Sequencer();
    char line[256];
    std::snprintf(line, sizeof line, "%ld %d %.9g %.9g %d %.9g %d\n", frame,
                  static_cast<int>(sequencer.State()), static_cast<double>(sequencer.SlidePos()),
                  static_cast<double>(sequencer.SlideSpeed()), static_cast<int>(show.Settings().cubeDepth),
                  static_cast<double>(show.Scroller().ScrollX()), static_cast<int>(show.Scroller().IsDone()));
    trace.Write(line);
}

class Progress {
public:
    explicit Progress(long frames) : total(frames), interactive(isatty(STDERR_FILENO) != 0) {}

    void Update(long frame) {
        if (interactive ? frame % 10 == 0 || frame == total : frame == total) {
            std::fprintf(stderr, "%s%s: frame %ld of %ld%s", interactive ? "\r" : "", programName, frame, total,
                         interactive && frame != total ? "" : "\n");
            std::fflush(stderr);
            shown = frame;
        }
    }

    // Ends the progress line of a run cut short, so the shell's prompt starts on a line of its own.
    void End() const {
        if (interactive && shown != 0 && shown != total) {
            std::fputc('\n', stderr);
        }
    }

private:
    long total;
    bool interactive;
    long shown = 0;  // the last frame shown
};

constexpr int exitFailed = 1;

[[nodiscard]] int Fail(const std::string& message) {
    // A failure that follows an interruption (ffmpeg stopped by the same Ctrl-C) is not news.
    if (!play::Interrupted()) {
        std::cerr << programName << ": " << message << '\n';
    }
    return exitFailed;
}

[[nodiscard]] bool ShouldWrite(const capture::CaptureOptions& options, long frame) {
    return frame >= options.start && (frame - options.start) % options.every == 0;
}

// Where the captured sound goes: a WAV file of its own, the sound of the video, or both.
struct SoundOutputs {
    play::OutputFile audio;
    play::OutputFile videoSound;
    bool audioOpen = false;
    bool videoSoundOpen = false;

    [[nodiscard]] bool Write(std::span<const std::int16_t> samples, std::string& error) {
        return (!audioOpen || audio.Write(samples, error)) && (!videoSoundOpen || videoSound.Write(samples, error));
    }
};

[[nodiscard]] std::string VideoSoundPath(const capture::CaptureOptions& options) {
    return options.videoFile + ".sound.wav";
}

// Runs the frames; writes pictures, sound and video frames as the options ask. 0 or a failure status.
[[nodiscard]] int RunFrames(const capture::CaptureOptions& options, platform::memory::MemoryPlatform& platform,
                            app::DemoShow& show, app::Show& running, SoundOutputs& sound,
                            capture::VideoEncoder* video, capture::TraceFile& trace) {
    const std::filesystem::path outDir(options.outDir);
    capture::SoundTrack track(platform.Wave(), show.Music());
    std::vector<std::int16_t> samples;
    const bool wantsSound = sound.audioOpen || sound.videoSoundOpen;
    Progress progress(options.frames);
    for (long frame = 1; frame <= options.frames; ++frame) {
        if (play::Interrupted()) {
            progress.End();
            return exitFailed;
        }
        platform.Clock().Advance(app::framePeriod);
        running.RunFrame();
        if (trace.IsOpen()) {
            WriteTraceLine(trace, frame, show);
        }
        std::string writeError;
        if (!options.outDir.empty() && ShouldWrite(options, frame)) {
            const std::filesystem::path path = outDir / capture::FrameFileName(frame, options.format);
            if (!capture::WriteFrame(platform.LastFrame(), options.format, path, writeError)) {
                return Fail("cannot write " + path.string() + ": " + writeError);
            }
        }
        if (wantsSound) {
            // The sound the device plays during this frame's 26 ms.
            track.PlayUntil(static_cast<std::uint64_t>(frame) * app::framePeriod, samples);
            if (!sound.Write(samples, writeError)) {
                return Fail(writeError);
            }
        }
        if (video != nullptr && !video->WriteFrame(capture::PackedRgb565(platform.LastFrame()), writeError)) {
            return Fail(writeError);
        }
        progress.Update(frame);
    }
    return 0;
}

// Opens the sound files and starts the video encoder before the show runs, so that a missing
// ffmpeg or an unwritable path is reported at once.
[[nodiscard]] int OpenOutputs(const capture::CaptureOptions& options, SoundOutputs& sound,
                              capture::VideoEncoder& video) {
    std::string error;
    if (!options.audioFile.empty()) {
        if (!sound.audio.Open(options.audioFile, capture::soundRate, error)) {
            return Fail(error);
        }
        sound.audioOpen = true;
    }
    if (!options.videoFile.empty()) {
        if (!video.Start(options.videoFile, 640, 480, error)) {
            return Fail(error);
        }
        if (!sound.videoSound.Open(VideoSoundPath(options), capture::soundRate, error)) {
            return Fail(error);
        }
        sound.videoSoundOpen = true;
    }
    return 0;
}

[[nodiscard]] int CompleteOutputs(const capture::CaptureOptions& options, SoundOutputs& sound,
                                  capture::VideoEncoder& video, capture::TraceFile& trace) {
    std::string error;
    if (trace.IsOpen() && !trace.Commit(error)) {
        return Fail(error);
    }
    if (sound.audioOpen && !sound.audio.Commit(error)) {
        return Fail(error);
    }
    if (sound.videoSoundOpen) {
        std::error_code ignored;
        const bool made = sound.videoSound.Commit(error) && video.Finish(VideoSoundPath(options), error);
        std::filesystem::remove(VideoSoundPath(options), ignored);
        if (!made) {
            return Fail("cannot make the video " + options.videoFile + ": " + error);
        }
    }
    return 0;
}

int Capture(const capture::CaptureOptions& options) {
    std::error_code error;
    if (!options.outDir.empty()) {
        const std::filesystem::path outDir(options.outDir);
        std::filesystem::create_directories(outDir, error);
        if (error || !std::filesystem::is_directory(outDir)) {
            return Fail("cannot create the output folder " + options.outDir + ": " +
                        (error ? error.message() : std::string("not a folder")));
        }
    }
    capture::TraceFile trace;
    if (!options.traceFile.empty()) {
        std::string traceError;
        if (!trace.Open(options.traceFile, traceError)) {
            return Fail(traceError);
        }
    }
    SoundOutputs sound;
    capture::VideoEncoder video;
    if (const int status = OpenOutputs(options, sound, video); status != 0) {
        return status;
    }

    auto platform = platform::memory::CreateMemoryPlatform(quillon_resources_table());
    platform::Services& services = platform->Services();
    const platform::WindowHandle window = app::OpenShowWindow(services.windows);
    if (window == 0) {
        return Fail("cannot create the window");
    }
    // No streaming thread: the sound track moves the device and refills the ring itself, so the
    // sound is the same on every run.
    app::DemoShow show(audio::Streaming::Manual);
    std::string failure;
    if (!show.SetUp(app::ShowContext{services, window, false, options.sound}, failure)) {
        show.TearDown();
        return Fail(failure);
    }
    int status = RunFrames(options, *platform, show, show, sound, options.videoFile.empty() ? nullptr : &video, trace);
    show.TearDown();
    if (status == 0 && !play::Interrupted()) {
        status = CompleteOutputs(options, sound, video, trace);
    }
    // Whatever is not complete (sound, trace, video) is removed as its owner goes out of scope.
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // A dead ffmpeg is reported as a write error, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    std::string error;
    const auto options =
        capture::ParseCaptureOptions(std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc - 1)), error);
    if (!options) {
        std::cerr << programName << ": " << error << "\nTry '" << programName << " --help'.\n";
        return 2;
    }
    if (options->help) {
        std::cout << capture::usageText;
        return 0;
    }
    if (options->version) {
        std::cout << programName << ' ' << QUILLON_VERSION << '\n';
        return 0;
    }
    // From here on Ctrl-C, SIGTERM and SIGHUP remove what is unfinished before the process ends.
    play::CatchInterruptions();
    const int status = Capture(*options);
    if (play::Interrupted()) {
        play::EndByInterruption();
    }
    return status;
}
