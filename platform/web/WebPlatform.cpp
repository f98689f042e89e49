// Web platform: builds the services of a page; one thread, no real display mode, no files.
#include "platform/web/WebPlatform.h"

#include "platform/web/PageCalls.h"

namespace platform::web {
namespace {

// The 640 x 480 desktop that windowed frames are copied into; the page scales it to fit.
constexpr common::VideoConfig desktop{640, 480, 16, 0};

}  // namespace

std::unique_ptr<Thread> WebThreads::Start(std::function<void()> /*body*/) { return nullptr; }

void ConsoleDebug::Output(std::string_view text) {
    quillon_page_log(text.data(), static_cast<std::int32_t>(text.size()));
}

WebPlatform::WebPlatform(std::span<const ResourceEntry> resourceTable, PageClock pageClock)
    : clock(pageClock == PageClock::Virtual),
      resources(resourceTable),
      windows(faults),
      presenter(pageClock == PageClock::Virtual),
      video(presenter, windows, faults, desktop),
      graphics(resources, faults),
      services{clock, windows, video, graphics, resources, wave, threads, debug} {}

}  // namespace platform::web
