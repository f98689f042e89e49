/*
 * Follows the song on the rendering thread and publishes what it learns to other threads. Start
 * copies the order table and resets the watch, BeforeTick decides whether the coming tick begins a
 * new pass, and AfterTick records the row that began on a row tick. Marks go into a ring of
 * atomics, and the count is published after each mark is stored, so RowAt on any thread reads only
 * marks already written.
 */
#include "player/SongWatch.h"

#include <algorithm>

#include "player/Ft2Rules.h"

namespace player {
namespace {

// Keys reserved when a watch starts: enough for every row of most songs' passes.
constexpr std::size_t reservedRowKeys = 4096;

// Frame in the top 40 bits (about 290 days at 44100), then order position (8 bits) and row (16).
[[nodiscard]] std::uint64_t Pack(std::int64_t frame, int order, int row) noexcept {
    // Example: frame 1000, order 3, row 5 packs as 1000 << 24 | 3 << 16 | 5, and RowAt undoes it
    // with the same shifts and masks.
    return (static_cast<std::uint64_t>(frame) << 24) | (static_cast<std::uint64_t>(order & 0xFF) << 16) |
           static_cast<std::uint64_t>(row & 0xFFFF);
}

}  // namespace

bool SongWatch::Start(const Module& module, int passesWanted) noexcept {
    orders = module.orders;
    loops = passesWanted;
    markTotal.store(0);
    Restart();
    // The first row tick plays order position 0 without moving to it.
    played.set(0);
    return rowKeys.Reserve(reservedRowKeys);
}

void SongWatch::Restart() noexcept {
    played.reset();
    rowKeys.Clear();
    passes = 0;
    endFrame.store(-1, std::memory_order_release);
}

void SongWatch::SetLoops(int passesWanted, std::int64_t frame) noexcept {
    loops = passesWanted;
    // With loops 2 and passes 3 done, an end already known is kept; otherwise the end becomes
    // `frame`. With loops 0, or passes still to go, the end is cleared.
    if (loops == 0 || passes < loops) {
        endFrame.store(-1, std::memory_order_release);
    } else if (endFrame.load(std::memory_order_relaxed) < 0) {
        endFrame.store(frame, std::memory_order_release);
    }
}

void SongWatch::PassEnded(std::int64_t frame) noexcept {
    ++passes;
    if (loops > 0 && passes >= loops && endFrame.load(std::memory_order_relaxed) < 0) {
        endFrame.store(frame, std::memory_order_release);
    }
}

void SongWatch::BeforeTick(const Module& module, const ReplayState& replay, std::int64_t frame) noexcept {
    rowTick = module.tick == 0;
    if (module.rules == RuleSet::Ft2) {
        if (!Ft2ReadsRow(module, replay.ft2Song)) {
            return;
        }
        const std::uint64_t key = Ft2RowKey(module, replay.ft2Channels.data(), ActiveChannelCount(module));
        // A key already in the set means the row has come round: the pass ends, and this key
        // starts the next pass's set.
        if (!rowKeys.Insert(key)) {
            PassEnded(frame);
            rowKeys.Clear();
            (void)rowKeys.Insert(key);
        }
    } else if (rowTick && module.nextOrder >= 0) {
        const std::size_t position = static_cast<std::size_t>(std::min(module.nextOrder, orderTableSize - 1));
        // Orders 0, 1, 2 and then a jump back to 1: bit 1 is already set, so the pass ends there
        // and a fresh set starts with position 1.
        if (played.test(position)) {
            PassEnded(frame);
            played.reset();
        }
        played.set(position);
    }
}

void SongWatch::AfterTick(const Module& module, std::int64_t frame) noexcept {
    if (!rowTick) {
        return;
    }
    const std::uint64_t total = markTotal.load(std::memory_order_relaxed);
    // The mark is stored before the count is published with release, so a reader that acquires the
    // count finds the mark.
    marks[total % markCount].store(Pack(frame, module.orderPosition, module.row), std::memory_order_relaxed);
    markTotal.store(total + 1, std::memory_order_release);
}

std::int64_t SongWatch::EndFrame() const noexcept { return endFrame.load(std::memory_order_acquire); }

RowMark SongWatch::RowAt(std::int64_t frame) const noexcept {
    const std::uint64_t total = markTotal.load(std::memory_order_acquire);
    // Only the newest half of the ring is searched, newest first, so the writer must add about
    // half a ring more before a slot read here is rewritten.
    const std::uint64_t oldest = total > markCount / 2 ? total - markCount / 2 : 0;
    for (std::uint64_t i = total; i > oldest; --i) {
        const std::uint64_t packed = marks[(i - 1) % markCount].load(std::memory_order_relaxed);
        RowMark mark;
        mark.frame = static_cast<std::int64_t>(packed >> 24);
        if (mark.frame <= frame) {
            mark.order = static_cast<int>((packed >> 16) & 0xFF);
            mark.pattern = orders[static_cast<std::size_t>(mark.order)];
            mark.row = static_cast<int>(packed & 0xFFFF);
            return mark;
        }
    }
    return RowMark{};
}

}  // namespace player
