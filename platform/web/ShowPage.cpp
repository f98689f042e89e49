// The show's page (index.html): the calls its script makes to start, pace and end the show.
// The page runs the frame loop: each animation frame callback asks for a frame, which runs when
// more than app::frameThreshold ms have passed since the previous one ended; a timer and the same
// callback keep the audio worklet fed. Nothing waits or blocks.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <memory>
#include <string>

#include "app/DemoShow.h"
#include "app/Shell.h"
#include "audio/WaveOutput.h"
#include "platform/web/PageCalls.h"
#include "platform/web/WebPlatform.h"
#include "quillon_resources.h"

namespace {

// One run of the show, from the start call to its end (Esc) or the next start.
struct ShowRun {
    std::unique_ptr<platform::web::WebPlatform> platform;
    std::unique_ptr<app::DemoShow> show;
    std::uint32_t lastFrameEnd = 0;
};

std::unique_ptr<ShowRun> run;
std::string failure;

void EndRun() {
    if (run) {
        run->show->TearDown();
        run.reset();
    }
}

[[nodiscard]] bool StartRun(platform::web::PageClock clock, bool sound) {
    EndRun();
    failure.clear();
    auto next = std::make_unique<ShowRun>();
    next->platform = std::make_unique<platform::web::WebPlatform>(quillon_resources_table(), clock);
    // No threads in the page: the wave output is refilled from the page's callbacks.
    next->show = std::make_unique<app::DemoShow>(audio::Streaming::Manual);
    platform::Services& services = next->platform->Services();
    const platform::WindowHandle window = app::OpenShowWindow(services.windows);
    if (window == 0) {
        failure = "cannot create the window";
        return false;
    }
    if (!next->show->SetUp(app::ShowContext{services, window, false, sound}, failure)) {
        next->show->TearDown();
        if (failure.empty()) {
            failure = "the show could not be set up";
        }
        return false;
    }
    next->lastFrameEnd = services.clock.Milliseconds();
    run = std::move(next);
    return true;
}

void FeedSound() {
    if (run && run->platform->Wave().Pump() != 0) {
        (void)run->show->Music().RefillPlayedBlocks();
    }
}

}  // namespace

extern "C" {

// Starts the show on the page's clock, with its music when `sound` is not 0. 1 when it runs; 0
// when it could not be set up (quillon_show_failure says why).
EMSCRIPTEN_KEEPALIVE int quillon_show_start(int sound) {
    const bool started = StartRun(platform::web::PageClock::Real, sound != 0);
    FeedSound();
    return started ? 1 : 0;
}

// The animation frame callback's step: takes the queued window messages, runs a frame when it is
// due and tops up the sound. 1 while the show runs.
EMSCRIPTEN_KEEPALIVE int quillon_show_animation_frame() {
    if (!run) {
        return 0;
    }
    platform::Services& services = run->platform->Services();
    platform::Message message;
    while (services.windows.PeekMessage(message)) {
        services.windows.TranslateMessage(message);
        services.windows.DispatchMessage(message);
    }
    // Unsigned 32-bit difference: stays right across the wrap of the tick count.
    if (services.clock.Milliseconds() - run->lastFrameEnd > app::frameThreshold) {
        run->show->RunFrame();
        run->lastFrameEnd = services.clock.Milliseconds();
    }
    FeedSound();
    return 1;
}

// The timer's step: keeps the worklet's queue full while animation frames do not come (a hidden tab).
EMSCRIPTEN_KEEPALIVE void quillon_show_feed_sound() { FeedSound(); }

// Ends the show (Esc): stops the music, lets go of everything.
EMSCRIPTEN_KEEPALIVE void quillon_show_end() { EndRun(); }

// The test mode: runs `frames` frames on a virtual clock, one every app::framePeriod ms, silent,
// puts the last one on the canvas and ends the show. 1 when done, 0 when the show failed.
EMSCRIPTEN_KEEPALIVE int quillon_show_run_frames(int frames) {
    if (!StartRun(platform::web::PageClock::Virtual, false)) {
        return 0;
    }
    for (int frame = 1; frame <= frames; ++frame) {
        run->platform->Clock().Advance(app::framePeriod);
        run->show->RunFrame();
    }
    const bool shown = run->platform->Presenter().ShowHeld();
    EndRun();
    return shown || frames <= 0 ? 1 : 0;
}

// Why the last start failed, as one line; empty after a good start.
EMSCRIPTEN_KEEPALIVE const char* quillon_show_failure() { return failure.c_str(); }

}  // extern "C"
