// player/ResourceStream.h: stream callbacks over bytes that stay in memory: the program's
// "TRACK" resource of type "XM", or a caller's buffer (tools, tests, the library's callers).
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

// The cursor operations both sets share. count <= 0 reads nothing; copies min(count, size -
// position) bytes. Unknown seek modes leave the position; the result is clamped to 0..size.
void ResourceClose(StreamHandle handle);
[[nodiscard]] std::int32_t ResourceRead(void* destination, std::int32_t count, StreamHandle handle);
void ResourceSeek(StreamHandle handle, std::int32_t offset, std::uint8_t mode);
[[nodiscard]] std::int32_t ResourceTell(StreamHandle handle);

// Callbacks whose open ignores the name and serves "TRACK" of type "XM" of `resources`, which
// must outlive every load through them; a missing resource gives a null handle.
[[nodiscard]] StreamCallbacks ResourceStream(const platform::Resources& resources);

// Callbacks whose open serves `bytes` whatever the name; the span object and its bytes must
// outlive every load through them. Buffers of 2^31 bytes or more cannot be served: open then
// gives a null handle.
[[nodiscard]] StreamCallbacks MemoryStream(const std::span<const std::uint8_t>& bytes);

}  // namespace player
