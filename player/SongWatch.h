// player/SongWatch.h: follows a song tick by tick on the thread that renders it: where it has
// played the requested number of times, and which row starts at which frame of the output.
#pragma once
#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>

#include "player/Module.h"
#include "player/Replay.h"
#include "player/RowKeySet.h"

namespace player {

// The row that starts at `frame` of the output.
struct RowMark {
    std::int64_t frame = -1;  // -1: no row has started yet
    int order = 0;
    int pattern = 0;
    int row = 0;
};

// One pass of the song ends where it comes round: by the design's rules when a row tick moves to
// an order position already played in this pass; by FastTracker 2's rules where a row is about
// to play a second time in the same state (the same player::Ft2RowKey), whichever way the song
// got there: by a jump, a break, a pattern loop that never ends or the end of the order list.
class SongWatch {
public:
    // Starts a watch at the start of `module`, whose end comes after `loops` passes (0: never).
    // Not while the song renders; false when out of memory.
    [[nodiscard]] bool Start(const Module& module, int loops) noexcept;
    // Counts the passes again from the next row tick, which moves to the position a seek asked
    // for (module.nextOrder).
    void Restart() noexcept;
    // The end after `loops` passes from the start or the last restart (0: never); when they are
    // already played, the end is `frame`. On the thread that renders.
    void SetLoops(int loops, std::int64_t frame) noexcept;

    // Before each tick, which begins at output frame `frame`, and after it. On the thread that renders.
    void BeforeTick(const Module& module, const ReplayState& replay, std::int64_t frame) noexcept;
    void AfterTick(const Module& module, std::int64_t frame) noexcept;

    // First frame of the pass after the last one asked for; -1 while unknown. Any thread.
    [[nodiscard]] std::int64_t EndFrame() const noexcept;
    // The last row that started at or before `frame`, among the rows of the last few seconds
    // rendered. Any thread.
    [[nodiscard]] RowMark RowAt(std::int64_t frame) const noexcept;

private:
    // Rows are kept for longer than two seconds of output last, at any speed and tempo that makes
    // rows at least 1 ms long.
    static constexpr std::size_t markCount = 4096;

    void PassEnded(std::int64_t frame) noexcept;

    // Written only by the thread that renders.
    std::bitset<orderTableSize> played;
    RowKeySet rowKeys;  // FastTracker 2's rules: the row keys of this pass
    int loops = 1;
    int passes = 0;        // passes completed since the start or the last restart
    bool rowTick = false;  // the tick under way began at tick 0 of a row
    std::array<std::uint8_t, orderTableSize> orders{};  // the module's order table, for RowAt
    // Written by the thread that renders, read by any thread for the end and the status line.
    std::atomic<std::int64_t> endFrame{-1};
    std::array<std::atomic<std::uint64_t>, markCount> marks{};  // packed RowMark, see Pack
    std::atomic<std::uint64_t> markTotal{0};                     // marks written so far
};

}  // namespace player
