/*
 * Implements a surface whose pixels live in a SurfacePixels buffer, guarded by three flags. The
 * locked and contextOut flags mark the pixels as handed out, and lost marks memory that must be
 * restored before use. Lock and GetDC go through HandOutResult, while Blt and Flip refuse when
 * either surface involved is lost or busy. Blt cuts its destination to the clipper's areas and the
 * surface, then fills or copies through SurfacePixels; on a windowed primary it then presents the
 * window's client area. Flip presents the back buffer and swaps memory with it. A presenter
 * reporting surfaceLost makes the shared state lose every registered surface.
 */
#include "platform/common/SoftSurface.h"

#include <span>
#include <utility>

#include "platform/common/SoftVideoShared.h"

namespace platform::common {
namespace {

bool IsInverted(const Rect& area) { return area.right < area.left || area.bottom < area.top; }

}  // namespace

// shared is declared before pixels, so it is already set when the row padding is read here;
// context only stores a reference to this surface.
SoftSurface::SoftSurface(std::shared_ptr<SoftVideoShared> owner, std::uint32_t surfaceCaps, std::int32_t surfaceWidth,
                         std::int32_t surfaceHeight, std::int32_t depth)
    : shared(std::move(owner)), caps(surfaceCaps),
      pixels(surfaceWidth, surfaceHeight, depth, shared->config.rowPadding), context(*this) {
    // Registered for LoseAll and SurfaceCount; the destructor removes the entry, so the list never
    // holds a destroyed surface.
    shared->surfaces.push_back(this);
}

SoftSurface::~SoftSurface() { std::erase(shared->surfaces, this); }

Result SoftSurface::Lock(LockedArea& out) {
    if (const auto fault = shared->faults.Check("Lock")) {
        return *fault;
    }
    // A second Lock while locked, or a Lock while the context is out, is refused as locked; a lost
    // surface answers surfaceLost first.
    if (const Result refused = HandOutResult(); Failed(refused)) {
        return refused;
    }
    locked = true;
    out.pixels = pixels.Data();
    out.pitch = pixels.Pitch();
    return result::ok;
}

Result SoftSurface::Unlock() {
    if (const auto fault = shared->faults.Check("Unlock")) {
        return *fault;
    }
    // Unlock does not check lost, so a lock taken before the loss can still be given back.
    if (!locked) {
        return result::notLocked;
    }
    locked = false;
    return result::ok;
}

Result SoftSurface::GetAttachedSurface(std::uint32_t wanted, VideoSurface*& out) {
    if (const auto fault = shared->faults.Check("GetAttachedSurface")) {
        return *fault;
    }
    // Only the exact back-buffer caps value is understood, and only a flipping primary has a back
    // buffer to give.
    if (wanted != caps::backBuffer || backBuffer == nullptr) {
        return result::failed;
    }
    out = backBuffer.get();
    return result::ok;
}

Result SoftSurface::GetPixelFormat(PixelFormat& out) {
    if (const auto fault = shared->faults.Check("GetPixelFormat")) {
        return *fault;
    }
    // The masks stay zero for 8-bit surfaces, whose pixels are palette indices.
    out = PixelFormat{pixels.BitsPerPixel(), 0, 0, 0};
    if (pixels.BitsPerPixel() == 16) {
        out.redMask = 0xF800;
        out.greenMask = 0x07E0;
        out.blueMask = 0x001F;
    }
    return result::ok;
}

Result SoftSurface::GetSurfaceDescription(SurfaceDescription& out) {
    if (const auto fault = shared->faults.Check("GetSurfaceDescription")) {
        return *fault;
    }
    out = SurfaceDescription{descriptionFlags::caps | descriptionFlags::width | descriptionFlags::height, caps,
                             pixels.Width(), pixels.Height(), 0};
    if (backBuffer != nullptr) {
        out.flags |= descriptionFlags::backBufferCount;
        out.backBufferCount = 1;
    }
    return result::ok;
}

Result SoftSurface::SetColorKey(std::uint32_t flags, std::uint32_t low, std::uint32_t high) {
    if (const auto fault = shared->faults.Check("SetColorKey")) {
        return *fault;
    }
    // Because high < low is refused, a stored key range is never the empty one that Blt uses for a
    // plain copy.
    if ((flags & colorKey::sourceBlit) == 0 || high < low) {
        return result::invalidParams;
    }
    hasKey = true;
    keyLow = low;
    keyHigh = high;
    return result::ok;
}

Result SoftSurface::SetClipper(std::shared_ptr<Clipper> newClipper) {
    if (const auto fault = shared->faults.Check("SetClipper")) {
        return *fault;
    }
    // Null is allowed and removes the clipper. Any clipper kind other than SoftClipper is refused,
    // which the static cast below relies on.
    if (newClipper != nullptr && dynamic_cast<SoftClipper*>(newClipper.get()) == nullptr) {
        return result::invalidParams;
    }
    // The clipper it replaces is let go here; the caller's own reference keeps it alive if it wants.
    clipper = std::static_pointer_cast<SoftClipper>(std::move(newClipper));
    return result::ok;
}

Result SoftSurface::SetPalette(std::shared_ptr<Palette> newPalette) {
    if (const auto fault = shared->faults.Check("SetPalette")) {
        return *fault;
    }
    if (pixels.BitsPerPixel() != 8) {
        return result::unsupported;
    }
    palette = std::move(newPalette);
    // Copied now, so frames carry the entries without asking the palette again. Clearing the
    // palette leaves 256 zero entries here, but Context::Target then gives an empty span.
    paletteEntries = palette == nullptr ? std::array<PaletteEntry, 256>{} : palette->Entries();
    return result::ok;
}

Result SoftSurface::Restore() {
    if (const auto fault = shared->faults.Check("Restore")) {
        return *fault;
    }
    if (lost) {
        // The memory came back, but not what was in it.
        pixels.Clear();
        lost = false;
    }
    // Restoring the primary also restores its attached back buffer, which is cleared as well.
    if (backBuffer != nullptr && backBuffer->lost) {
        backBuffer->pixels.Clear();
        backBuffer->lost = false;
    }
    return result::ok;
}

Result SoftSurface::GetDC(DeviceContext*& out) {
    if (const auto fault = shared->faults.Check("GetDC")) {
        return *fault;
    }
    if (const Result refused = HandOutResult(); Failed(refused)) {
        return refused;
    }
    contextOut = true;
    out = &context;
    return result::ok;
}

Result SoftSurface::ReleaseDC(DeviceContext* given) {
    if (const auto fault = shared->faults.Check("ReleaseDC")) {
        return *fault;
    }
    // Only the one context this surface handed out can be given back, and only while it is out.
    if (!contextOut || given != &context) {
        return result::invalidParams;
    }
    contextOut = false;
    return result::ok;
}

Result SoftSurface::HandOutResult() const {
    if (lost) {
        return result::surfaceLost;
    }
    if (Busy()) {
        return result::locked;
    }
    return result::ok;
}

PixelTarget SoftSurface::Context::Target() {
    if (!surface.contextOut) {
        // Null pixels make StretchBlt refuse to draw through a context that is not out.
        return PixelTarget{};
    }
    const std::span<const PaletteEntry> entries =
        surface.palette == nullptr ? std::span<const PaletteEntry>{} : surface.paletteEntries;
    SurfacePixels& target = surface.pixels;
    return PixelTarget{target.Data(), target.Width(), target.Height(), target.Pitch(), target.BitsPerPixel(), entries};
}

bool SoftSurface::ClipAreas(const Rect& area, std::vector<Rect>& out) const {
    out.clear();
    if (clipper == nullptr) {
        // Example: with no clipper, an area with left and top -10 and right and bottom 50 on a 640
        // x 480 surface becomes (0, 0, 50, 50).
        out.push_back(Intersect(area, pixels.Bounds()));
    } else {
        // A clipper that cannot give its areas makes Blt answer noClipList.
        if (!clipper->Areas(out)) {
            return false;
        }
        for (Rect& clip : out) {
            clip = Intersect(Intersect(clip, area), pixels.Bounds());
        }
    }
    // Pieces wholly outside the area or the surface drop out, so out may end up empty, and Blt
    // then draws nothing.
    std::erase_if(out, [](const Rect& clip) { return clip.IsEmpty(); });
    return true;
}

Frame SoftSurface::FrameOf(const Rect& area, WindowHandle window) const {
    Frame frame;
    frame.window = window;
    // The frame points into this surface's memory at the area's corner and keeps the full row
    // pitch, so its rows step through the whole buffer.
    frame.pixels = pixels.At(area.left, area.top);
    frame.width = area.Width();
    frame.height = area.Height();
    frame.pitch = pixels.Pitch();
    frame.bitsPerPixel = pixels.BitsPerPixel();
    if (pixels.BitsPerPixel() == 8) {
        frame.palette = paletteEntries;
    }
    return frame;
}

Result SoftSurface::PresentWindow() {
    // No clipper, a clipper without a window, no areas, or no overlap with the surface all present
    // nothing and still succeed.
    if (clipper == nullptr || clipper->Window() == 0) {
        return result::ok;
    }
    if (!clipper->Areas(windowAreas) || windowAreas.empty()) {
        return result::ok;
    }
    // The first area the clipper gives is taken as the window's client area.
    const Rect client = Intersect(windowAreas.front(), pixels.Bounds());
    if (client.IsEmpty()) {
        return result::ok;
    }
    // When the presenter loses the display, every surface is lost, and the result still goes back
    // to the Blt caller.
    const Result shown = shared->presenter.Present(FrameOf(client, clipper->Window()));
    if (shown == result::surfaceLost) {
        shared->LoseAll();
    }
    return shown;
}

Result SoftSurface::Blt(const Rect* destination, VideoSurface* source, const Rect* sourceArea, std::uint32_t flags,
                        const BlitEffects* effects) {
    if (const auto fault = shared->faults.Check("Blt")) {
        return *fault;
    }
    auto* softSource = dynamic_cast<SoftSurface*>(source);
    // A null source is allowed, for a colour fill.
    if (source != nullptr && softSource == nullptr) {
        return result::invalidParams;
    }
    if (lost || (softSource != nullptr && softSource->lost)) {
        return result::surfaceLost;
    }
    if (Busy() || (softSource != nullptr && softSource->Busy())) {
        return result::locked;
    }
    // Without a destination rectangle the whole surface is the target. Inverted rectangles are
    // refused, while empty ones pass.
    const Rect target = destination != nullptr ? *destination : pixels.Bounds();
    if (IsInverted(target)) {
        return result::invalidParams;
    }
    std::vector<Rect>& areas = clipAreas;
    if (!ClipAreas(target, areas)) {
        return result::noClipList;
    }
    // A fill needs effects for its colour and ignores any source.
    if ((flags & blit::colorFill) != 0) {
        if (effects == nullptr) {
            return result::invalidParams;
        }
        pixels.Fill(areas, effects->fillColor);
    } else {
        if (softSource == nullptr) {
            return result::invalidParams;
        }
        const Rect from = sourceArea != nullptr ? *sourceArea : softSource->pixels.Bounds();
        if (IsInverted(from)) {
            return result::invalidParams;
        }
        const bool keyed = (flags & blit::keySource) != 0;
        if (keyed && !softSource->hasKey) {
            return result::invalidParams;
        }
        // An empty source or destination draws nothing and returns before the desktop is
        // presented.
        if (target.IsEmpty() || from.IsEmpty()) {
            return result::ok;
        }
        // A plain copy is a keyed one with the empty range low > high.
        const std::uint32_t low = keyed ? softSource->keyLow : 1;
        const std::uint32_t high = keyed ? softSource->keyHigh : 0;
        if (const Result copied = pixels.Copy(areas, target, softSource->pixels, from, low, high); Failed(copied)) {
            return copied;
        }
    }
    // A windowed primary is the desktop: what lands in the window's client area is shown.
    if ((caps & caps::primarySurface) != 0 && backBuffer == nullptr) {
        return PresentWindow();
    }
    return result::ok;
}

Result SoftSurface::Flip(VideoSurface* target, std::uint32_t /*flags*/) {
    if (const auto fault = shared->faults.Check("Flip")) {
        return *fault;
    }
    if (backBuffer == nullptr) {
        return result::wrongMode;
    }
    // The target may be null or this chain's back buffer, nothing else.
    if (target != nullptr && target != backBuffer.get()) {
        return result::invalidParams;
    }
    if (lost || backBuffer->lost) {
        return result::surfaceLost;
    }
    if (Busy() || backBuffer->Busy()) {
        return result::locked;
    }
    // The frame goes to the display state's window. On an 8-bit chain it takes the primary's
    // palette rather than the back buffer's.
    Frame frame = backBuffer->FrameOf(backBuffer->pixels.Bounds(), shared->display.window);
    if (pixels.BitsPerPixel() == 8) {
        frame.palette = paletteEntries;
    }
    const Result shown = shared->presenter.Present(frame);
    if (shown == result::surfaceLost) {
        shared->LoseAll();
    }
    // On any failure the buffers are not swapped, so the back buffer still holds the frame that
    // failed to show.
    if (Failed(shown)) {
        return shown;
    }
    // The shown frame becomes the front; the back buffer now holds the frame shown before it.
    pixels.SwapMemory(backBuffer->pixels);
    return result::ok;
}

}  // namespace platform::common
