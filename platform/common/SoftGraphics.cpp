/*
 * Turns BMP data from program resources or files into PictureBitmaps, optionally scaled, and
 * copies them into surface pixels with nearest-pixel stretching. A caller loads a bitmap with
 * LoadImage, makes a memory context with CreateCompatibleDC, and selects the bitmap into it with
 * SelectObject. It then calls StretchBlt with a surface's context as the destination. Every public
 * call first asks the fault injector under its own name and fails, as it would on bad input, when
 * that check fires. Colours are converted per pixel at copy time: to RGB565 for 16-bit targets, to
 * the nearest palette entry for 8-bit ones.
 */
#include "platform/common/SoftGraphics.h"

#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

#include "platform/common/SurfaceContext.h"

namespace platform::common {
namespace {

// Files larger than this are not pictures this loader takes (16384 x 16384 x 4 plus headers).
constexpr std::uintmax_t maxFileBytes = std::uintmax_t{1} << 31;

// The only context kind CreateCompatibleDC makes and the only source StretchBlt accepts; it just
// remembers the selected bitmap.
class MemoryContext : public DeviceContext {
public:
    // Not owned: the bitmap must outlive any StretchBlt that reads it through this context. Null
    // until SelectObject succeeds, and StretchBlt refuses a context in that state.
    const PictureBitmap* selected = nullptr;
};

// Reads the whole file into memory. It gives no value when the file cannot be opened, its size
// cannot be told, it exceeds maxFileBytes, or the read comes up short.
std::optional<std::vector<std::uint8_t>> ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    file.seekg(0, std::ios::end);
    // tellg gives -1 on failure, which the check below turns into no value.
    const std::streamoff size = file.tellg();
    if (size < 0 || static_cast<std::uintmax_t>(size) > maxFileBytes) {
        return std::nullopt;
    }
    file.seekg(0, std::ios::beg);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    // Within maxFileBytes, so it fits the stream size type also where that is 32 bits wide.
    if (!file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
        return std::nullopt;
    }
    return bytes;
}

// Packs the low 24 bits, read as 0xRRGGBB, into 5-6-5 bits by dropping low bits. Example: 0xFF8040
// gives 31, 32 and 8, packed as 0xFC08.
std::uint16_t ToRgb565(std::uint32_t color) {
    const std::uint32_t red = (color >> 16) & 0xFF;
    const std::uint32_t green = (color >> 8) & 0xFF;
    const std::uint32_t blue = color & 0xFF;
    return static_cast<std::uint16_t>(((red >> 3) << 11) | ((green >> 2) << 5) | (blue >> 3));
}

// The palette entry closest to `color` (the first of equally close ones); `palette` is not empty.
std::uint8_t NearestEntry(std::uint32_t color, std::span<const PaletteEntry> palette) {
    const int red = static_cast<int>((color >> 16) & 0xFF);
    const int green = static_cast<int>((color >> 8) & 0xFF);
    const int blue = static_cast<int>(color & 0xFF);
    int best = 0;
    // Starts above any real distance, so the first entry always becomes the first candidate.
    int bestDistance = std::numeric_limits<int>::max();
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const int dr = red - palette[i].red;
        const int dg = green - palette[i].green;
        const int db = blue - palette[i].blue;
        // A squared distance orders entries the same as the true distance without a square root;
        // the largest, 3 * 255 * 255, fits an int.
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<int>(i);
        }
    }
    return static_cast<std::uint8_t>(best);
}

// True for a non-empty area fully within the picture: on a 100 x 50 picture, (0, 0, 100, 50)
// passes and a right edge of 101 fails.
bool InsideBitmap(const Rect& area, const Picture& picture) {
    return !area.IsEmpty() && area.left >= 0 && area.top >= 0 && area.right <= picture.width &&
           area.bottom <= picture.height;
}

}  // namespace

SoftGraphics::SoftGraphics(const Resources& programResources, FaultInjector& faultInjector)
    : resources(programResources), faults(faultInjector) {}

std::unique_ptr<Bitmap> SoftGraphics::LoadImage(const PictureName& name, std::int32_t width, std::int32_t height,
                                                std::uint32_t flags) {
    if (faults.Check("LoadImage")) {
        return nullptr;
    }
    // Negative sizes or a side beyond maxPictureSide give null before any file or resource is
    // read.
    if (width < 0 || height < 0 || width > maxPictureSide || height > maxPictureSide) {
        return nullptr;
    }
    std::optional<Picture> picture;
    if ((flags & loadFlags::loadFromFile) != 0) {
        // Only a text name is a path; a resource number never names a file.
        if (const auto* path = std::get_if<std::string>(&name)) {
            if (const auto bytes = ReadFile(*path)) {
                picture = DecodeBmp(*bytes);
            }
        }
    } else {
        std::optional<std::span<const std::uint8_t>> bytes;
        if (const auto* number = std::get_if<int>(&name)) {
            // A number looks the resource up by id, a text name by name; both ask for the bitmap
            // resource type.
            bytes = resources.Find(*number, resourceType::bitmap);
        } else {
            bytes = resources.Find(std::get<std::string>(name), resourceType::bitmap);
        }
        if (bytes) {
            picture = DecodeBmp(*bytes);
        }
    }
    if (!picture) {
        return nullptr;
    }
    if (width != 0 || height != 0) {
        // A size of 0 in one direction keeps the picture's own size there.
        const std::int32_t scaledWidth = width != 0 ? width : picture->width;
        const std::int32_t scaledHeight = height != 0 ? height : picture->height;
        // Multiplied in 64 bits so two large sides cannot overflow. Example: a 200 x 100 picture
        // asked for with width 0 and height 50 becomes 200 x 50, which is 10000 pixels.
        if (static_cast<std::int64_t>(scaledWidth) * scaledHeight > maxPicturePixels) {
            return nullptr;
        }
        *picture = ScalePicture(*picture, scaledWidth, scaledHeight);
    }
    return std::make_unique<PictureBitmap>(std::move(*picture));
}

std::unique_ptr<DeviceContext> SoftGraphics::CreateCompatibleDC() {
    if (faults.Check("CreateCompatibleDC")) {
        return nullptr;
    }
    return std::make_unique<MemoryContext>();
}

bool SoftGraphics::SelectObject(DeviceContext& context, const Bitmap& bitmap) {
    if (faults.Check("SelectObject")) {
        return false;
    }
    auto* memoryContext = dynamic_cast<MemoryContext*>(&context);
    const auto* picture = dynamic_cast<const PictureBitmap*>(&bitmap);
    if (memoryContext == nullptr || picture == nullptr) {
        return false;
    }
    // Replaces any earlier selection; the context keeps only this pointer.
    memoryContext->selected = picture;
    return true;
}

bool SoftGraphics::StretchBlt(DeviceContext& destination, const Rect& destinationArea, DeviceContext& source,
                              const Rect& sourceArea) {
    if (faults.Check("StretchBlt")) {
        return false;
    }
    auto* surface = dynamic_cast<SurfaceContext*>(&destination);
    const auto* memoryContext = dynamic_cast<const MemoryContext*>(&source);
    if (surface == nullptr || memoryContext == nullptr || memoryContext->selected == nullptr) {
        return false;
    }
    const Picture& picture = memoryContext->selected->Content();
    const PixelTarget target = surface->Target();
    // A SoftSurface context gives null pixels while GetDC has not handed it out, so drawing
    // through a released context fails here.
    if (target.pixels == nullptr || destinationArea.IsEmpty() || !InsideBitmap(sourceArea, picture)) {
        return false;
    }
    // An 8-bit surface without a palette has no colours to match the picture's against.
    if (target.bitsPerPixel != 16 && (target.bitsPerPixel != 8 || target.palette.empty())) {
        return false;
    }
    // The full destination size, taken before clipping, so the scale stays the same when part of
    // the area lies off the surface.
    const std::int64_t destinationWidth = static_cast<std::int64_t>(destinationArea.right) - destinationArea.left;
    const std::int64_t destinationHeight = static_cast<std::int64_t>(destinationArea.bottom) - destinationArea.top;
    // Only rows and columns that fall on the surface are visited; the rest of the destination is
    // skipped.
    const std::int32_t top = std::max(destinationArea.top, 0);
    const std::int32_t bottom = std::min(destinationArea.bottom, target.height);
    const std::int32_t left = std::max(destinationArea.left, 0);
    const std::int32_t right = std::min(destinationArea.right, target.width);
    for (std::int32_t y = top; y < bottom; ++y) {
        // Nearest-pixel mapping that rounds down, in 64 bits. With the destination 200 wide from 0
        // and the source 100 wide from 10, x = 5 reads source column 10 + 5 * 100 / 200 = 12.
        const std::int64_t sourceY =
            sourceArea.top + (static_cast<std::int64_t>(y) - destinationArea.top) * sourceArea.Height() / destinationHeight;
        // Rows are pitch bytes apart, which may be more than the width times the bytes per pixel.
        std::uint8_t* row = target.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(target.pitch);
        for (std::int32_t x = left; x < right; ++x) {
            const std::int64_t sourceX = sourceArea.left + (static_cast<std::int64_t>(x) - destinationArea.left) *
                                                               sourceArea.Width() / destinationWidth;
            const std::uint32_t color =
                picture.pixels[static_cast<std::size_t>(sourceY * picture.width + sourceX)];
            if (target.bitsPerPixel == 8) {
                row[x] = NearestEntry(color, target.palette);
            } else {
                const std::uint16_t pixel = ToRgb565(color);
                // Stored low byte first.
                row[2 * x] = static_cast<std::uint8_t>(pixel & 0xFF);
                row[2 * x + 1] = static_cast<std::uint8_t>(pixel >> 8);
            }
        }
    }
    return true;
}

}  // namespace platform::common
