// GDI pictures: LoadImageA for resources and files, memory contexts, StretchBlt into a surface's DC.
#include "platform/win32/Win32Graphics.h"

namespace platform::win32 {

// GetObjectA returns the bytes it wrote; only a complete BITMAP record sets the size, otherwise
// Width and Height stay 0.
Win32Bitmap::Win32Bitmap(HBITMAP loaded) : bitmap(loaded) {
    BITMAP record{};
    if (GetObjectA(bitmap, sizeof record, &record) == sizeof record) {
        width = static_cast<std::int32_t>(record.bmWidth);
        height = static_cast<std::int32_t>(record.bmHeight);
    }
}

Win32Bitmap::~Win32Bitmap() {
    // The handle is owned from construction, so the picture is freed together with its wrapper.
    DeleteObject(bitmap);
}

MemoryContext::~MemoryContext() {
    // A bitmap still selected into a context could not be deleted by its owner.
    if (previous != nullptr) {
        ::SelectObject(dc, previous);
    }
    DeleteDC(dc);
}

std::unique_ptr<Bitmap> Win32Graphics::LoadImage(const PictureName& name, std::int32_t width, std::int32_t height,
                                                 std::uint32_t flags) {
    const bool fromFile = (flags & loadFlags::loadFromFile) != 0;
    const int* number = std::get_if<int>(&name);
    // A file load needs a path, so a resource number together with the load-from-file flag gives
    // nullptr.
    if (fromFile && number != nullptr) {
        return nullptr;
    }
    // A resource number travels in place of the name, as MAKEINTRESOURCE makes it.
    const char* text = number != nullptr ? MAKEINTRESOURCEA(*number) : std::get<std::string>(name).c_str();
    // Resources are looked up in the program's module, while a file path is read with no module;
    // the flags go to LoadImageA unchanged.
    HANDLE loaded = LoadImageA(fromFile ? nullptr : instance, text, IMAGE_BITMAP, width, height, flags);
    if (loaded == nullptr) {
        return nullptr;
    }
    return std::make_unique<Win32Bitmap>(static_cast<HBITMAP>(loaded));
}

std::unique_ptr<DeviceContext> Win32Graphics::CreateCompatibleDC() {
    HDC dc = ::CreateCompatibleDC(nullptr);
    if (dc == nullptr) {
        return nullptr;
    }
    return std::make_unique<MemoryContext>(dc);
}

bool Win32Graphics::SelectObject(DeviceContext& context, const Bitmap& bitmap) {
    auto* memory = dynamic_cast<MemoryContext*>(&context);
    const auto* picture = dynamic_cast<const Win32Bitmap*>(&bitmap);
    if (memory == nullptr || picture == nullptr) {
        return false;
    }
    HGDIOBJ replaced = ::SelectObject(memory->dc, picture->Get());
    if (replaced == nullptr || replaced == HGDI_ERROR) {
        return false;
    }
    // Only the first replaced object is kept: that is the context's own original, and later
    // selections only replace pictures selected here, which the destructor need not put back.
    if (memory->previous == nullptr) {
        memory->previous = replaced;
    }
    return true;
}

namespace {

HDC DcOf(DeviceContext& context) {
    // Only the two context kinds of this backend carry an HDC; any other DeviceContext gives
    // nullptr, and StretchBlt then fails.
    if (auto* memory = dynamic_cast<MemoryContext*>(&context)) {
        return memory->dc;
    }
    if (auto* lent = dynamic_cast<SurfaceContext*>(&context)) {
        return lent->dc;
    }
    return nullptr;
}

}  // namespace

bool Win32Graphics::StretchBlt(DeviceContext& destination, const Rect& destinationArea, DeviceContext& source,
                               const Rect& sourceArea) {
    HDC to = DcOf(destination);
    HDC from = DcOf(source);
    if (to == nullptr || from == nullptr) {
        return false;
    }
    // Both sizes come from the Rects, so a source and destination of different sizes stretch or
    // shrink; SRCCOPY copies the pixels unchanged.
    return ::StretchBlt(to, destinationArea.left, destinationArea.top, destinationArea.Width(),
                        destinationArea.Height(), from, sourceArea.left, sourceArea.top, sourceArea.Width(),
                        sourceArea.Height(), SRCCOPY) != FALSE;
}

}  // namespace platform::win32
