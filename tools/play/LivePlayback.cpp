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
#include <vector>

#include "platform/sdl2/SdlClock.h"
#include "platform/sdl2/SdlWaveDevice.h"
#include "tools/play/Interruption.h"
#include "tools/play/Gain.h"
#include "tools/play/KeyParser.h"
#include "tools/play/LiveSession.h"

namespace play {
namespace {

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

    // What the keys pressed since the last call ask for, in the order pressed; `milliseconds` is
    // the time now.
    [[nodiscard]] std::vector<KeyAction> Read(std::uint32_t milliseconds) {
        std::vector<KeyAction> actions;
        if (!active) {
            return actions;
        }
        if (continued != 0) {
            continued = 0;
            (void)SetUp();
        }
        std::uint8_t bytes[64];
        for (;;) {
            const ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
            if (got <= 0) {
                break;
            }
            for (ssize_t i = 0; i < got; ++i) {
                if (const KeyAction action = parser.Feed(bytes[i], milliseconds); action != KeyAction::None) {
                    actions.push_back(action);
                }
            }
        }
        if (const KeyAction action = parser.Idle(milliseconds); action != KeyAction::None) {
            actions.push_back(action);
        }
        return actions;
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

constexpr std::uint32_t statusMilliseconds = 50;
constexpr std::uint32_t pollMilliseconds = 10;

// Frames after which playback of one module ends; -1 when only the song's end ends it.
[[nodiscard]] std::int64_t FrameLimit(const PlayOptions& options) {
    return options.seconds ? std::llround(*options.seconds * static_cast<double>(options.rate)) : -1;
}

}  // namespace

struct LivePlayback::Parts {
    platform::sdl2::SdlWaveDevice device;
    platform::sdl2::SdlClock clock;
    std::unique_ptr<RawKeys> keys;
    std::unique_ptr<LiveSession> session;
    bool sameLine = isatty(STDERR_FILENO) != 0;
};

LivePlayback::LivePlayback() : parts(std::make_unique<Parts>()) {}

LivePlayback::~LivePlayback() {
    // The session lets go of the ring before the device closes; the terminal's mode comes back.
    parts->session.reset();
    parts->device.Close();
    parts->keys.reset();
}

bool LivePlayback::Open(std::int32_t rate) {
    if (!parts->device.Open(platform::WaveFormat{2, rate, 16})) {
        const std::string reason = parts->device.Failure().empty() ? "" : " (" + parts->device.Failure() + ")";
        std::fprintf(stderr,
                     "quillon-play: cannot open the sound device for 16-bit stereo at %d Hz%s; "
                     "use -o OUT.wav to render to a file\n",
                     static_cast<int>(rate), reason.c_str());
        return false;
    }
    parts->session = std::make_unique<LiveSession>(parts->device, rate);
    parts->keys = std::make_unique<RawKeys>();
    return true;
}

LiveEnd LivePlayback::Play(const PlayOptions& options, quillon_player* player) {
    LiveSession& session = *parts->session;
    if (!session.Begin(player, options.startOrder, FrameLimit(options), GainFactor(options.gainDecibels))) {
        std::fprintf(stderr, "quillon-play: the sound device would not start playing\n");
        return LiveEnd::Failed;
    }
    StatusFields status;
    status.title = quillon_player_title(player);
    status.orders = quillon_player_orders(player);
    status.length = quillon_player_length(player);
    status.rate = options.rate;
    const auto showStatus = [&](bool last) {
        const HeardPosition heard = session.Heard();
        status.order = heard.order;
        status.pattern = quillon_player_order_pattern(player, heard.order);
        status.row = heard.row;
        status.songFrame = heard.songFrame;
        status.paused = session.Paused();
        const std::string line = StatusLine(status);
        if (parts->sameLine) {
            std::fprintf(stderr, "\r%s          %s", line.c_str(), last ? "\n" : "");
        } else if (last) {
            std::fprintf(stderr, "%s\n", line.c_str());
        }
        std::fflush(stderr);
    };
    LiveEnd end = LiveEnd::Played;
    std::uint32_t sinceStatus = statusMilliseconds;
    bool playing = true;
    while (playing) {
        for (const KeyAction key : parts->keys->Read(parts->clock.Milliseconds())) {
            if (!playing) {
                break;
            }
            switch (key) {
            case KeyAction::Interrupt:
                RecordInterruption(SIGINT);
                break;
            case KeyAction::Stop:
                end = LiveEnd::Stopped;
                playing = false;
                break;
            case KeyAction::Next:
                end = LiveEnd::Next;
                playing = false;
                break;
            case KeyAction::Pause:
                playing = session.SetPaused(!session.Paused());
                break;
            case KeyAction::SeekBack:
                // At the first order position, back to its start.
                playing = session.Seek(-1) || session.Seek(0);
                break;
            case KeyAction::SeekForward:
                (void)session.Seek(1);
                break;
            case KeyAction::None:
                break;
            }
            sinceStatus = statusMilliseconds;  // a key's effect shows at once
        }
        if (!playing && end == LiveEnd::Played) {
            std::fprintf(stderr, "\nquillon-play: the sound device would not start playing\n");
            return LiveEnd::Failed;
        }
        if (Interrupted()) {
            end = LiveEnd::Interrupted;
            break;
        }
        session.Pump();
        if (playing && session.Ended()) {
            break;
        }
        if (sinceStatus >= statusMilliseconds) {
            if (playing) {
                showStatus(false);
            }
            sinceStatus = 0;
        }
        if (playing) {
            parts->clock.Sleep(pollMilliseconds);
            sinceStatus += pollMilliseconds;
        }
    }
    showStatus(true);
    session.End();
    return end;
}

}  // namespace play
