/*
 * Implements stream callbacks over bytes that are already in memory. Each open function turns its
 * context pointer into a heap-allocated ResourceCursor and returns it as the opaque handle. Read,
 * seek, tell and close then work only on that cursor. Both opens share OpenCursor, so their limits
 * and failures are the same. The cursor never owns the bytes: close frees the cursor alone, and
 * the span or resource must outlive it.
 */
#include "player/ResourceStream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace player {
namespace {

StreamHandle OpenCursor(std::span<const std::uint8_t> bytes) {
    // Size and position are int32, so a span longer than INT32_MAX bytes could not be addressed;
    // open then gives a null handle.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        return nullptr;
    }
    // With nothrow new, running out of memory gives a null handle instead of throwing.
    auto* cursor = new (std::nothrow) ResourceCursor{};
    if (cursor == nullptr) {
        return nullptr;
    }
    cursor->size = static_cast<std::int32_t>(bytes.size());
    cursor->data = bytes.data();
    return cursor;
}

StreamHandle MemoryOpen(const void* context, const char* /*name*/) {
    // The context is the address of the caller's span object, stored by MemoryStream, so that
    // object itself must still be alive at open time.
    return OpenCursor(*static_cast<const std::span<const std::uint8_t>*>(context));
}

StreamHandle ResourceOpen(const void* context, const char* /*name*/) {
    const auto bytes = static_cast<const platform::Resources*>(context)->Find("TRACK", "XM");
    if (!bytes) {
        return nullptr;
    }
    return OpenCursor(*bytes);
}

}  // namespace

void ResourceClose(StreamHandle handle) { delete static_cast<ResourceCursor*>(handle); }

std::int32_t ResourceRead(void* destination, std::int32_t count, StreamHandle handle) {
    auto* cursor = static_cast<ResourceCursor*>(handle);
    if (cursor == nullptr || count <= 0 || cursor->data == nullptr) {
        return 0;
    }
    // size - position cannot overflow: 0 <= position <= size holds for every cursor.
    const std::int32_t copied = std::min(count, cursor->size - cursor->position);
    // Zero once position has reached size, so a read at the end copies nothing and leaves the
    // cursor as it is.
    if (copied <= 0) {
        return 0;
    }
    std::memcpy(destination, cursor->data + cursor->position, static_cast<std::size_t>(copied));
    cursor->position += copied;
    return copied;
}

void ResourceSeek(StreamHandle handle, std::int32_t offset, std::uint8_t mode) {
    auto* cursor = static_cast<ResourceCursor*>(handle);
    if (cursor == nullptr) {
        return;
    }
    // 64-bit so that a relative seek near the int32 limits cannot overflow before the clamp.
    std::int64_t position = cursor->position;
    switch (mode) {
        case seekAbsolute: position = offset; break;
        case seekRelative: position += offset; break;
        // This mode ignores offset and moves straight to size.
        case seekEnd: position = cursor->size; break;
        default: break;
    }
    // Example: size 100, position 90, relative offset 20 gives 110, which clamps to 100; a result
    // below 0 clamps to 0.
    cursor->position = static_cast<std::int32_t>(std::clamp<std::int64_t>(position, 0, cursor->size));
}

std::int32_t ResourceTell(StreamHandle handle) {
    const auto* cursor = static_cast<const ResourceCursor*>(handle);
    return cursor == nullptr ? 0 : cursor->position;
}

StreamCallbacks ResourceStream(const platform::Resources& resources) {
    // The context is the address of `resources`, so that object must outlive these callbacks.
    return StreamCallbacks{ResourceOpen, ResourceClose, ResourceRead, ResourceSeek, ResourceTell, &resources};
}

StreamCallbacks MemoryStream(const std::span<const std::uint8_t>& bytes) {
    return StreamCallbacks{MemoryOpen, ResourceClose, ResourceRead, ResourceSeek, ResourceTell, &bytes};
}

}  // namespace player
