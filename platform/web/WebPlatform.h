// platform/web/WebPlatform.h: the browser backend: every platform service for a page, over the
// shared software surfaces and message queue.
#pragma once
#include <memory>
#include <span>
#include <string_view>

#include "platform/Resources.h"
#include "platform/Services.h"
#include "platform/common/EmbeddedResources.h"
#include "platform/common/FaultInjector.h"
#include "platform/common/MessageQueue.h"
#include "platform/common/SoftGraphics.h"
#include "platform/common/SoftVideo.h"
#include "platform/web/CanvasPresenter.h"
#include "platform/web/WebClock.h"
#include "platform/web/WorkletWaveDevice.h"

namespace platform::web {

// The page has one thread: Start refuses, so the wave output must stream manually.
class WebThreads final : public Threads {
public:
    std::unique_ptr<Thread> Start(std::function<void()> body) override;
    void RaiseCurrentPriority() override {}
};

// Developer lines go to the browser's console.
class ConsoleDebug final : public Debug {
public:
    void Output(std::string_view text) override;
};

enum class PageClock {
    Real,     // the page's clock; frames go to the canvas as they come
    Virtual,  // time moves only when told; frames are held until CanvasPresenter::ShowHeld
};

// Owns the services; members are declared so that each is destroyed before what it uses.
class WebPlatform {
public:
    WebPlatform(std::span<const ResourceEntry> resourceTable, PageClock pageClock);
    WebPlatform(const WebPlatform&) = delete;
    WebPlatform& operator=(const WebPlatform&) = delete;

    platform::Services& Services() { return services; }
    WebClock& Clock() { return clock; }
    CanvasPresenter& Presenter() { return presenter; }
    WorkletWaveDevice& Wave() { return wave; }

private:
    WebClock clock;
    common::FaultInjector faults;  // never armed here; the shared implementations consult it
    common::EmbeddedResources resources;
    common::MessageQueue windows;
    CanvasPresenter presenter;
    common::SoftVideo video;
    common::SoftGraphics graphics;
    WorkletWaveDevice wave;
    WebThreads threads;
    ConsoleDebug debug;
    platform::Services services;
};

}  // namespace platform::web
