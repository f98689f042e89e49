#include "tools/play/LivePlayback.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>

#include "audio/WaveOutput.h"
#include "platform/sdl2/SdlClock.h"
#include "platform/sdl2/SdlWaveDevice.h"
#include "platform/sdl2/StdThreads.h"
#include "tools/play/SongWatch.h"

namespace play {
namespace {

constexpr std::uint32_t statusMilliseconds = 50;
constexpr char escapeKey = 27;

volatile std::sig_atomic_t interrupted = 0;

void Interrupt(int) { interrupted = 1; }

// Keys from the terminal one at a time, without echo, for as long as it lives; nothing when
// stdin is not a terminal. Ctrl-C still raises SIGINT.
class RawKeys {
public:
    RawKeys() {
        if (isatty(STDIN_FILENO) == 0 || tcgetattr(STDIN_FILENO, &saved) != 0) {
            return;
        }
        termios raw = saved;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        active = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    }
    ~RawKeys() {
        if (active) {
            tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        }
    }
    RawKeys(const RawKeys&) = delete;
    RawKeys& operator=(const RawKeys&) = delete;

    // True when q, Q or Esc has been pressed since the last call.
    [[nodiscard]] bool StopPressed() const {
        if (!active) {
            return false;
        }
        char key = 0;
        bool stop = false;
        while (read(STDIN_FILENO, &key, 1) == 1) {
            stop = stop || key == 'q' || key == 'Q' || key == escapeKey;
        }
        return stop;
    }

private:
    termios saved{};
    bool active = false;
};

// SIGINT and SIGTERM set the flag instead of ending the process, for as long as this lives.
class InterruptFlag {
public:
    InterruptFlag() {
        interrupted = 0;
        struct sigaction action {};
        action.sa_handler = &Interrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &savedInt);
        sigaction(SIGTERM, &action, &savedTerm);
    }
    ~InterruptFlag() {
        sigaction(SIGINT, &savedInt, nullptr);
        sigaction(SIGTERM, &savedTerm, nullptr);
    }
    InterruptFlag(const InterruptFlag&) = delete;
    InterruptFlag& operator=(const InterruptFlag&) = delete;

private:
    struct sigaction savedInt {};
    struct sigaction savedTerm {};
};

void PrintStatus(std::int64_t frame, std::int32_t rate, bool sameLine) {
    const RowMark mark = RowAt(frame);
    const double seconds = static_cast<double>(frame) / rate;
    const int minutes = static_cast<int>(seconds / 60.0);
    std::fprintf(stderr, "%squillon-play: order %3d, pattern %3d, row %3d, %d:%04.1f   %s", sameLine ? "\r" : "",
                 mark.order, mark.pattern, mark.row, minutes, seconds - 60.0 * minutes, sameLine ? "" : "\n");
    std::fflush(stderr);
}

// Frames after which live playback ends; -1 for no end yet known.
[[nodiscard]] std::int64_t EndFrame(const PlayOptions& options) {
    if (options.seconds) {
        return std::llround(*options.seconds * static_cast<double>(options.rate));
    }
    return SongEndFrame();
}

}  // namespace

int PlayLive(const PlayOptions& options, player::ModulePtr& module) {
    platform::sdl2::SdlWaveDevice device;
    platform::sdl2::StdThreads threads;
    platform::sdl2::SdlClock clock;
    if (!audio::OpenDevice(options.rate, audio::WaveServices{device, threads, clock})) {
        const std::string reason = device.Failure().empty() ? "" : " (" + device.Failure() + ")";
        std::fprintf(stderr,
                     "quillon-play: cannot open the sound device for 16-bit stereo at %d Hz%s; "
                     "use -o OUT.wav to render to a file\n",
                     static_cast<int>(options.rate), reason.c_str());
        return 1;
    }
    if (!audio::StartPlayback(module.get())) {
        audio::CloseDevice();
        std::fprintf(stderr, "quillon-play: the sound device would not start playing\n");
        return 1;
    }
    const bool sameLine = isatty(STDERR_FILENO) != 0;
    {
        const InterruptFlag interruptFlag;
        const RawKeys keys;
        std::uint32_t sinceStatus = 0;
        for (;;) {
            const std::int64_t played = static_cast<std::int64_t>(device.PlayedBytes() / 4);
            const std::int64_t end = EndFrame(options);
            if (interrupted != 0 || keys.StopPressed() || (end >= 0 && played >= end)) {
                PrintStatus(end >= 0 ? std::min(played, end) : played, options.rate, sameLine);
                break;
            }
            if (sameLine && sinceStatus >= statusMilliseconds) {
                PrintStatus(played, options.rate, true);
                sinceStatus = 0;
            }
            clock.Sleep(10);
            sinceStatus += 10;
        }
    }
    if (sameLine) {
        std::fputc('\n', stderr);
    }
    // Stops the streaming thread before the module goes, then closes the device.
    (void)player::FreeModule(module);
    audio::CloseDevice();
    return 0;
}

}  // namespace play
