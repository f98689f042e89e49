// platform/win32/ByteCounter.h: a 32-bit byte position that wraps, extended to a 64-bit count.
#pragma once
#include <cstdint>

namespace platform::win32 {

// The wave device reports its play position as a 32-bit byte count, which wraps after 4 GiB
// (about 6 h 46 min at 44100 frames of 4 bytes). Fed every reading, at least once per wrap,
// it counts on across the wrap. Not thread-safe: one reader at a time.
class ByteCounter {
public:
    // Takes the device's latest 32-bit reading and returns the 64-bit count it stands for.
    std::uint64_t Update(std::uint32_t reading) noexcept;
    std::uint64_t Total() const noexcept { return total; }
    void Reset() noexcept { total = 0; }

private:
    std::uint64_t total = 0;  // last returned count; its low 32 bits are the last reading
};

}  // namespace platform::win32
