// platform/win32/Win32Graphics.h: pictures through LoadImageA and GDI's stretching copy.
#pragma once
#include <memory>

#include "platform/Graphics.h"
#include "platform/win32/WindowsApi.h"

namespace platform::win32 {

class Win32Bitmap final : public Bitmap {
public:
    explicit Win32Bitmap(HBITMAP loaded);
    ~Win32Bitmap() override;
    Win32Bitmap(const Win32Bitmap&) = delete;
    Win32Bitmap& operator=(const Win32Bitmap&) = delete;

    std::int32_t Width() const override { return width; }
    std::int32_t Height() const override { return height; }
    HBITMAP Get() const { return bitmap; }

private:
    HBITMAP bitmap;  // owned; deleted with DeleteObject
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// A device context: a memory context of our own (deselects and deletes on destruction), or one a
// surface lends out between GetDC and ReleaseDC (not deleted here).
class SurfaceContext final : public DeviceContext {
public:
    HDC dc = nullptr;
};

class MemoryContext final : public DeviceContext {
public:
    explicit MemoryContext(HDC created) : dc(created) {}
    ~MemoryContext() override;
    MemoryContext(const MemoryContext&) = delete;
    MemoryContext& operator=(const MemoryContext&) = delete;

    HDC dc;
    HGDIOBJ previous = nullptr;  // what SelectObject replaced; put back before DeleteDC
};

class Win32Graphics final : public Graphics {
public:
    explicit Win32Graphics(HINSTANCE program) : instance(program) {}

    std::unique_ptr<Bitmap> LoadImage(const PictureName& name, std::int32_t width, std::int32_t height,
                                      std::uint32_t flags) override;
    std::unique_ptr<DeviceContext> CreateCompatibleDC() override;
    bool SelectObject(DeviceContext& context, const Bitmap& bitmap) override;
    bool StretchBlt(DeviceContext& destination, const Rect& destinationArea, DeviceContext& source,
                    const Rect& sourceArea) override;

private:
    HINSTANCE instance;
};

}  // namespace platform::win32
