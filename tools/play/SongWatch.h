// tools/play/SongWatch.h: follows the replay tick by tick, on whichever thread fills the blocks:
// where the song has played the requested number of times, and which row plays at which frame.
#pragma once
#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>

#include "player/Module.h"

namespace play {

// The row that starts at `frame` of the output.
struct RowMark {
    std::int64_t frame = -1;  // -1: no row has started yet
    int order = 0;
    int pattern = 0;
    int row = 0;
};

// Starts watching a new playback: the song has played `loops` times when a row tick moves to an
// order position already played in this pass, for the loops-th time. Call before playback starts.
void StartWatch(int loops);

// The tick handler to install in the module: notes what the tick does, then runs the replay's tick.
void WatchingTick(player::Module& module) noexcept;

// First frame of the repetition that ends the requested loops; -1 while unknown. Any thread.
[[nodiscard]] std::int64_t SongEndFrame() noexcept;

// The last row that started at or before `frame`, among the rows of the last few seconds mixed.
// Any thread.
[[nodiscard]] RowMark RowAt(std::int64_t frame) noexcept;

}  // namespace play
