#include "player/RowKeySet.h"

#include <algorithm>
#include <new>
#include <utility>

namespace player {
namespace {

constexpr std::size_t smallestCapacity = 64;

// Spreads the key's bits over the low ones the table indexes by.
[[nodiscard]] std::size_t Mix(std::uint64_t key) noexcept {
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdull;
    key ^= key >> 33;
    return static_cast<std::size_t>(key);
}

}  // namespace

bool RowKeySet::Reserve(std::size_t wanted) noexcept {
    while (capacity / 2 < wanted) {
        if (!Grow()) {
            return false;
        }
    }
    return true;
}

void RowKeySet::Clear() noexcept {
    if (count != 0) {
        std::fill(used.get(), used.get() + capacity, false);
        count = 0;
    }
}

bool RowKeySet::Insert(std::uint64_t key) noexcept {
    // At most half full, so that every search ends soon on an unused slot; without room to
    // grow, the table still takes keys until one slot is left unused.
    if (count + 1 > capacity / 2 && !Grow() && count + 1 >= capacity) {
        return false;
    }
    const std::size_t mask = capacity - 1;
    for (std::size_t i = Mix(key) & mask;; i = (i + 1) & mask) {
        if (!used[i]) {
            used[i] = true;
            slots[i] = key;
            ++count;
            return true;
        }
        if (slots[i] == key) {
            return false;
        }
    }
}

bool RowKeySet::Grow() noexcept {
    const std::size_t larger = std::max(smallestCapacity, 2 * capacity);
    std::unique_ptr<std::uint64_t[]> newSlots(new (std::nothrow) std::uint64_t[larger]);
    std::unique_ptr<bool[]> newUsed(new (std::nothrow) bool[larger]());
    if (!newSlots || !newUsed) {
        return false;
    }
    const std::size_t mask = larger - 1;
    for (std::size_t k = 0; k < capacity; ++k) {
        if (!used[k]) {
            continue;
        }
        std::size_t i = Mix(slots[k]) & mask;
        while (newUsed[i]) {
            i = (i + 1) & mask;
        }
        newUsed[i] = true;
        newSlots[i] = slots[k];
    }
    slots = std::move(newSlots);
    used = std::move(newUsed);
    capacity = larger;
    return true;
}

}  // namespace player
