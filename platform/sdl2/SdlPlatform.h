// platform/sdl2/SdlPlatform.h: the real backend: every platform service over SDL2, for the quillon program.
#pragma once
#include <memory>
#include <span>
#include <string>

#include "platform/Resources.h"
#include "platform/Services.h"
#include "platform/common/EmbeddedResources.h"
#include "platform/common/FaultInjector.h"
#include "platform/common/MessageQueue.h"
#include "platform/common/SoftGraphics.h"
#include "platform/common/SoftVideo.h"
#include "platform/sdl2/SdlClock.h"
#include "platform/sdl2/SdlPresenter.h"
#include "platform/sdl2/SdlWaveDevice.h"
#include "platform/sdl2/SdlWindows.h"
#include "platform/sdl2/StderrDebug.h"
#include "platform/sdl2/StdThreads.h"

namespace platform::sdl2 {

// Shuts SDL down when the platform goes, after every other member has let go of it.
class SdlSession {
public:
    SdlSession() = default;
    ~SdlSession();
    SdlSession(const SdlSession&) = delete;
    SdlSession& operator=(const SdlSession&) = delete;
};

// Owns the services; members are declared so that each is destroyed before what it uses.
// Made only by CreateSdlPlatform, which has brought up SDL's video first. Window thread only,
// except the wave device and threads as their interfaces say.
class SdlPlatform {
public:
    explicit SdlPlatform(std::span<const ResourceEntry> resourceTable);
    SdlPlatform(const SdlPlatform&) = delete;
    SdlPlatform& operator=(const SdlPlatform&) = delete;

    platform::Services& Services() { return services; }

private:
    SdlSession session;
    SdlClock clock;
    common::FaultInjector faults;  // never armed here; the shared implementations consult it
    common::EmbeddedResources resources;
    SdlWindows sdlWindows;
    common::MessageQueue windows;
    SdlPresenter presenter;
    common::SoftVideo video;
    common::SoftGraphics graphics;
    SdlWaveDevice wave;
    StdThreads threads;
    StderrDebug debug;
    platform::Services services;
};

// Brings up SDL's video on the first of SDL's drivers that can show a window; SDL's invisible
// drivers ("offscreen", "dummy", "evdev") are used only when SDL_VIDEODRIVER names them. Loads SDL
// first (LoadSdl). Null when SDL cannot be loaded or no display is reachable, with the reason in
// `failure`. `resources` must outlive the platform.
[[nodiscard]] std::unique_ptr<SdlPlatform> CreateSdlPlatform(std::span<const ResourceEntry> resources,
                                                             std::string& failure);

}  // namespace platform::sdl2
