#include "player/StreamCallbacks.h"

#include <new>

namespace player {
namespace {

// Process-wide: installed once during set-up, read by loads on the same (window) thread.
StreamCallbacks installed;

}  // namespace

void SetStreamCallbacks(const StreamCallbacks& callbacks) {
    const bool complete = callbacks.open != nullptr && callbacks.close != nullptr && callbacks.read != nullptr &&
                          callbacks.seek != nullptr && callbacks.tell != nullptr;
    installed = complete ? callbacks : StreamCallbacks{};
}

const StreamCallbacks& InstalledStreamCallbacks() { return installed; }

bool StreamCallbacksInstalled() { return installed.open != nullptr; }

ModuleStream* StreamOpen(const char* name) {
    if (!StreamCallbacksInstalled()) {
        return nullptr;
    }
    auto* stream = new (std::nothrow) ModuleStream{};
    if (stream == nullptr) {
        return nullptr;
    }
    stream->handle = installed.open(name);
    if (stream->handle == nullptr) {
        delete stream;
        return nullptr;
    }
    return stream;
}

void StreamClose(ModuleStream* stream) {
    if (stream == nullptr) {
        return;
    }
    // The callbacks cannot have been cleared while a stream is open only if the host behaves;
    // a cleared set leaks the handle rather than calling through null.
    if (installed.close != nullptr) {
        installed.close(stream->handle);
    }
    delete stream;
}

std::int32_t StreamRead(void* destination, std::int32_t count, ModuleStream* stream) {
    if (stream == nullptr || installed.read == nullptr || count <= 0) {
        return 0;
    }
    return installed.read(destination, count, stream->handle);
}

void StreamSeek(ModuleStream* stream, std::int32_t offset, std::uint8_t mode) {
    if (stream == nullptr || installed.seek == nullptr) {
        return;
    }
    installed.seek(stream->handle, offset, mode);
}

std::int32_t StreamTell(ModuleStream* stream) {
    if (stream == nullptr || installed.tell == nullptr) {
        return 0;
    }
    return installed.tell(stream->handle);
}

}  // namespace player
