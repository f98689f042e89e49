// display/OffscreenSurface.h: off-screen surfaces with a black colour key, and pictures loaded into them.
#pragma once
#include <cstdint>
#include <memory>

#include "display/Surface.h"
#include "platform/Debug.h"
#include "platform/Graphics.h"
#include "platform/VideoDevice.h"

namespace display {

// Owns its platform surface. Pure black (0) is transparent whenever it is the source of BlitTo.
// Results are 1 for success and 0 for failure. User-interface thread only.
class OffscreenSurface : public Surface {
public:
    OffscreenSurface() = default;
    ~OffscreenSurface() override;

    // A width x height surface in the display's pixel format; `placement` is caps::videoMemory
    // or caps::systemMemory. A surface made before is given up first; on failure none is left.
    [[nodiscard]] int Create(platform::VideoDevice& directDraw, int width, int height, std::uint32_t placement);

    // Loads picture `name` (a resource, else a file) and makes the surface at the picture's
    // size holding it. 1 only when the picture was loaded, the surface made and the picture copied.
    int CreateFromPicture(platform::VideoDevice& directDraw, platform::Graphics& graphics, platform::Debug& debug,
                          const platform::PictureName& name, std::uint32_t placement);
    // Loads picture `name` scaled to width x height (0 and 0 keep its size) and stretches it
    // over the whole existing surface. 1 only when it was loaded and copied.
    int CopyFromPicture(platform::Graphics& graphics, platform::Debug& debug, const platform::PictureName& name,
                        int width, int height);
    // Stretches the area at (srcX, srcY) of `bitmap` over the whole surface; a srcWidth or
    // srcHeight of 0 stands for the bitmap's own width or height.
    int CopyFromBitmap(platform::Graphics& graphics, platform::Debug& debug, const platform::Bitmap* bitmap,
                       int srcX, int srcY, int srcWidth, int srcHeight);

    // Gives up the surface and its palette; harmless on a surface that has none. Always 1.
    int ReleaseSurface();

private:
    std::unique_ptr<platform::VideoSurface> storage;
};

}  // namespace display
