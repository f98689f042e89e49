// platform/Graphics.h: pictures: loading bitmaps and the stretching copy into a surface.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "platform/Geometry.h"

namespace platform {

// A picture name: a resource number, or a text that is a resource name or a file path.
using PictureName = std::variant<int, std::string>;

// A decoded picture, independent of any surface.
class Bitmap {
public:
    virtual ~Bitmap() = default;
    virtual std::int32_t Width() const = 0;
    virtual std::int32_t Height() const = 0;
};

class DeviceContext {
public:
    virtual ~DeviceContext() = default;
};

namespace loadFlags {
constexpr std::uint32_t createDibSection = 0x2000;
constexpr std::uint32_t loadFromFile = 0x0010;
}  // namespace loadFlags

class Graphics {
public:
    virtual ~Graphics() = default;
    // Without loadFlags::loadFromFile, `name` is looked up among the program's bitmap resources;
    // with it, a text name is read as a file path (a number never is). A width or height other
    // than 0 scales the picture at load time. Null when there is no such picture or it is not
    // a picture this loader accepts.
    virtual std::unique_ptr<Bitmap> LoadImage(const PictureName& name, std::int32_t width, std::int32_t height,
                                              std::uint32_t flags) = 0;
    // A memory context compatible with the screen; null on failure.
    virtual std::unique_ptr<DeviceContext> CreateCompatibleDC() = 0;
    // Selects the bitmap into a memory context; the bitmap must outlive the selection.
    virtual bool SelectObject(DeviceContext& context, const Bitmap& bitmap) = 0;
    // Copies `sourceArea` of the source context over `destination` of the destination context,
    // stretching, converting to the destination's pixel format. Pure black stays 0.
    virtual bool StretchBlt(DeviceContext& destination, const Rect& destinationArea, DeviceContext& source,
                            const Rect& sourceArea) = 0;
};

}  // namespace platform
