// platform/common/SoftSurface.h: the surface of the software video device: locking, blits through its
// clipper, flipping a chain of two, lost and restored memory, and the drawing context it hands out.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/VideoDevice.h"
#include "platform/common/Presenter.h"
#include "platform/common/SoftClipper.h"
#include "platform/common/SurfaceContext.h"
#include "platform/common/SurfacePixels.h"

namespace platform::common {

struct SoftVideoShared;

// Registers itself with the shared state while alive, so LoseAll reaches it. The primary of a flipping
// chain owns its back buffer. A primary without one is the desktop: what a blit puts into the client
// area of its clipper's window is presented.
class SoftSurface : public VideoSurface {
public:
    SoftSurface(std::shared_ptr<SoftVideoShared> owner, std::uint32_t surfaceCaps, std::int32_t surfaceWidth,
                std::int32_t surfaceHeight, std::int32_t depth);
    ~SoftSurface() override;

    SoftSurface(const SoftSurface&) = delete;
    SoftSurface& operator=(const SoftSurface&) = delete;

    void AttachBackBuffer(std::unique_ptr<SoftSurface> surface) { backBuffer = std::move(surface); }
    void MarkLost() { lost = true; }

    Result Lock(LockedArea& out) override;
    Result Unlock() override;
    Result Blt(const Rect* destination, VideoSurface* source, const Rect* sourceArea, std::uint32_t flags,
               const BlitEffects* effects) override;
    Result Flip(VideoSurface* target, std::uint32_t flags) override;
    Result GetAttachedSurface(std::uint32_t wanted, VideoSurface*& out) override;
    Result GetPixelFormat(PixelFormat& out) override;
    Result GetSurfaceDescription(SurfaceDescription& out) override;
    Result SetColorKey(std::uint32_t flags, std::uint32_t low, std::uint32_t high) override;
    Result SetClipper(std::shared_ptr<Clipper> newClipper) override;
    Result SetPalette(std::shared_ptr<Palette> newPalette) override;
    Result Restore() override;
    Result GetDC(DeviceContext*& out) override;
    Result ReleaseDC(DeviceContext* given) override;

private:
    // The pixels of the surface, while its context is out.
    class Context : public SurfaceContext {
    public:
        explicit Context(SoftSurface& owner) : surface(owner) {}
        PixelTarget Target() override;

    private:
        SoftSurface& surface;
    };

    [[nodiscard]] bool Busy() const { return locked || contextOut; }
    // What Lock and GetDC answer before they hand the pixels out: refused while lost or already out.
    [[nodiscard]] Result HandOutResult() const;
    // The parts of `area` the destination may be written in: cut to the clipper and to the surface.
    [[nodiscard]] bool ClipAreas(const Rect& area, std::vector<Rect>& out) const;
    [[nodiscard]] Frame FrameOf(const Rect& area, WindowHandle window) const;
    Result PresentWindow();

    std::shared_ptr<SoftVideoShared> shared;
    std::uint32_t caps;
    SurfacePixels pixels;
    bool locked = false;
    bool contextOut = false;
    bool lost = false;
    bool hasKey = false;
    std::uint32_t keyLow = 0;
    std::uint32_t keyHigh = 0;
    std::shared_ptr<SoftClipper> clipper;
    std::shared_ptr<Palette> palette;
    std::array<PaletteEntry, 256> paletteEntries{};
    std::unique_ptr<SoftSurface> backBuffer;  // primary of a flipping chain only
    Context context;
    // Kept between calls so that blits, which run many times a frame, allocate nothing once warm.
    std::vector<Rect> clipAreas;
    std::vector<Rect> windowAreas;
};

}  // namespace platform::common
