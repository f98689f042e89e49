// player/RowKeySet.h: the row keys a song has played in its current pass (see player::Ft2RowKey),
// in an open-addressing table that allocates only when it grows: once for most songs, when the
// song starts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

namespace player {

class RowKeySet {
public:
    // Room for `count` keys before the first growth. False when out of memory.
    [[nodiscard]] bool Reserve(std::size_t count) noexcept;
    // Forgets every key; keeps the room.
    void Clear() noexcept;
    // True when `key` was not in the set yet. A set that cannot grow any more (out of memory)
    // still answers for the keys it holds, and takes a new one as already present.
    bool Insert(std::uint64_t key) noexcept;
    [[nodiscard]] std::size_t Size() const noexcept { return count; }

private:
    [[nodiscard]] bool Grow() noexcept;

    std::unique_ptr<std::uint64_t[]> slots;  // capacity entries; a power of two, or 0
    std::unique_ptr<bool[]> used;
    std::size_t capacity = 0;
    std::size_t count = 0;
};

}  // namespace player
