// tools/play/LivePlayback.h: quillon-play without -o: the module through the sound device with the
// show's wave output and streaming thread, a status line on stderr, and q or Esc to stop.
#pragma once
#include <memory>

#include "player/Song.h"
#include "tools/play/PlayOptions.h"

namespace play {

// Plays `song` (set up for the loops asked for) until --seconds or --loops are reached, the user
// stops it, or Interrupted() (the caller then ends by the signal). The exit status: 0, or 1
// without a sound device. Stops the thread, closes the device and gives the terminal its mode
// back on every path.
[[nodiscard]] int PlayLive(const PlayOptions& options, std::unique_ptr<player::Song> song);

}  // namespace play
