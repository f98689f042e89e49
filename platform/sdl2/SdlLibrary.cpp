// SDL library: dlopen and dlsym, once per process. A library that has every function stays loaded,
// since SDL's own threads and drivers may outlive any owner here.
#include "platform/sdl2/SdlLibrary.h"

#include <dlfcn.h>

namespace platform::sdl2 {
namespace {

SdlLibrary loaded;

std::string LoaderError(const std::string& fallback) {
    const char* reason = dlerror();
    return reason != nullptr ? std::string(reason) : fallback;
}

template <typename Function>
bool Resolve(void* library, const char* name, Function& pointer, std::string& failure) {
    dlerror();  // clears an earlier error, so that the one read below is this lookup's
    void* symbol = dlsym(library, name);
    if (symbol == nullptr) {
        failure = "cannot use SDL: " + LoaderError(std::string(name) + " is missing");
        return false;
    }
    pointer = reinterpret_cast<Function>(symbol);
    return true;
}

}  // namespace

const SdlLibrary& sdl = loaded;

bool OpenSdlLibrary(const char* file, SdlLibrary& into, std::string& failure) {
    void* library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        failure = "cannot load SDL: " + LoaderError(std::string(file) + " cannot be loaded");
        return false;
    }
    SdlLibrary table;
#define QUILLON_SDL_RESOLVE(name)                                    \
    if (!Resolve(library, "SDL_" #name, table.name, failure)) {      \
        dlclose(library);                                            \
        return false;                                                \
    }
    QUILLON_SDL_FUNCTIONS(QUILLON_SDL_RESOLVE)
#undef QUILLON_SDL_RESOLVE
    into = table;
    return true;
}

bool LoadSdl(std::string& failure) {
    struct Outcome {
        bool ok = false;
        std::string failure;
    };
    // A function-local static: initialised exactly once, and other callers wait until it is.
    static const Outcome outcome = [] {
        Outcome first;
        first.ok = OpenSdlLibrary(sdlLibraryFile, loaded, first.failure);
        return first;
    }();
    if (!outcome.ok) {
        failure = outcome.failure;
    }
    return outcome.ok;
}

}  // namespace platform::sdl2
