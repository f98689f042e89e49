// tools/play/LivePlayback.h: quillon-play without -o: modules in turn through the sound device (the
// SDL backend's wave device, without a window), a status line on stderr, and the keys of the
// terminal: space pauses, Left and Right seek, n goes to the next file, q or Esc stops.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "quillon/player.h"
#include "tools/play/ModuleInfo.h"
#include "tools/play/PlayOptions.h"

namespace play {

// How the playing of one module ended.
enum class LiveEnd {
    Played,       // to its end, --seconds or --loops
    Next,         // n: the next file
    Stopped,      // q or Esc: no more files
    Interrupted,  // Ctrl-C or a signal (Interrupted() holds)
    Failed,       // the device refused the ring (reported)
};

class LivePlayback {
public:
    LivePlayback();
    ~LivePlayback();  // the device closed and the terminal's mode given back
    LivePlayback(const LivePlayback&) = delete;
    LivePlayback& operator=(const LivePlayback&) = delete;

    // Opens the sound device for 16-bit stereo at `rate` and starts reading keys; false after one
    // line on stderr when there is no device.
    [[nodiscard]] bool Open(std::int32_t rate);
    // Plays `player` (loops already set) by `options` until it ends or a key or signal ends it.
    [[nodiscard]] LiveEnd Play(const PlayOptions& options, quillon_player* player);

private:
    struct Parts;
    std::unique_ptr<Parts> parts;
};

}  // namespace play
