#include "display/OffscreenSurface.h"

#include <utility>

namespace display {

namespace {

// The same name is tried among the program's bitmap resources, then as a file path.
std::unique_ptr<platform::Bitmap> LoadPicture(platform::Graphics& graphics, const platform::PictureName& name,
                                              int width, int height) {
    std::unique_ptr<platform::Bitmap> bitmap =
        graphics.LoadImage(name, width, height, platform::loadFlags::createDibSection);
    if (bitmap == nullptr) {
        bitmap = graphics.LoadImage(name, width, height,
                                    platform::loadFlags::createDibSection | platform::loadFlags::loadFromFile);
    }
    return bitmap;
}

}  // namespace

OffscreenSurface::~OffscreenSurface() {
    ReleaseSurface();
}

int OffscreenSurface::Create(platform::VideoDevice& directDraw, int newWidth, int newHeight,
                             std::uint32_t placement) {
    ReleaseSurface();
    width = newWidth;
    height = newHeight;

    platform::SurfaceDescription description;
    description.flags =
        platform::descriptionFlags::caps | platform::descriptionFlags::height | platform::descriptionFlags::width;
    description.width = newWidth;
    description.height = newHeight;
    description.caps = placement | platform::caps::offscreenPlain;
    std::unique_ptr<platform::VideoSurface> created;
    if (platform::Failed(directDraw.CreateSurface(description, created)) || created == nullptr) {
        return 0;
    }

    // Without a known pixel format nothing could be drawn into the surface correctly.
    platform::PixelFormat format;
    if (platform::Failed(created->GetPixelFormat(format))) {
        return 0;
    }
    bitsPerPixel = format.bitsPerPixel;
    if (bitsPerPixel == 8 && InstallPaletteRamp(directDraw, *created) == 0) {
        return 0;
    }

    // Source key 0..0: pure black is transparent. A surface without the key still works,
    // only black would then be drawn, so the result does not decide.
    (void)created->SetColorKey(platform::colorKey::sourceBlit, 0, 0);

    storage = std::move(created);
    surface = storage.get();
    return 1;
}

int OffscreenSurface::CreateFromPicture(platform::VideoDevice& directDraw, platform::Graphics& graphics,
                                        platform::Debug& debug, const platform::PictureName& name,
                                        std::uint32_t placement) {
    const std::unique_ptr<platform::Bitmap> bitmap = LoadPicture(graphics, name, 0, 0);
    if (bitmap == nullptr) {
        return 0;
    }
    const int created = Create(directDraw, bitmap->Width(), bitmap->Height(), placement);
    const int copied = CopyFromBitmap(graphics, debug, bitmap.get(), 0, 0, 0, 0);
    return created == 1 && copied == 1 ? 1 : 0;
}

int OffscreenSurface::CopyFromPicture(platform::Graphics& graphics, platform::Debug& debug,
                                      const platform::PictureName& name, int pictureWidth, int pictureHeight) {
    const std::unique_ptr<platform::Bitmap> bitmap = LoadPicture(graphics, name, pictureWidth, pictureHeight);
    if (bitmap == nullptr) {
        return 0;
    }
    return CopyFromBitmap(graphics, debug, bitmap.get(), 0, 0, 0, 0);
}

int OffscreenSurface::CopyFromBitmap(platform::Graphics& graphics, platform::Debug& debug,
                                     const platform::Bitmap* bitmap, int srcX, int srcY, int srcWidth,
                                     int srcHeight) {
    if (bitmap == nullptr || surface == nullptr) {
        return 0;
    }
    // The surface memory may have been taken away; bring it back before writing into it.
    if (platform::Failed(surface->Restore())) {
        return 0;
    }

    // Without a memory context the picture cannot be drawn; the steps below then only
    // hand the surface's context out and back, and the copy is reported as failed.
    std::unique_ptr<platform::DeviceContext> memoryContext = graphics.CreateCompatibleDC();
    if (memoryContext == nullptr) {
        debug.Output("createcompatible dc failed\n");
    } else if (!graphics.SelectObject(*memoryContext, *bitmap)) {
        memoryContext.reset();
    }

    if (srcWidth == 0) {
        srcWidth = bitmap->Width();
    }
    if (srcHeight == 0) {
        srcHeight = bitmap->Height();
    }

    platform::SurfaceDescription description;
    description.flags = platform::descriptionFlags::height | platform::descriptionFlags::width;
    if (platform::Failed(surface->GetSurfaceDescription(description))) {
        return 0;
    }

    platform::DeviceContext* surfaceContext = nullptr;
    if (platform::Failed(surface->GetDC(surfaceContext)) || surfaceContext == nullptr) {
        return 0;
    }
    bool copied = false;
    if (memoryContext != nullptr) {
        const platform::Rect destinationArea{0, 0, description.width, description.height};
        const platform::Rect sourceArea{srcX, srcY, srcX + srcWidth, srcY + srcHeight};
        copied = graphics.StretchBlt(*surfaceContext, destinationArea, *memoryContext, sourceArea);
    }
    (void)surface->ReleaseDC(surfaceContext);
    return copied ? 1 : 0;
}

int OffscreenSurface::ReleaseSurface() {
    if (pixels != nullptr && surface != nullptr) {
        (void)surface->Unlock();
    }
    ForgetLock();
    surface = nullptr;
    storage.reset();
    palette.reset();
    return 1;
}

}  // namespace display
