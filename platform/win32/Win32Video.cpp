// DirectDraw 7 backend of the surface model: every call maps onto the DirectDraw call of the same
// name with the same flags; results below zero are failures. No software emulation, except the
// depth conversion of copies onto a desktop that is not 16 bits per pixel.
#include "platform/win32/Win32Video.h"

#include <cstring>
#include <vector>

#include "platform/win32/DirectDrawResult.h"
#include "platform/win32/PixelConversion.h"

namespace platform::win32 {

// The hand-written codes and flags must equal DirectDraw's own, because Map and the surface calls
// pass them through unchanged; any mismatch stops the build here.
static_assert(hresult::invalidMode == static_cast<std::uint32_t>(DDERR_INVALIDMODE));
static_assert(hresult::surfaceLost == static_cast<std::uint32_t>(DDERR_SURFACELOST));
static_assert(hresult::surfaceBusy == static_cast<std::uint32_t>(DDERR_SURFACEBUSY));
static_assert(hresult::notLocked == static_cast<std::uint32_t>(DDERR_NOTLOCKED));
static_assert(hresult::noClipList == static_cast<std::uint32_t>(DDERR_NOCLIPLIST));
static_assert(hresult::outOfVideoMemory == static_cast<std::uint32_t>(DDERR_OUTOFVIDEOMEMORY));
static_assert(hresult::notImplemented == static_cast<std::uint32_t>(DDERR_UNSUPPORTED));
static_assert(blit::colorFill == DDBLT_COLORFILL && blit::keySource == DDBLT_KEYSRC && blit::wait == DDBLT_WAIT);
static_assert(flipFlags::wait == DDFLIP_WAIT && colorKey::sourceBlit == DDCKEY_SRCBLT);
static_assert(caps::primarySurface == DDSCAPS_PRIMARYSURFACE && caps::backBuffer == DDSCAPS_BACKBUFFER &&
              caps::videoMemory == DDSCAPS_VIDEOMEMORY && caps::systemMemory == DDSCAPS_SYSTEMMEMORY &&
              caps::offscreenPlain == DDSCAPS_OFFSCREENPLAIN && caps::complex == DDSCAPS_COMPLEX &&
              caps::flip == DDSCAPS_FLIP);
static_assert(descriptionFlags::caps == DDSD_CAPS && descriptionFlags::width == DDSD_WIDTH &&
              descriptionFlags::height == DDSD_HEIGHT && descriptionFlags::backBufferCount == DDSD_BACKBUFFERCOUNT);
static_assert(cooperative::fullScreen == DDSCL_FULLSCREEN && cooperative::exclusive == DDSCL_EXCLUSIVE &&
              cooperative::allowReboot == DDSCL_ALLOWREBOOT && cooperative::allowModeX == DDSCL_ALLOWMODEX &&
              cooperative::normal == DDSCL_NORMAL);
static_assert(paletteCaps::eightBit == DDPCAPS_8BIT && paletteCaps::allow256 == DDPCAPS_ALLOW256);
// These sizes pin the structure layouts that the dwSize fields announce; a different packing or
// header version fails to compile.
static_assert(sizeof(DDSURFACEDESC2) == 124 && sizeof(DDBLTFX) == 100 && sizeof(DDPIXELFORMAT) == 32);

namespace {

Result Map(HRESULT code) {
    // The HRESULT is reinterpreted as a signed 32-bit value, so failures stay negative for
    // FromHresult.
    return FromHresult(static_cast<std::int32_t>(code));
}

RECT ToRect(const Rect& rect) {
    // The fields are copied one to one, with no check that right and bottom lie beyond left and
    // top.
    return RECT{static_cast<LONG>(rect.left), static_cast<LONG>(rect.top), static_cast<LONG>(rect.right),
                static_cast<LONG>(rect.bottom)};
}

template <typename Interface>
void ReleaseInterface(Interface*& object) {
    // The pointer is set to null after Release, so a second call, as from a destructor, does
    // nothing.
    if (object != nullptr) {
        object->Release();
        object = nullptr;
    }
}

// RGB565, the pixel format of every surface the show draws into.
DDPIXELFORMAT Rgb565Format() {
    DDPIXELFORMAT format{};
    format.dwSize = sizeof format;
    format.dwFlags = DDPF_RGB;
    format.dwRGBBitCount = 16;
    // The masks give red the top five bits, green the middle six and blue the low five, the layout
    // Rgb565ToXrgb8888 reads.
    format.dwRBitMask = 0xF800;
    format.dwGBitMask = 0x07E0;
    format.dwBBitMask = 0x001F;
    return format;
}

}  // namespace

HWND ToHwnd(WindowHandle window) {
    // A WindowHandle holds the window's handle as an integer, and this turns it back into the
    // pointer type the system expects.
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window));
}

Win32Clipper::~Win32Clipper() {
    ReleaseInterface(clipper);
}

Result Win32Clipper::SetWindow(WindowHandle window) {
    return Map(clipper->SetHWnd(0, ToHwnd(window)));
}

Result Win32Clipper::SetClipList(const RegionData& region) {
    // One block: the 32-byte header followed by the rectangles, as RGNDATA lays them out.
    std::vector<std::uint8_t> block(sizeof(RGNDATAHEADER) + region.rects.size() * sizeof(RECT));
    RGNDATAHEADER header{};
    // The header fields are taken from region as given, not recounted, so count and rectBytes must
    // agree with rects.
    header.dwSize = region.headerSize;
    header.iType = region.type;
    header.nCount = region.count;
    header.nRgnSize = region.rectBytes;
    header.rcBound = ToRect(region.bounds);
    std::memcpy(block.data(), &header, sizeof header);
    for (std::size_t i = 0; i < region.rects.size(); ++i) {
        const RECT rect = ToRect(region.rects[i]);
        std::memcpy(block.data() + sizeof header + i * sizeof(RECT), &rect, sizeof rect);
    }
    return Map(clipper->SetClipList(reinterpret_cast<RGNDATA*>(block.data()), 0));
}

Win32Palette::~Win32Palette() {
    ReleaseInterface(palette);
}

std::array<PaletteEntry, 256> Win32Palette::Entries() const {
    PALETTEENTRY raw[256] = {};
    std::array<PaletteEntry, 256> entries{};
    // All 256 entries are read from index 0; if the read fails, every entry comes back zeroed.
    if (SUCCEEDED(palette->GetEntries(0, 0, 256, raw))) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            entries[i] = {raw[i].peRed, raw[i].peGreen, raw[i].peBlue, raw[i].peFlags};
        }
    }
    return entries;
}

Win32Surface::~Win32Surface() {
    // The attached back buffer and the staging copy go before the surface that holds them.
    attached.reset();
    staging.reset();
    ReleaseInterface(surface);
}

int Win32Surface::Depth() {
    // A depth of 0 means not read yet, and a failed read leaves it at 0, so the next call tries
    // again; the cached value decides between a direct and a converting copy.
    if (depth == 0) {
        PixelFormat format;
        if (!Failed(GetPixelFormat(format))) {
            depth = format.bitsPerPixel;
        }
    }
    return depth;
}

Result Win32Surface::Lock(LockedArea& out) {
    DDSURFACEDESC2 description{};
    description.dwSize = sizeof description;
    // The whole surface is locked, and DDLOCK_WAIT waits while the surface is busy instead of
    // failing.
    const Result locked = Map(surface->Lock(nullptr, &description, DDLOCK_WAIT, nullptr));
    if (!Failed(locked)) {
        out.pixels = static_cast<std::uint8_t*>(description.lpSurface);
        // The pitch is the row stride in bytes and may exceed width times pixel size, so rows must
        // be stepped by it.
        out.pitch = static_cast<std::int32_t>(description.lPitch);
    }
    return locked;
}

Result Win32Surface::Unlock() {
    return Map(surface->Unlock(nullptr));
}

Result Win32Surface::Blt(const Rect* destination, VideoSurface* source, const Rect* sourceArea, std::uint32_t flags,
                         const BlitEffects* effects) {
    auto* from = dynamic_cast<Win32Surface*>(source);
    // A source from another backend cannot be blitted here; a null source, as for a colour fill,
    // skips the depth check.
    if (source != nullptr && from == nullptr) {
        return result::invalidParams;
    }
    // Surfaces of differing depth are copied through ConvertingBlt instead of being handed
    // straight to DirectDraw.
    if (from != nullptr && from->Depth() != Depth()) {
        return ConvertingBlt(destination, *from, sourceArea, flags);
    }
    RECT to{};
    RECT within{};
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    // Only the fill colour is passed on, and fx goes to DirectDraw only when effects were given.
    if (effects != nullptr) {
        fx.dwFillColor = effects->fillColor;
    }
    if (destination != nullptr) {
        to = ToRect(*destination);
    }
    if (sourceArea != nullptr) {
        within = ToRect(*sourceArea);
    }
    // Null rectangles stay null, so DirectDraw takes the whole surface on that side.
    return Map(surface->Blt(destination != nullptr ? &to : nullptr, from != nullptr ? from->surface : nullptr,
                            sourceArea != nullptr ? &within : nullptr, flags, effects != nullptr ? &fx : nullptr));
}

Result Win32Surface::ConvertingBlt(const Rect* destination, Win32Surface& source, const Rect* sourceArea,
                                   std::uint32_t flags) {
    // Only 16-bit sources onto 32-bit targets are converted, and source colour keying is refused
    // on this path.
    if (source.Depth() != 16 || Depth() != 32 || (flags & blit::keySource) != 0) {
        return result::unsupported;
    }
    SurfaceDescription size;
    if (Failed(source.GetSurfaceDescription(size))) {
        return result::failed;
    }
    // No area means the whole source; an area reaching past the source's edges is refused before
    // any pixel is read.
    const Rect area = sourceArea != nullptr ? *sourceArea : Rect{0, 0, size.width, size.height};
    if (area.IsEmpty() || area.left < 0 || area.top < 0 || area.right > size.width || area.bottom > size.height) {
        return result::invalidParams;
    }
    SurfaceDescription stagingSize;
    // The staging copy is kept between calls and remade only when the area's size changes, for
    // example from 640 by 480 to 320 by 240.
    if (staging == nullptr || Failed(staging->GetSurfaceDescription(stagingSize)) ||
        stagingSize.width != area.Width() || stagingSize.height != area.Height()) {
        staging.reset();
        IDirectDraw7* directDraw = nullptr;
        // GetDDInterface hands out a counted reference to the object that made this surface, and
        // it is released right after CreateSurface.
        if (FAILED(surface->GetDDInterface(reinterpret_cast<void**>(&directDraw))) || directDraw == nullptr) {
            return result::failed;
        }
        // No pixel format given: the staging surface takes the display's, which is this surface's.
        DDSURFACEDESC2 description{};
        description.dwSize = sizeof description;
        description.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        description.dwWidth = static_cast<DWORD>(area.Width());
        description.dwHeight = static_cast<DWORD>(area.Height());
        description.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
        IDirectDrawSurface7* created = nullptr;
        const HRESULT made = directDraw->CreateSurface(&description, &created, nullptr);
        directDraw->Release();
        if (FAILED(made) || created == nullptr) {
            return Map(made);
        }
        // The staging surface has this surface's depth, so the final Blt below takes the direct
        // path and does not convert again.
        staging = std::make_unique<Win32Surface>(created);
    }
    LockedArea from;
    LockedArea to;
    // The source is locked first and the staging copy second; if the second lock fails, the first
    // is undone so that no surface stays locked.
    if (Failed(source.Lock(from))) {
        return result::locked;
    }
    if (Failed(staging->Lock(to))) {
        (void)source.Unlock();
        return result::locked;
    }
    const auto width = static_cast<std::size_t>(area.Width());
    for (std::int32_t y = 0; y < area.Height(); ++y) {
        // The source row starts 2 bytes per pixel into its line: with area.left 10 and area.top 5,
        // row y begins at (5 + y) * pitch + 20, while staging rows start at column 0.
        const std::uint8_t* row = from.pixels + static_cast<std::ptrdiff_t>(area.top + y) * from.pitch + 2 * area.left;
        std::uint8_t* out = to.pixels + static_cast<std::ptrdiff_t>(y) * to.pitch;
        ConvertRow({reinterpret_cast<const std::uint16_t*>(row), width}, {reinterpret_cast<std::uint32_t*>(out), width});
    }
    (void)staging->Unlock();
    (void)source.Unlock();
    const Rect whole{0, 0, area.Width(), area.Height()};
    // The staging copy is blitted whole, with the caller's flags and no effects.
    return Blt(destination, staging.get(), &whole, flags, nullptr);
}

Result Win32Surface::Flip(VideoSurface* target, std::uint32_t flags) {
    auto* to = dynamic_cast<Win32Surface*>(target);
    // A target that is null or not a Win32Surface becomes null, which lets DirectDraw flip to the
    // next surface in the chain.
    return Map(surface->Flip(to != nullptr ? to->surface : nullptr, flags));
}

Result Win32Surface::GetAttachedSurface(std::uint32_t wanted, VideoSurface*& out) {
    out = nullptr;
    DDSCAPS2 attachCaps{};
    attachCaps.dwCaps = wanted;
    IDirectDrawSurface7* found = nullptr;
    const Result got = Map(surface->GetAttachedSurface(&attachCaps, &found));
    if (Failed(got) || found == nullptr) {
        // A success that returns no surface is still reported as a failure.
        return Failed(got) ? got : result::failed;
    }
    // The wrapper is owned by this surface, so out stays valid only while this surface lives and
    // until the next call replaces it.
    attached = std::make_unique<Win32Surface>(found);
    out = attached.get();
    return result::ok;
}

Result Win32Surface::GetPixelFormat(PixelFormat& out) {
    DDPIXELFORMAT format{};
    format.dwSize = sizeof format;
    const Result read = Map(surface->GetPixelFormat(&format));
    if (!Failed(read)) {
        // Only the RGB bit count and the three masks are copied; no other pixel-format detail is
        // reported.
        out.bitsPerPixel = static_cast<std::int32_t>(format.dwRGBBitCount);
        out.redMask = format.dwRBitMask;
        out.greenMask = format.dwGBitMask;
        out.blueMask = format.dwBBitMask;
    }
    return read;
}

Result Win32Surface::GetSurfaceDescription(SurfaceDescription& out) {
    DDSURFACEDESC2 description{};
    description.dwSize = sizeof description;
    // out.flags goes in with the request and is replaced by the flags DirectDraw reports as
    // filled.
    description.dwFlags = out.flags;
    const Result read = Map(surface->GetSurfaceDesc(&description));
    if (!Failed(read)) {
        out.flags = description.dwFlags;
        out.caps = description.ddsCaps.dwCaps;
        out.width = static_cast<std::int32_t>(description.dwWidth);
        out.height = static_cast<std::int32_t>(description.dwHeight);
        out.backBufferCount = static_cast<std::int32_t>(description.dwBackBufferCount);
    }
    return read;
}

Result Win32Surface::SetColorKey(std::uint32_t flags, std::uint32_t low, std::uint32_t high) {
    // low and high bound the range of colours taken as the key, and equal values key a single
    // colour.
    DDCOLORKEY key{low, high};
    return Map(surface->SetColorKey(flags, &key));
}

Result Win32Surface::SetClipper(std::shared_ptr<Clipper> clipper) {
    auto* own = dynamic_cast<Win32Clipper*>(clipper.get());
    // A clipper from another backend is refused, while a null one detaches the current clipper.
    if (clipper != nullptr && own == nullptr) {
        return result::invalidParams;
    }
    const Result set = Map(surface->SetClipper(own != nullptr ? own->Get() : nullptr));
    if (!Failed(set)) {
        // The shared pointer is held only once DirectDraw has accepted the clipper, which keeps
        // the wrapper alive while it is attached; a null clipper drops the one held.
        clipperInUse = std::move(clipper);
    }
    return set;
}

Result Win32Surface::SetPalette(std::shared_ptr<Palette> palette) {
    auto* own = dynamic_cast<Win32Palette*>(palette.get());
    // The same rules as SetClipper hold: foreign palettes are refused, and the held palette
    // changes only on success.
    if (palette != nullptr && own == nullptr) {
        return result::invalidParams;
    }
    const Result set = Map(surface->SetPalette(own != nullptr ? own->Get() : nullptr));
    if (!Failed(set)) {
        paletteInUse = std::move(palette);
    }
    return set;
}

Result Win32Surface::Restore() {
    // Restore brings back a lost surface's memory but not its pixels, so the caller redraws
    // afterwards.
    return Map(surface->Restore());
}

Result Win32Surface::GetDC(DeviceContext*& out) {
    out = nullptr;
    HDC dc = nullptr;
    const Result got = Map(surface->GetDC(&dc));
    if (!Failed(got)) {
        // Each surface has a single lent context, reused by every GetDC call, and its dc is set
        // only while it is lent.
        context.dc = dc;
        out = &context;
    }
    return got;
}

Result Win32Surface::ReleaseDC(DeviceContext* lent) {
    // Only this surface's own context can be released, and only while it is lent; a second release
    // is refused because dc has been cleared.
    if (lent != &context || context.dc == nullptr) {
        return result::invalidParams;
    }
    const Result released = Map(surface->ReleaseDC(context.dc));
    context.dc = nullptr;
    return released;
}

Win32VideoDevice::~Win32VideoDevice() {
    ReleaseInterface(directDraw);
}

Result Win32VideoDevice::SetCooperativeLevel(WindowHandle window, std::uint32_t flags) {
    return Map(directDraw->SetCooperativeLevel(ToHwnd(window), flags));
}

Result Win32VideoDevice::SetDisplayMode(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel,
                                        std::int32_t refreshRate, std::uint32_t flags) {
    // A refresh rate of 0 lets DirectDraw pick its default.
    return Map(directDraw->SetDisplayMode(static_cast<DWORD>(width), static_cast<DWORD>(height),
                                          static_cast<DWORD>(bitsPerPixel), static_cast<DWORD>(refreshRate), flags));
}

Result Win32VideoDevice::CreateSurface(const SurfaceDescription& wanted, std::unique_ptr<VideoSurface>& out) {
    out.reset();
    DDSURFACEDESC2 description{};
    description.dwSize = sizeof description;
    // The request's flags and caps are passed through, and DirectDraw reads only the fields they
    // select.
    description.dwFlags = wanted.flags;
    description.ddsCaps.dwCaps = wanted.caps;
    description.dwWidth = static_cast<DWORD>(wanted.width);
    description.dwHeight = static_cast<DWORD>(wanted.height);
    description.dwBackBufferCount = static_cast<DWORD>(wanted.backBufferCount);

    // The show draws 16-bit pixels into every surface it makes. On a desktop of another depth (the
    // windowed variant; 32 bits under Wine) off-screen surfaces are made RGB565 explicitly, and
    // copies onto the primary are converted (Win32Surface::ConvertingBlt).
    DDSURFACEDESC2 mode{};
    mode.dwSize = sizeof mode;
    const bool offscreen = (wanted.caps & DDSCAPS_PRIMARYSURFACE) == 0;
    // The primary surface always has the display's format, so only off-screen surfaces are given
    // RGB565; if the mode cannot be read, no format is forced.
    if (offscreen && SUCCEEDED(directDraw->GetDisplayMode(&mode)) && mode.ddpfPixelFormat.dwRGBBitCount != 16) {
        description.dwFlags |= DDSD_PIXELFORMAT;
        description.ddpfPixelFormat = Rgb565Format();
    }
    IDirectDrawSurface7* created = nullptr;
    HRESULT made = directDraw->CreateSurface(&description, &created, nullptr);
    // The retry happens only for off-screen surfaces that asked for video memory; any other
    // failure is returned at once.
    if (FAILED(made) && offscreen && (description.ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY) != 0) {
        // Video memory is a preference: it may be full, refuse a format other than the display's,
        // or not exist (Wine without 3D support); system memory always holds the surface.
        description.ddsCaps.dwCaps = (description.ddsCaps.dwCaps & ~DWORD{DDSCAPS_VIDEOMEMORY}) | DDSCAPS_SYSTEMMEMORY;
        made = directDraw->CreateSurface(&description, &created, nullptr);
    }
    if (FAILED(made) || created == nullptr) {
        // A success without a surface is reported as result::failed.
        return FAILED(made) ? Map(made) : result::failed;
    }
    out = std::make_unique<Win32Surface>(created);
    return result::ok;
}

Result Win32VideoDevice::CreateClipper(std::uint32_t flags, std::shared_ptr<Clipper>& out) {
    out.reset();
    IDirectDrawClipper* created = nullptr;
    const HRESULT made = directDraw->CreateClipper(flags, &created, nullptr);
    if (FAILED(made) || created == nullptr) {
        return FAILED(made) ? Map(made) : result::failed;
    }
    // Clippers and palettes are shared because each surface that uses one keeps a reference to it
    // through SetClipper or SetPalette.
    out = std::make_shared<Win32Clipper>(created);
    return result::ok;
}

Result Win32VideoDevice::CreatePalette(std::uint32_t flags, const std::array<PaletteEntry, 256>& entries,
                                       std::shared_ptr<Palette>& out) {
    out.reset();
    PALETTEENTRY raw[256] = {};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The platform entries are copied field by field, all 256 of them, into DirectDraw's
        // PALETTEENTRY layout.
        raw[i] = {entries[i].red, entries[i].green, entries[i].blue, entries[i].flags};
    }
    IDirectDrawPalette* created = nullptr;
    const HRESULT made = directDraw->CreatePalette(flags, raw, &created, nullptr);
    if (FAILED(made) || created == nullptr) {
        return FAILED(made) ? Map(made) : result::failed;
    }
    out = std::make_shared<Win32Palette>(created);
    return result::ok;
}

Result Win32VideoSystem::CreateDevice(std::unique_ptr<VideoDevice>& out) {
    out.reset();
    IDirectDraw* first = nullptr;
    // A null GUID asks for the primary display driver.
    const HRESULT created = DirectDrawCreate(nullptr, &first, nullptr);
    if (FAILED(created) || first == nullptr) {
        return FAILED(created) ? Map(created) : result::failed;
    }
    IDirectDraw7* version7 = nullptr;
    const HRESULT asked = first->QueryInterface(IID_IDirectDraw7, reinterpret_cast<void**>(&version7));
    // The first interface is released whether or not the query worked, because the version-7
    // interface holds its own reference.
    first->Release();
    if (FAILED(asked) || version7 == nullptr) {
        return FAILED(asked) ? Map(asked) : result::failed;
    }
    // The device owns version7 and releases it when it is destroyed.
    out = std::make_unique<Win32VideoDevice>(version7);
    return result::ok;
}

}  // namespace platform::win32
