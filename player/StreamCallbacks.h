// player/StreamCallbacks.h: the five stream operations through which the loader reads a module,
// given by the host for each load, and the player's thin wrappers around them.
#pragma once
#include <cstdint>

namespace player {

using StreamHandle = void*;  // opaque to the player; null from open means failure

// Seek modes; only the low 8 bits of a mode are significant.
constexpr std::uint8_t seekAbsolute = 0;  // position = offset
constexpr std::uint8_t seekRelative = 1;  // position += offset
constexpr std::uint8_t seekEnd = 2;       // position = size; offset unused

struct StreamCallbacks {
    // `context` is the field below: what the host serves the module from.
    StreamHandle (*open)(const void* context, const char* name) = nullptr;
    void (*close)(StreamHandle handle) = nullptr;
    // Copies up to `count` bytes; returns how many were copied (0 at the end).
    std::int32_t (*read)(void* destination, std::int32_t count, StreamHandle handle) = nullptr;
    void (*seek)(StreamHandle handle, std::int32_t offset, std::uint8_t mode) = nullptr;
    std::int32_t (*tell)(StreamHandle handle) = nullptr;
    const void* context = nullptr;
};

// All five operations present: a set a load can use.
[[nodiscard]] bool IsComplete(const StreamCallbacks& callbacks) noexcept;

// The player's wrapper around one open handle and the callbacks it came from.
struct ModuleStream {
    StreamCallbacks callbacks;
    StreamHandle handle = nullptr;
};

// Null when the set is incomplete or open gives a null handle.
[[nodiscard]] ModuleStream* StreamOpen(const StreamCallbacks& callbacks, const char* name);
// Null is ignored; otherwise closes the handle and frees the wrapper.
void StreamClose(ModuleStream* stream);
// Null stream: 0. A count <= 0 reads nothing.
[[nodiscard]] std::int32_t StreamRead(void* destination, std::int32_t count, ModuleStream* stream);
void StreamSeek(ModuleStream* stream, std::int32_t offset, std::uint8_t mode);
// Null stream: 0.
[[nodiscard]] std::int32_t StreamTell(ModuleStream* stream);

}  // namespace player
