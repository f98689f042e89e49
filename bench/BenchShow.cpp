#include "bench/BenchShow.h"

#include "quillon_resources.h"

namespace bench {
namespace {

std::intptr_t IgnoreMessages(platform::WindowHandle, std::uint32_t, std::uintptr_t, std::intptr_t) { return 0; }

}  // namespace

BenchShow::BenchShow(audio::Streaming streaming)
    : platform(platform::memory::CreateMemoryPlatform(quillon_resources_table())), show(streaming) {
    platform::WindowSystem& windows = platform->Services().windows;
    platform::WindowClass windowClass;
    windowClass.procedure = IgnoreMessages;
    windowClass.name = "WINCLASS1";
    (void)windows.RegisterClass(windowClass);
    platform::WindowDescription description;
    description.className = "WINCLASS1";
    description.style = platform::windowStyle::popup | platform::windowStyle::visible;
    description.area = {0, 0, 640, 480};
    window = windows.CreateWindow(description);
}

BenchShow::~BenchShow() {
    if (setUp) {
        show.TearDown();
    }
}

bool BenchShow::SetUp(bool sound) {
    setUp = true;  // a failed set-up is torn down too
    return show.SetUp(app::ShowContext{platform->Services(), window, false, sound}, failure);
}

void BenchShow::Frame() {
    platform->Clock().Advance(26);
    show.RunFrame();
}

}  // namespace bench
