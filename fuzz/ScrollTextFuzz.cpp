// fuzz/ScrollTextFuzz.cpp: libFuzzer target: any bytes as string 1, the scroller's text, with the
// show's own font: one full run of the sine scroller, from the right edge until the text has left,
// onto the back buffer of a full-screen display of the memory backend, with the show's wave. The
// show moves the text 3 pixels per Draw; here every run takes about `mostDraws` draws (speed = run
// length / mostDraws, rounded up, at least 3), so that the longest text stays far inside the
// fuzzer's 1 s per input under the sanitizers' instrumentation on a loaded machine. A run that does
// not end in the draws its length needs counts as a hang.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "display/DisplayDevice.h"
#include "platform/Geometry.h"
#include "platform/Window.h"
#include "platform/common/EmbeddedResources.h"
#include "platform/memory/MemoryPlatform.h"
#include "quillon_resources.h"
#include "show/SineScroller.h"

namespace {

constexpr int fontPicture = 102;
constexpr int showSpeed = 3;
constexpr int mostDraws = 100;
constexpr int screenWidth = 640;
constexpr int screenHeight = 480;

std::intptr_t IgnoreMessages(platform::WindowHandle, std::uint32_t, std::uintptr_t, std::intptr_t) { return 0; }

platform::WindowHandle MakeWindow(platform::memory::MemoryPlatform& memory) {
    platform::WindowClass windowClass;
    windowClass.procedure = IgnoreMessages;
    windowClass.name = "SCROLLFUZZ";
    (void)memory.Windows().RegisterClass(windowClass);
    platform::WindowDescription description;
    description.className = windowClass.name;
    description.style = platform::windowStyle::popup | platform::windowStyle::visible;
    description.area = {0, 0, screenWidth, screenHeight};
    return memory.Windows().CreateWindow(description);
}

// The show's font and a string 1 that each input points at its own bytes. The table is read at
// each lookup.
platform::ResourceEntry entries[] = {{nullptr, fontPicture, "BITMAP", nullptr, 0},
                                     {nullptr, show::scrollTextId, "STRING", nullptr, 0}};

// Made once for every input: the platform, the full-screen display and the scroller with its font.
struct Stage {
    std::unique_ptr<platform::memory::MemoryPlatform> memory;
    display::DisplayDevice display;
    show::SineScroller scroller;

    Stage() {
        for (const platform::ResourceEntry& entry : quillon_resources_table()) {
            if (entry.name == nullptr && entry.number == fontPicture) {
                entries[0] = entry;
            }
        }
        memory = platform::memory::CreateMemoryPlatform(entries);
        platform::Services& services = memory->Services();
        if (display.Init(services.video, services.windows, MakeWindow(*memory), screenWidth, screenHeight, 16, 0) ==
            0) {
            std::fprintf(stderr, "scroll text fuzz: no display on the memory backend\n");
            std::abort();
        }
        const platform::Rect screen{0, 0, screenWidth, screenHeight};
        display.SetClipRects(1, &screen);
        if (scroller.LoadFont(*display.DirectDraw(), services.graphics, services.debug, fontPicture, 18, 18, 16, 6,
                              screenWidth) == 0) {
            std::fprintf(stderr, "scroll text fuzz: the show's font did not load\n");
            std::abort();
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Stage stage;
    entries[1].data = data;
    entries[1].size = size;
    show::SineScroller& scroller = stage.scroller;
    (void)scroller.LoadText(stage.memory->Services().resources);
    scroller.Restart();
    const int runLength = scroller.TextWidth() + screenWidth;
    const int scrollSpeed = std::max(showSpeed, (runLength + mostDraws - 1) / mostDraws);
    scroller.SetWave(2.0f, 400, 44.0f, scrollSpeed);

    // From the right edge until the last glyph has left the left edge, plus the Draw that sees it.
    const int expectedDraws = runLength / scrollSpeed + 2;
    int draws = 0;
    while (scroller.IsDone() == 0) {
        if (++draws > expectedDraws) {
            std::fprintf(stderr, "scroll text fuzz: still running after %d draws\n", draws);
            std::abort();
        }
        scroller.Draw(stage.display);
    }
    (void)stage.display.Present();
    return 0;
}
