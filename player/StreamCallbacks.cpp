/*
 * Wraps the host's five stream callbacks for the loader. StreamOpen checks the set, allocates a
 * ModuleStream that holds the callbacks together with the handle from open, and StreamClose closes
 * that handle before freeing the wrapper. Read, seek and tell forward to the callbacks, and each
 * wrapper turns a null stream into a no-op or 0.
 */
#include "player/StreamCallbacks.h"

#include <new>

namespace player {

bool IsComplete(const StreamCallbacks& callbacks) noexcept {
    return callbacks.open != nullptr && callbacks.close != nullptr && callbacks.read != nullptr &&
           callbacks.seek != nullptr && callbacks.tell != nullptr;
}

ModuleStream* StreamOpen(const StreamCallbacks& callbacks, const char* name) {
    if (!IsComplete(callbacks)) {
        return nullptr;
    }
    auto* stream = new (std::nothrow) ModuleStream{callbacks, nullptr};
    if (stream == nullptr) {
        return nullptr;
    }
    stream->handle = callbacks.open(callbacks.context, name);
    if (stream->handle == nullptr) {
        // When open fails, the wrapper is freed here and close is never called for the null
        // handle.
        delete stream;
        return nullptr;
    }
    return stream;
}

void StreamClose(ModuleStream* stream) {
    if (stream == nullptr) {
        return;
    }
    stream->callbacks.close(stream->handle);
    delete stream;
}

std::int32_t StreamRead(void* destination, std::int32_t count, ModuleStream* stream) {
    // A non-positive count never reaches the host's read callback.
    if (stream == nullptr || count <= 0) {
        return 0;
    }
    return stream->callbacks.read(destination, count, stream->handle);
}

void StreamSeek(ModuleStream* stream, std::int32_t offset, std::uint8_t mode) {
    if (stream == nullptr) {
        return;
    }
    stream->callbacks.seek(stream->handle, offset, mode);
}

std::int32_t StreamTell(ModuleStream* stream) {
    if (stream == nullptr) {
        return 0;
    }
    return stream->callbacks.tell(stream->handle);
}

}  // namespace player
