// SDL platform: builds the services and refuses to run without a visible display.
#include "platform/sdl2/SdlPlatform.h"

#include <SDL.h>

#include <cstdlib>
#include <string_view>

namespace platform::sdl2 {
namespace {

// What the display looks like before the program changes it: the 640 x 480 logical desktop that
// windowed frames are copied into and that the presenter scales to the real window.
constexpr common::VideoConfig desktop{640, 480, 16, 0};

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// SDL_VIDEODRIVER may hold one name or a comma-separated list.
bool NamedInEnvironment(std::string_view driver) {
    const char* variable = std::getenv("SDL_VIDEODRIVER");
    std::string_view names = variable != nullptr ? variable : "";
    while (!names.empty()) {
        const std::size_t comma = names.find(',');
        if (EqualIgnoringCase(names.substr(0, comma), driver)) {
            return true;
        }
        names = comma == std::string_view::npos ? std::string_view{} : names.substr(comma + 1);
    }
    return false;
}

bool IsInvisibleDriver(std::string_view driver) {
    return EqualIgnoringCase(driver, "offscreen") || EqualIgnoringCase(driver, "dummy");
}

}  // namespace

SdlSession::~SdlSession() {
    SDL_Quit();
}

SdlPlatform::SdlPlatform(std::span<const ResourceEntry> resourceTable)
    : resources(resourceTable),
      sdlWindows(resources),
      windows(faults, &sdlWindows),
      presenter(sdlWindows),
      video(presenter, windows, faults, desktop),
      graphics(resources, faults),
      services{clock, windows, video, graphics, resources, wave, threads, debug} {}

std::unique_ptr<SdlPlatform> CreateSdlPlatform(std::span<const ResourceEntry> resources, std::string& failure) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        failure = SDL_GetError();
        SDL_Quit();
        return nullptr;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string_view driverName = driver != nullptr ? driver : "";
    if (driverName.empty() || (IsInvisibleDriver(driverName) && !NamedInEnvironment(driverName))) {
        failure = "no display is reachable (SDL found only its invisible \"" + std::string(driverName) +
                  "\" video driver; is DISPLAY or WAYLAND_DISPLAY set?)";
        SDL_Quit();
        return nullptr;
    }
    auto sdl = std::make_unique<SdlPlatform>(resources);
    sdl->Services().debug.Output("SDL video driver: " + std::string(driverName) + "\n");
    return sdl;
}

}  // namespace platform::sdl2
