// player/ResourceStream.h: stream callbacks over bytes that stay in memory: the program's
// "TRACK" resource of type "XM", or a caller's buffer (tools and tests). Window thread only.
#pragma once
#include <cstdint>
#include <span>

#include "platform/Resources.h"
#include "player/StreamCallbacks.h"

namespace player {

// A read position over bytes that outlive the cursor.
struct ResourceCursor {
    std::int32_t size = 0;      // bytes in the resource
    std::int32_t position = 0;  // next byte to read, 0..size
    const std::uint8_t* data = nullptr;
};

// The resource-backed callbacks. ResourceOpen ignores the name and serves "TRACK" of type "XM";
// a missing resource, or no resources set, gives a null handle.
[[nodiscard]] StreamHandle ResourceOpen(const char* name);
void ResourceClose(StreamHandle handle);
// count <= 0 reads nothing; copies min(count, size - position) bytes.
[[nodiscard]] std::int32_t ResourceRead(void* destination, std::int32_t count, StreamHandle handle);
// Unknown modes leave the position; the result is clamped to 0..size.
void ResourceSeek(StreamHandle handle, std::int32_t offset, std::uint8_t mode);
[[nodiscard]] std::int32_t ResourceTell(StreamHandle handle);

// Installs the resource-backed callbacks reading from `resources`, which must outlive every load.
void InstallResourceStream(const platform::Resources& resources);

// Installs callbacks whose open serves `bytes` whatever the name; the bytes must outlive every
// load. Buffers of 2^31 bytes or more cannot be served: open then gives a null handle.
void InstallMemoryStream(std::span<const std::uint8_t> bytes);

}  // namespace player
