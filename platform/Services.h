// platform/Services.h: one instance of each platform service, as a backend builds them.
#pragma once
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/Graphics.h"
#include "platform/Resources.h"
#include "platform/Threads.h"
#include "platform/VideoDevice.h"
#include "platform/WaveDevice.h"
#include "platform/Window.h"

namespace platform {

struct Services {
    Clock& clock;
    WindowSystem& windows;
    VideoSystem& video;
    Graphics& graphics;
    Resources& resources;
    WaveDevice& wave;
    Threads& threads;
    Debug& debug;
};

}  // namespace platform
