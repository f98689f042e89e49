// Library chatter: stderr pointed at /dev/null around SDL's driver start-up; ALSA's messages dropped
// through its own error handler, found with dlsym in the copy SDL loaded.
#include "platform/sdl2/LibraryChatter.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace platform::sdl2 {
namespace {

// ALSA's snd_lib_error_handler_t and snd_lib_error_set_handler, declared here: the program does not
// build against ALSA's headers, it only talks to the library SDL may have loaded.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error, const char* format,
                                  ...);
using AlsaSetErrorHandler = int (*)(AlsaErrorHandler handler);

void DropAlsaMessage(const char* /*file*/, int /*line*/, const char* /*function*/, int /*error*/,
                     const char* /*format*/, ...) {}

}  // namespace

bool LibraryChatterWanted() {
    return std::getenv("QUILLON_DEBUG") != nullptr;
}

QuietStderr::QuietStderr() {
    if (LibraryChatterWanted()) {
        return;
    }
    std::fflush(stderr);
    const int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (sink < 0) {
        return;
    }
    savedStderr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (savedStderr >= 0 && dup2(sink, STDERR_FILENO) < 0) {
        close(savedStderr);
        savedStderr = -1;
    }
    close(sink);
}

QuietStderr::~QuietStderr() {
    if (savedStderr < 0) {
        return;
    }
    std::fflush(stderr);
    (void)dup2(savedStderr, STDERR_FILENO);
    close(savedStderr);
}

void SilenceAlsa() {
    if (LibraryChatterWanted()) {
        return;
    }
    // RTLD_NOLOAD: only the copy already in the process, the one SDL's ALSA driver calls.
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD);
    if (alsa == nullptr) {
        return;
    }
    void* symbol = dlsym(alsa, "snd_lib_error_set_handler");
    if (symbol != nullptr) {
        (void)reinterpret_cast<AlsaSetErrorHandler>(symbol)(DropAlsaMessage);
    }
    // Drops the reference this lookup took; the library stays, SDL holds its own.
    dlclose(alsa);
}

}  // namespace platform::sdl2
