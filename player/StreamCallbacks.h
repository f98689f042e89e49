// player/StreamCallbacks.h: the five stream operations through which the loader reads a module,
// installed once by the host, and the player's thin wrappers around them. Window thread only.
#pragma once
#include <cstdint>

namespace player {

using StreamHandle = void*;  // opaque to the player; null from open means failure

// Seek modes; only the low 8 bits of a mode are significant.
constexpr std::uint8_t seekAbsolute = 0;  // position = offset
constexpr std::uint8_t seekRelative = 1;  // position += offset
constexpr std::uint8_t seekEnd = 2;       // position = size; offset unused

struct StreamCallbacks {
    StreamHandle (*open)(const char* name) = nullptr;
    void (*close)(StreamHandle handle) = nullptr;
    // Copies up to `count` bytes; returns how many were copied (0 at the end).
    std::int32_t (*read)(void* destination, std::int32_t count, StreamHandle handle) = nullptr;
    void (*seek)(StreamHandle handle, std::int32_t offset, std::uint8_t mode) = nullptr;
    std::int32_t (*tell)(StreamHandle handle) = nullptr;
};

// All five non-null: they become the installed set. Any one null: all five slots are cleared.
void SetStreamCallbacks(const StreamCallbacks& callbacks);
// The installed set; all null until SetStreamCallbacks installs a complete one.
[[nodiscard]] const StreamCallbacks& InstalledStreamCallbacks();
[[nodiscard]] bool StreamCallbacksInstalled();

// The player's wrapper around one open handle.
struct ModuleStream {
    StreamHandle handle = nullptr;
};

// Null when no callbacks are installed or open returns a null handle.
[[nodiscard]] ModuleStream* StreamOpen(const char* name);
// Null is ignored; otherwise closes the handle and frees the wrapper.
void StreamClose(ModuleStream* stream);
// Null stream: 0. A count <= 0 reads nothing.
[[nodiscard]] std::int32_t StreamRead(void* destination, std::int32_t count, ModuleStream* stream);
void StreamSeek(ModuleStream* stream, std::int32_t offset, std::uint8_t mode);
// Null stream: 0.
[[nodiscard]] std::int32_t StreamTell(ModuleStream* stream);

}  // namespace player
