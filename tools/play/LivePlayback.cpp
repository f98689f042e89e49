#include "tools/play/LivePlayback.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "audio/WaveOutput.h"
#include "platform/sdl2/SdlClock.h"
#include "platform/sdl2/SdlWaveDevice.h"
#include "platform/sdl2/StdThreads.h"
#include "tools/play/Interruption.h"
#include "tools/play/KeyParser.h"

namespace play {
namespace {

constexpr std::uint32_t statusMilliseconds = 50;

// Written by the SIGCONT handler; read by the playing loop, which then sets the terminal up again.
volatile std::sig_atomic_t continued = 0;

void Continue(int) { continued = 1; }

// Keys from the terminal one at a time, without echo, for as long as it lives; nothing when stdin
// is not a terminal. Ctrl-C still raises SIGINT. The terminal's own mode comes back at the end,
// and is set up again after the process is stopped (Ctrl-Z) and continued, when the shell may
// have restored its mode in between.
class RawKeys {
public:
    RawKeys() {
        if (isatty(STDIN_FILENO) == 0 || tcgetattr(STDIN_FILENO, &saved) != 0) {
            return;
        }
        continued = 0;
        struct sigaction action {};
        action.sa_handler = &Continue;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        watchingContinue = sigaction(SIGCONT, &action, &savedContinue) == 0;
        active = SetUp();
    }
    ~RawKeys() {
        if (active) {
            tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        }
        if (watchingContinue) {
            sigaction(SIGCONT, &savedContinue, nullptr);
        }
    }
    RawKeys(const RawKeys&) = delete;
    RawKeys& operator=(const RawKeys&) = delete;

    // What the keys pressed since the last call ask for; `milliseconds` is the time now.
    [[nodiscard]] KeyAction Read(std::uint32_t milliseconds) {
        if (!active) {
            return KeyAction::None;
        }
        if (continued != 0) {
            continued = 0;
            (void)SetUp();
        }
        std::uint8_t bytes[64];
        KeyAction action = KeyAction::None;
        for (;;) {
            const ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
            if (got <= 0) {
                break;
            }
            for (ssize_t i = 0; i < got && action == KeyAction::None; ++i) {
                action = parser.Feed(bytes[i], milliseconds);
            }
        }
        return action != KeyAction::None ? action : parser.Idle(milliseconds);
    }

private:
    [[nodiscard]] bool SetUp() const {
        termios raw = saved;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        return tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    }

    termios saved{};
    struct sigaction savedContinue {};
    KeyParser parser;
    bool active = false;
    bool watchingContinue = false;
};

void PrintStatus(const player::Song& song, std::int64_t frame, std::int32_t rate, bool sameLine) {
    const player::RowMark mark = song.RowAt(frame);
    const double seconds = static_cast<double>(frame) / rate;
    const int minutes = static_cast<int>(seconds / 60.0);
    std::fprintf(stderr, "%squillon-play: order %3d, pattern %3d, row %3d, %d:%04.1f   %s", sameLine ? "\r" : "",
                 mark.order, mark.pattern, mark.row, minutes, seconds - 60.0 * minutes, sameLine ? "" : "\n");
    std::fflush(stderr);
}

// Frames after which live playback ends; -1 for no end yet known.
[[nodiscard]] std::int64_t EndFrame(const PlayOptions& options, const player::Song& song) {
    if (options.seconds) {
        return std::llround(*options.seconds * static_cast<double>(options.rate));
    }
    return song.EndFrame();
}

}  // namespace

int PlayLive(const PlayOptions& options, std::unique_ptr<player::Song> song) {
    platform::sdl2::SdlWaveDevice device;
    platform::sdl2::StdThreads threads;
    platform::sdl2::SdlClock clock;
    audio::WaveOutput output;
    if (!output.Open(options.rate, audio::WaveServices{device, threads, clock})) {
        const std::string reason = device.Failure().empty() ? "" : " (" + device.Failure() + ")";
        std::fprintf(stderr,
                     "quillon-play: cannot open the sound device for 16-bit stereo at %d Hz%s; "
                     "use -o OUT.wav to render to a file\n",
                     static_cast<int>(options.rate), reason.c_str());
        return 1;
    }
    if (!output.Start(std::move(song))) {
        output.Close();
        std::fprintf(stderr, "quillon-play: the sound device would not start playing\n");
        return 1;
    }
    // The streaming thread renders the song; this thread asks it only for its end and its rows.
    const player::Song& playing = *output.PlayingSong();
    const bool sameLine = isatty(STDERR_FILENO) != 0;
    {
        RawKeys keys;
        std::uint32_t sinceStatus = 0;
        for (;;) {
            const std::int64_t played = static_cast<std::int64_t>(device.PlayedBytes() / 4);
            const std::int64_t end = EndFrame(options, playing);
            const KeyAction key = keys.Read(clock.Milliseconds());
            if (key == KeyAction::Interrupt) {
                RecordInterruption(SIGINT);
            }
            if (Interrupted() || key == KeyAction::Stop || (end >= 0 && played >= end)) {
                PrintStatus(playing, end >= 0 ? std::min(played, end) : played, options.rate, sameLine);
                break;
            }
            if (sameLine && sinceStatus >= statusMilliseconds) {
                PrintStatus(playing, played, options.rate, true);
                sinceStatus = 0;
            }
            clock.Sleep(10);
            sinceStatus += 10;
        }
    }
    if (sameLine) {
        std::fputc('\n', stderr);
    }
    // Stops the streaming thread before the song goes, then closes the device.
    output.Close();
    return 0;
}

}  // namespace play
