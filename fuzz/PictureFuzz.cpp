// fuzz/PictureFuzz.cpp: libFuzzer target: any bytes as bitmap resource 101, loaded through the
// platform's picture loading at its own size and at scaled sizes, and stretch-copied into surfaces
// of the memory backend (whole picture, part of it, and into surfaces of other sizes).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "display/OffscreenSurface.h"
#include "platform/Graphics.h"
#include "platform/VideoDevice.h"
#include "platform/memory/MemoryPlatform.h"

namespace {

constexpr int pictureNumber = 101;

struct ScaledCopy {
    int surfaceWidth;
    int surfaceHeight;
    int loadWidth;  // 0 and 0: the picture's own size
    int loadHeight;
};

// The logo's surface at natural size and stretched, a credit line's, and odd scalings both ways.
constexpr ScaledCopy scaledCopies[] = {
    {640, 122, 0, 0},
    {640, 122, 640, 122},
    {306, 20, 3, 1000},
    {1, 1, 2000, 1},
    {1, 1, 4000, 0},  // a width asked for, the picture's own height kept
};

// Stretches the middle third of the bitmap over the surface, the source rectangle taken from the
// bitmap's own size as a caller would.
void CopyPart(display::OffscreenSurface& surface, platform::memory::MemoryPlatform& memory) {
    platform::Services& services = memory.Services();
    const std::unique_ptr<platform::Bitmap> bitmap =
        services.graphics.LoadImage(pictureNumber, 0, 0, platform::loadFlags::createDibSection);
    if (!bitmap) {
        return;
    }
    const int width = bitmap->Width();
    const int height = bitmap->Height();
    (void)surface.CopyFromBitmap(services.graphics, services.debug, bitmap.get(), width / 3, height / 3,
                                 width / 3, height / 3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One platform for every input: its resource table is read at each lookup, so the entry
    // is pointed at the input before the loads.
    static platform::ResourceEntry entries[] = {{nullptr, pictureNumber, "BITMAP", nullptr, 0}};
    static const std::unique_ptr<platform::memory::MemoryPlatform> memory =
        platform::memory::CreateMemoryPlatform(entries);
    static std::unique_ptr<platform::VideoDevice> device;
    if (!device && (platform::Failed(memory->Video().CreateDevice(device)) || !device)) {
        std::fprintf(stderr, "picture fuzz: no video device on the memory backend\n");
        std::abort();
    }
    entries[0].data = data;
    entries[0].size = size;
    platform::Services& services = memory->Services();
    // The font's way: a surface at the picture's own size.
    display::OffscreenSurface natural;
    (void)natural.CreateFromPicture(*device, services.graphics, services.debug, pictureNumber,
                                    platform::caps::systemMemory);
    CopyPart(natural, *memory);

    // The logo's and the credit lines' way: into surfaces made beforehand.
    for (const ScaledCopy& copy : scaledCopies) {
        display::OffscreenSurface surface;
        if (surface.Create(*device, copy.surfaceWidth, copy.surfaceHeight, platform::caps::systemMemory) == 0) {
            continue;
        }
        (void)surface.CopyFromPicture(services.graphics, services.debug, pictureNumber, copy.loadWidth,
                                      copy.loadHeight);
    }
    return 0;
}
