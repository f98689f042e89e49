// SDL platform: builds the services and refuses to run without a visible display.
#include "platform/sdl2/SdlPlatform.h"

#include <cstdlib>
#include <string_view>

#include "platform/sdl2/LibraryChatter.h"
#include "platform/sdl2/SdlLibrary.h"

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

// SDL's drivers that put a window on a screen. SDL also has drivers that draw nowhere ("offscreen",
// "dummy", and "evdev", a dummy with keyboard input) and picks them when nothing else works.
bool ShowsWindows(std::string_view driver) {
    constexpr std::string_view visible[] = {"x11",     "wayland", "kmsdrm",  "windows", "cocoa",
                                            "directfb", "RPI",    "vivante", "haiku",   "riscos"};
    for (const std::string_view name : visible) {
        if (EqualIgnoringCase(driver, name)) {
            return true;
        }
    }
    return false;
}

// Without a runtime directory the Wayland client library cannot find a compositor's socket, and
// trying anyway prints its own complaint on stderr.
bool WaylandUnreachable() {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    return std::getenv("XDG_RUNTIME_DIR") == nullptr && (display == nullptr || display[0] != '/');
}

// Why `driver` could not start, naming the display it tried to reach: SDL's own words ("x11 not
// available") do not say which display that was.
std::string DriverFailure(std::string_view driver) {
    const auto named = [](const char* variable, const char* fallback) -> std::string {
        const char* value = std::getenv(variable);
        if (value == nullptr || value[0] == '\0') {
            return fallback != nullptr ? std::string(variable) + " is not set, so \"" + fallback + "\"" : "";
        }
        return std::string(variable) + "=\"" + value + "\"";
    };
    std::string reason;
    if (EqualIgnoringCase(driver, "x11")) {
        const std::string display = named("DISPLAY", nullptr);
        reason = display.empty() ? "no X display: DISPLAY is not set" : "cannot reach the X display " + display;
    } else if (EqualIgnoringCase(driver, "wayland")) {
        reason = "cannot reach the Wayland display " + named("WAYLAND_DISPLAY", "wayland-0");
    } else {
        reason = sdl.GetError();
    }
    return std::string(driver) + ": " + reason;
}

// Tries SDL's video drivers in SDL's own order, leaving out those that cannot show a window.
bool InitVisibleVideo(std::string& failure) {
    std::string reasons;  // "driver: why" for every driver tried
    for (int i = 0; i < sdl.GetNumVideoDrivers(); ++i) {
        const char* name = sdl.GetVideoDriver(i);
        const std::string_view driver = name != nullptr ? name : "";
        if (!ShowsWindows(driver) || (driver == "wayland" && WaylandUnreachable())) {
            continue;
        }
        sdl.SetHint(SDL_HINT_VIDEODRIVER, name);
        {
            // The X and Wayland client libraries complain on stderr about displays they cannot use.
            const QuietStderr quiet;
            if (sdl.InitSubSystem(SDL_INIT_VIDEO) == 0) {
                return true;
            }
        }
        reasons += (reasons.empty() ? "" : "; ") + DriverFailure(driver);
    }
    failure = "no display is reachable (" + (reasons.empty() ? std::string("SDL has no video driver that shows windows") : reasons) + ")";
    return false;
}

// SDL_VIDEODRIVER names the drivers to use: SDL takes them as they are, invisible ones included.
bool InitNamedVideo(std::string& failure) {
    int started = 0;
    {
        const QuietStderr quiet;
        started = sdl.InitSubSystem(SDL_INIT_VIDEO);
    }
    if (started != 0) {
        const char* named = std::getenv("SDL_VIDEODRIVER");
        const std::string_view drivers = named != nullptr ? named : "";
        // One named driver: say what it could not reach; a list: SDL's error covers the last one tried.
        failure = drivers.find(',') == std::string_view::npos
                      ? "SDL_VIDEODRIVER=\"" + std::string(drivers) + "\": " + DriverFailure(drivers)
                      : "SDL_VIDEODRIVER=\"" + std::string(drivers) + "\": " + sdl.GetError();
        return false;
    }
    const char* driver = sdl.GetCurrentVideoDriver();
    if (driver == nullptr || !NamedInEnvironment(driver)) {
        failure = "SDL chose the video driver \"" + std::string(driver != nullptr ? driver : "") +
                  "\", which SDL_VIDEODRIVER does not name";
        return false;
    }
    return true;
}

}  // namespace

SdlSession::~SdlSession() {
    sdl.Quit();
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
    if (!LoadSdl(failure)) {
        return nullptr;
    }
    if (sdl.Init(SDL_INIT_EVENTS) != 0) {
        failure = sdl.GetError();
        sdl.Quit();
        return nullptr;
    }
    const char* named = std::getenv("SDL_VIDEODRIVER");
    const bool videoUp = (named != nullptr && named[0] != '\0') ? InitNamedVideo(failure) : InitVisibleVideo(failure);
    if (!videoUp) {
        sdl.Quit();
        return nullptr;
    }
    auto backend = std::make_unique<SdlPlatform>(resources);
    backend->Services().debug.Output("SDL video driver: " + std::string(sdl.GetCurrentVideoDriver()) + "\n");
    return backend;
}

}  // namespace platform::sdl2
