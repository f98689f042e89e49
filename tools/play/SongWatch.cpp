#include "tools/play/SongWatch.h"

#include <unordered_set>

#include "player/Replay.h"

namespace play {
namespace {

// Rows are kept for longer than the ring of about two seconds lasts, at any speed and tempo that
// makes rows at least 1 ms long.
constexpr std::size_t markCount = 4096;

struct WatchState {
    // Written only by the thread that fills blocks (the window thread before it starts).
    std::bitset<player::orderTableSize> played;
    int loopsLeft = 1;
    // FastTracker 2's rules: the row keys played in this pass (see player::Ft2RowKey).
    std::unordered_set<std::uint64_t> rowKeys;
    std::int64_t tickStartFrame = 0;  // output frame at which the current tick begins
    // Written by the filling thread, read by the window thread for the end and the status line.
    std::atomic<std::int64_t> endFrame{-1};
    std::array<std::atomic<std::uint64_t>, markCount> marks{};  // packed RowMark, see Pack
    std::atomic<std::uint64_t> markTotal{0};                     // marks written so far
};

WatchState watch;

// Frame in the top 40 bits (about 290 days at 44100), then order, pattern and row, a byte each.
[[nodiscard]] std::uint64_t Pack(std::int64_t frame, int order, int pattern, int row) noexcept {
    return (static_cast<std::uint64_t>(frame) << 24) | (static_cast<std::uint64_t>(order & 0xFF) << 16) |
           (static_cast<std::uint64_t>(pattern & 0xFF) << 8) | static_cast<std::uint64_t>(row & 0xFF);
}

[[nodiscard]] RowMark Unpack(std::uint64_t packed) noexcept {
    RowMark mark;
    mark.frame = static_cast<std::int64_t>(packed >> 24);
    mark.order = static_cast<int>((packed >> 16) & 0xFF);
    mark.pattern = static_cast<int>((packed >> 8) & 0xFF);
    mark.row = static_cast<int>(packed & 0xFF);
    return mark;
}

}  // namespace

void StartWatch(int loops) {
    watch.played.reset();
    watch.played.set(0);
    watch.loopsLeft = loops;
    watch.tickStartFrame = 0;
    watch.endFrame.store(-1);
    watch.markTotal.store(0);
    watch.rowKeys.clear();
    watch.rowKeys.reserve(4096);
}

namespace {

// Under FastTracker 2's rules a pass ends where a row is about to play a second time in the same
// state, whichever way the song got there: by a jump, a break, a pattern loop that never ends or
// the end of the order list.
void WatchFt2Row(const player::Module& module) noexcept {
    if (!player::Ft2ReadsRow(module, player::replay.ft2Song) || watch.endFrame.load(std::memory_order_relaxed) >= 0) {
        return;
    }
    const std::uint64_t key =
        player::Ft2RowKey(module, player::replay.ft2Channels.data(), player::ActiveChannelCount(module));
    if (watch.rowKeys.insert(key).second) {
        return;
    }
    if (--watch.loopsLeft == 0) {
        watch.endFrame.store(watch.tickStartFrame, std::memory_order_release);
        return;
    }
    watch.rowKeys.clear();
    watch.rowKeys.insert(key);
}

}  // namespace

void WatchingTick(player::Module& module) noexcept {
    const bool rowTick = module.tick == 0;
    if (module.rules == player::RuleSet::Ft2) {
        WatchFt2Row(module);
    } else if (rowTick && module.nextOrder >= 0 && watch.endFrame.load(std::memory_order_relaxed) < 0) {
        const std::size_t position = static_cast<std::size_t>(module.nextOrder < 255 ? module.nextOrder : 255);
        if (watch.played.test(position) && --watch.loopsLeft == 0) {
            watch.endFrame.store(watch.tickStartFrame, std::memory_order_release);
        } else {
            if (watch.played.test(position)) {
                watch.played.reset();
            }
            watch.played.set(position);
        }
    }
    player::ReplayTick(module);
    if (rowTick) {
        const std::size_t order = static_cast<std::size_t>(module.orderPosition) % player::orderTableSize;
        const std::uint64_t total = watch.markTotal.load(std::memory_order_relaxed);
        watch.marks[total % markCount].store(
            Pack(watch.tickStartFrame, module.orderPosition, module.orders[order], module.row),
            std::memory_order_relaxed);
        watch.markTotal.store(total + 1, std::memory_order_release);
    }
    // The block filler runs a tick of at least one frame.
    watch.tickStartFrame += module.samplesPerTick > 0 ? module.samplesPerTick : 1;
}

std::int64_t SongEndFrame() noexcept { return watch.endFrame.load(std::memory_order_acquire); }

RowMark RowAt(std::int64_t frame) noexcept {
    const std::uint64_t total = watch.markTotal.load(std::memory_order_acquire);
    const std::uint64_t oldest = total > markCount / 2 ? total - markCount / 2 : 0;
    for (std::uint64_t i = total; i > oldest; --i) {
        const RowMark mark = Unpack(watch.marks[(i - 1) % markCount].load(std::memory_order_relaxed));
        if (mark.frame <= frame) {
            return mark;
        }
    }
    return RowMark{};
}

}  // namespace play
