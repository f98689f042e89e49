// platform/common/SoftGraphics.h: picture loading from resources or files, and the stretching copy into surfaces.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/Graphics.h"
#include "platform/Resources.h"
#include "platform/common/BmpDecoder.h"
#include "platform/common/FaultInjector.h"

namespace platform::common {

// A decoded picture as LoadImage returns it.
class PictureBitmap : public Bitmap {
public:
    explicit PictureBitmap(Picture content) : picture(std::move(content)) {}
    std::int32_t Width() const override { return picture.width; }
    std::int32_t Height() const override { return picture.height; }
    [[nodiscard]] const Picture& Content() const { return picture; }

private:
    Picture picture;
};

// LoadImage takes BITMAP resources by number or name; with loadFlags::loadFromFile a text name
// is a file path instead; a scaled size of more than maxPicturePixels gives null. StretchBlt
// copies from a memory context's selected bitmap into a surface context (see SurfaceContext.h),
// converting to RGB565 as r >> 3, g >> 2, b >> 3, or to the nearest palette entry on 8-bit
// surfaces.
class SoftGraphics : public Graphics {
public:
    SoftGraphics(const Resources& resources, FaultInjector& faults);

    std::unique_ptr<Bitmap> LoadImage(const PictureName& name, std::int32_t width, std::int32_t height,
                                      std::uint32_t flags) override;
    std::unique_ptr<DeviceContext> CreateCompatibleDC() override;
    bool SelectObject(DeviceContext& context, const Bitmap& bitmap) override;
    // False, drawing nothing, for an empty rectangle, a source rectangle reaching outside the
    // bitmap, an 8-bit surface without a palette, or contexts of the wrong kind. The destination
    // is cut to the surface.
    bool StretchBlt(DeviceContext& destination, const Rect& destinationArea, DeviceContext& source,
                    const Rect& sourceArea) override;

private:
    const Resources& resources;
    FaultInjector& faults;
};

}  // namespace platform::common
