#include "platform/common/SoftVideo.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/common/PixelRuns.h"
#include "platform/common/SurfaceContext.h"

namespace platform::common {

class SoftSurface;

// State every object made by one SoftVideo shares; kept alive by each of them.
struct SoftVideoShared {
    Presenter& presenter;
    WindowSystem& windows;
    FaultInjector& faults;
    VideoConfig config;
    DisplayState display;
    std::vector<SoftSurface*> surfaces;  // alive now, for LoseSurfaces

    [[nodiscard]] std::int32_t CurrentDepth() const {
        return display.modeSet ? display.bitsPerPixel : config.desktopBitsPerPixel;
    }
    void LoseAll();
};

namespace {

constexpr std::int32_t maxSurfaceSide = 16384;

Rect Intersect(const Rect& a, const Rect& b) {
    return Rect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

bool IsInverted(const Rect& area) { return area.right < area.left || area.bottom < area.top; }

class SoftClipper : public Clipper {
public:
    explicit SoftClipper(std::shared_ptr<SoftVideoShared> owner) : shared(std::move(owner)) {}

    Result SetWindow(WindowHandle handle) override {
        if (const auto fault = shared->faults.Check("SetWindow")) {
            return *fault;
        }
        window = handle;
        rects.clear();
        hasList = false;
        return result::ok;
    }

    Result SetClipList(const RegionData& region) override {
        if (const auto fault = shared->faults.Check("SetClipList")) {
            return *fault;
        }
        if (region.count != region.rects.size()) {
            return result::invalidParams;
        }
        rects.assign(region.rects.begin(), region.rects.end());
        hasList = true;
        window = 0;
        return result::ok;
    }

    // The areas, in destination coordinates, that a blit may write; none when it has nothing to cut to.
    [[nodiscard]] bool Areas(std::vector<Rect>& out) const {
        out.clear();
        if (hasList) {
            out = rects;
            return true;
        }
        if (window == 0) {
            return false;
        }
        Rect client;
        Point origin;
        if (shared->windows.GetClientRect(window, client) && shared->windows.ClientToScreen(window, origin)) {
            out.push_back(Rect{client.left + origin.x, client.top + origin.y, client.right + origin.x,
                               client.bottom + origin.y});
        }
        return true;
    }

    [[nodiscard]] WindowHandle Window() const { return window; }

private:
    std::shared_ptr<SoftVideoShared> shared;
    WindowHandle window = 0;
    std::vector<Rect> rects;
    bool hasList = false;
};

class SoftPalette : public Palette {
public:
    explicit SoftPalette(const std::array<PaletteEntry, 256>& values) : entries(values) {}
    std::array<PaletteEntry, 256> Entries() const override { return entries; }

private:
    std::array<PaletteEntry, 256> entries;
};

}  // namespace

class SoftSurface : public VideoSurface {
public:
    SoftSurface(std::shared_ptr<SoftVideoShared> owner, std::uint32_t surfaceCaps, std::int32_t surfaceWidth,
                std::int32_t surfaceHeight, std::int32_t depth)
        : shared(std::move(owner)), caps(surfaceCaps), width(surfaceWidth), height(surfaceHeight), bitsPerPixel(depth),
          context(*this) {
        pitch = width * (bitsPerPixel / 8) + std::max(shared->config.rowPadding, 0);
        memory.assign(static_cast<std::size_t>(pitch) * static_cast<std::size_t>(height), 0);
        shared->surfaces.push_back(this);
    }

    ~SoftSurface() override { std::erase(shared->surfaces, this); }

    SoftSurface(const SoftSurface&) = delete;
    SoftSurface& operator=(const SoftSurface&) = delete;

    void AttachBackBuffer(std::unique_ptr<SoftSurface> surface) { backBuffer = std::move(surface); }
    void MarkLost() { lost = true; }

    Result Lock(LockedArea& out) override {
        if (const auto fault = shared->faults.Check("Lock")) {
            return *fault;
        }
        if (lost) {
            return result::surfaceLost;
        }
        if (locked || contextOut) {
            return result::locked;
        }
        locked = true;
        out.pixels = memory.data();
        out.pitch = pitch;
        return result::ok;
    }

    Result Unlock() override {
        if (const auto fault = shared->faults.Check("Unlock")) {
            return *fault;
        }
        if (!locked) {
            return result::notLocked;
        }
        locked = false;
        return result::ok;
    }

    Result Blt(const Rect* destination, VideoSurface* source, const Rect* sourceArea, std::uint32_t flags,
               const BlitEffects* effects) override;
    Result Flip(VideoSurface* target, std::uint32_t flags) override;

    Result GetAttachedSurface(std::uint32_t wanted, VideoSurface*& out) override {
        if (const auto fault = shared->faults.Check("GetAttachedSurface")) {
            return *fault;
        }
        if (wanted != caps::backBuffer || backBuffer == nullptr) {
            return result::failed;
        }
        out = backBuffer.get();
        return result::ok;
    }

    Result GetPixelFormat(PixelFormat& out) override {
        if (const auto fault = shared->faults.Check("GetPixelFormat")) {
            return *fault;
        }
        out = PixelFormat{bitsPerPixel, 0, 0, 0};
        if (bitsPerPixel == 16) {
            out.redMask = 0xF800;
            out.greenMask = 0x07E0;
            out.blueMask = 0x001F;
        }
        return result::ok;
    }

    Result GetSurfaceDescription(SurfaceDescription& out) override {
        if (const auto fault = shared->faults.Check("GetSurfaceDescription")) {
            return *fault;
        }
        out = SurfaceDescription{descriptionFlags::caps | descriptionFlags::width | descriptionFlags::height, caps,
                                 width, height, 0};
        if (backBuffer != nullptr) {
            out.flags |= descriptionFlags::backBufferCount;
            out.backBufferCount = 1;
        }
        return result::ok;
    }

    Result SetColorKey(std::uint32_t flags, std::uint32_t low, std::uint32_t high) override {
        if (const auto fault = shared->faults.Check("SetColorKey")) {
            return *fault;
        }
        if ((flags & colorKey::sourceBlit) == 0 || high < low) {
            return result::invalidParams;
        }
        hasKey = true;
        keyLow = low;
        keyHigh = high;
        return result::ok;
    }

    Result SetClipper(std::shared_ptr<Clipper> newClipper) override {
        if (const auto fault = shared->faults.Check("SetClipper")) {
            return *fault;
        }
        if (newClipper != nullptr && dynamic_cast<SoftClipper*>(newClipper.get()) == nullptr) {
            return result::invalidParams;
        }
        // The clipper it replaces is let go here; the caller's own reference keeps it alive if it wants.
        clipper = std::static_pointer_cast<SoftClipper>(std::move(newClipper));
        return result::ok;
    }

    Result SetPalette(std::shared_ptr<Palette> newPalette) override {
        if (const auto fault = shared->faults.Check("SetPalette")) {
            return *fault;
        }
        if (bitsPerPixel != 8) {
            return result::unsupported;
        }
        palette = std::move(newPalette);
        paletteEntries = palette == nullptr ? std::array<PaletteEntry, 256>{} : palette->Entries();
        return result::ok;
    }

    Result Restore() override {
        if (const auto fault = shared->faults.Check("Restore")) {
            return *fault;
        }
        if (lost) {
            // The memory came back, but not what was in it.
            std::fill(memory.begin(), memory.end(), std::uint8_t{0});
            lost = false;
        }
        if (backBuffer != nullptr && backBuffer->lost) {
            std::fill(backBuffer->memory.begin(), backBuffer->memory.end(), std::uint8_t{0});
            backBuffer->lost = false;
        }
        return result::ok;
    }

    Result GetDC(DeviceContext*& out) override {
        if (const auto fault = shared->faults.Check("GetDC")) {
            return *fault;
        }
        if (lost) {
            return result::surfaceLost;
        }
        if (locked || contextOut) {
            return result::locked;
        }
        contextOut = true;
        out = &context;
        return result::ok;
    }

    Result ReleaseDC(DeviceContext* given) override {
        if (const auto fault = shared->faults.Check("ReleaseDC")) {
            return *fault;
        }
        if (!contextOut || given != &context) {
            return result::invalidParams;
        }
        contextOut = false;
        return result::ok;
    }

private:
    class Context : public SurfaceContext {
    public:
        explicit Context(SoftSurface& owner) : surface(owner) {}
        PixelTarget Target() override {
            if (!surface.contextOut) {
                return PixelTarget{};
            }
            const std::span<const PaletteEntry> entries =
                surface.palette == nullptr ? std::span<const PaletteEntry>{} : surface.paletteEntries;
            return PixelTarget{surface.memory.data(), surface.width, surface.height, surface.pitch,
                               surface.bitsPerPixel, entries};
        }

    private:
        SoftSurface& surface;
    };

    [[nodiscard]] Rect Bounds() const { return Rect{0, 0, width, height}; }
    [[nodiscard]] bool Busy() const { return locked || contextOut; }
    // Copies `count` pixels, leaving out those whose value lies in low..high (an empty range when low > high).
    void CopyRun(std::uint8_t* to, const std::uint8_t* from, std::size_t count, std::uint32_t low,
                 std::uint32_t high) const {
        if (bitsPerPixel == 8) {
            CopyKeyedPixels8(to, from, count, low, high);
        } else {
            CopyKeyedPixels16(to, from, count, low, high);
        }
    }

    // Writes `count` pixels of `color` from `to` on.
    void FillRun(std::uint8_t* to, std::size_t count, std::uint32_t color) const {
        if (bitsPerPixel == 8) {
            std::memset(to, static_cast<int>(color & 0xFF), count);
        } else {
            FillPixels16(to, count, static_cast<std::uint16_t>(color & 0xFFFF));
        }
    }

    // First byte of row `y`; callers keep 0 <= y < height.
    [[nodiscard]] std::uint8_t* RowAt(std::int32_t y) {
        return memory.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch);
    }

    // The parts of `area` the destination may be written in: cut to the clipper and to the surface.
    [[nodiscard]] bool ClipAreas(const Rect& area, std::vector<Rect>& out) const;
    void Fill(const std::vector<Rect>& areas, std::uint32_t color);
    Result Copy(const std::vector<Rect>& areas, const Rect& destination, SoftSurface& source, const Rect& sourceArea,
                bool keyed);
    [[nodiscard]] const std::uint8_t* SourceMemory(const std::vector<Rect>& areas, const SoftSurface& source,
                                                   const Rect& sourceArea);
    void CopyStretchedRow(std::uint8_t* row, const std::uint8_t* sourceRow, const Rect& area,
                          std::uint32_t low, std::uint32_t high) const;
    [[nodiscard]] Frame FrameOf(const Rect& area, WindowHandle window) const;
    Result PresentWindow();

    std::shared_ptr<SoftVideoShared> shared;
    std::uint32_t caps;
    std::int32_t width;
    std::int32_t height;
    std::int32_t bitsPerPixel;
    std::int32_t pitch = 0;
    std::vector<std::uint8_t> memory;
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
    std::vector<std::int32_t> columns;  // source column of each destination column of a stretched area; -1 outside
    std::vector<std::uint8_t> snapshot;
};

void SoftVideoShared::LoseAll() {
    for (SoftSurface* surface : surfaces) {
        surface->MarkLost();
    }
}

bool SoftSurface::ClipAreas(const Rect& area, std::vector<Rect>& out) const {
    out.clear();
    if (clipper == nullptr) {
        out.push_back(Intersect(area, Bounds()));
    } else {
        if (!clipper->Areas(out)) {
            return false;
        }
        for (Rect& clip : out) {
            clip = Intersect(Intersect(clip, area), Bounds());
        }
    }
    std::erase_if(out, [](const Rect& clip) { return clip.IsEmpty(); });
    return true;
}

void SoftSurface::Fill(const std::vector<Rect>& areas, std::uint32_t color) {
    const auto bytesPerPixel = static_cast<std::size_t>(bitsPerPixel / 8);
    for (const Rect& area : areas) {
        const auto rowPixels = static_cast<std::size_t>(area.Width());
        // Whole rows without padding lie end to end: the whole back buffer, every frame, is one run.
        if (area.left == 0 && area.right == width && static_cast<std::size_t>(pitch) == rowPixels * bytesPerPixel) {
            FillRun(RowAt(area.top), rowPixels * static_cast<std::size_t>(area.Height()), color);
            continue;
        }
        for (std::int32_t y = area.top; y < area.bottom; ++y) {
            FillRun(RowAt(y) + static_cast<std::size_t>(area.left) * bytesPerPixel, rowPixels, color);
        }
    }
}

// A copy within one surface whose source overlaps what it writes reads from a snapshot, so
// overlapping rectangles come out right; every other copy reads the source itself.
const std::uint8_t* SoftSurface::SourceMemory(const std::vector<Rect>& areas, const SoftSurface& source,
                                              const Rect& sourceArea) {
    if (&source != this) {
        return source.memory.data();
    }
    const Rect read = Intersect(sourceArea, Bounds());
    const bool overlaps =
        std::any_of(areas.begin(), areas.end(), [&read](const Rect& area) { return !Intersect(area, read).IsEmpty(); });
    if (!overlaps) {
        return memory.data();
    }
    snapshot.assign(memory.begin(), memory.end());
    return snapshot.data();
}

// One row of a copy whose width changes: pixel by pixel through `columns`.
void SoftSurface::CopyStretchedRow(std::uint8_t* row, const std::uint8_t* sourceRow, const Rect& area,
                                   std::uint32_t low, std::uint32_t high) const {
    const auto bytesPerPixel = static_cast<std::size_t>(bitsPerPixel / 8);
    for (std::size_t i = 0; i < static_cast<std::size_t>(area.Width()); ++i) {
        if (columns[i] >= 0) {
            CopyRun(row + i * bytesPerPixel, sourceRow + static_cast<std::size_t>(columns[i]) * bytesPerPixel, 1, low,
                    high);
        }
    }
}

Result SoftSurface::Copy(const std::vector<Rect>& areas, const Rect& destination, SoftSurface& source,
                         const Rect& sourceArea, bool keyed) {
    if (source.bitsPerPixel != bitsPerPixel) {
        return result::unsupported;
    }
    const std::uint8_t* sourceMemory = SourceMemory(areas, source, sourceArea);
    // 64-bit, so rectangles anywhere in the 32-bit range neither overflow nor wrap.
    const std::int64_t destinationWidth = static_cast<std::int64_t>(destination.right) - destination.left;
    const std::int64_t destinationHeight = static_cast<std::int64_t>(destination.bottom) - destination.top;
    const std::int64_t sourceWidth = static_cast<std::int64_t>(sourceArea.right) - sourceArea.left;
    const std::int64_t sourceHeight = static_cast<std::int64_t>(sourceArea.bottom) - sourceArea.top;
    // Unscaled, the source column (row) is the destination's moved by a fixed offset.
    const bool sameWidth = sourceWidth == destinationWidth;
    const bool sameHeight = sourceHeight == destinationHeight;
    const std::int64_t columnOffset = static_cast<std::int64_t>(sourceArea.left) - destination.left;
    const std::int64_t rowOffset = static_cast<std::int64_t>(sourceArea.top) - destination.top;
    const auto bytesPerPixel = static_cast<std::size_t>(bitsPerPixel / 8);
    // A plain copy is a keyed one with the empty range low > high.
    const std::uint32_t low = keyed ? source.keyLow : 1;
    const std::uint32_t high = keyed ? source.keyHigh : 0;
    for (const Rect& area : areas) {
        // Columns of the area that read inside the source: one run when unscaled, else through `columns`.
        std::int64_t firstColumn = std::max<std::int64_t>(area.left, -columnOffset);
        std::int64_t endColumn = std::min<std::int64_t>(area.right, source.width - columnOffset);
        if (!sameWidth) {
            // Nearest pixel: the source column whose span holds this column's start.
            columns.assign(static_cast<std::size_t>(area.Width()), -1);
            firstColumn = area.right;
            endColumn = area.left;
            for (std::int32_t x = area.left; x < area.right; ++x) {
                const std::int64_t sourceX =
                    sourceArea.left + (static_cast<std::int64_t>(x) - destination.left) * sourceWidth / destinationWidth;
                if (sourceX >= 0 && sourceX < source.width) {
                    columns[static_cast<std::size_t>(x - area.left)] = static_cast<std::int32_t>(sourceX);
                    firstColumn = std::min<std::int64_t>(firstColumn, x);
                    endColumn = x + 1;
                }
            }
        }
        if (firstColumn >= endColumn) {
            continue;
        }
        const auto runPixels = static_cast<std::size_t>(endColumn - firstColumn);
        const std::int64_t firstRow = sameHeight ? std::max<std::int64_t>(area.top, -rowOffset) : area.top;
        const std::int64_t endRow = sameHeight ? std::min<std::int64_t>(area.bottom, source.height - rowOffset) : area.bottom;
        for (std::int64_t y = firstRow; y < endRow; ++y) {
            const std::int64_t sourceY =
                sameHeight ? y + rowOffset : sourceArea.top + (y - destination.top) * sourceHeight / destinationHeight;
            if (sourceY < 0 || sourceY >= source.height) {
                continue;
            }
            const std::uint8_t* sourceRow =
                sourceMemory + static_cast<std::size_t>(sourceY) * static_cast<std::size_t>(source.pitch);
            std::uint8_t* row = RowAt(static_cast<std::int32_t>(y));
            if (sameWidth) {
                CopyRun(row + static_cast<std::size_t>(firstColumn) * bytesPerPixel,
                        sourceRow + static_cast<std::size_t>(firstColumn + columnOffset) * bytesPerPixel, runPixels, low,
                        high);
            } else {
                CopyStretchedRow(row + static_cast<std::size_t>(area.left) * bytesPerPixel, sourceRow, area, low, high);
            }
        }
    }
    return result::ok;
}

Frame SoftSurface::FrameOf(const Rect& area, WindowHandle window) const {
    Frame frame;
    frame.window = window;
    frame.pixels = memory.data() + static_cast<std::size_t>(area.top) * static_cast<std::size_t>(pitch) +
                   static_cast<std::size_t>(area.left) * static_cast<std::size_t>(bitsPerPixel / 8);
    frame.width = area.Width();
    frame.height = area.Height();
    frame.pitch = pitch;
    frame.bitsPerPixel = bitsPerPixel;
    if (bitsPerPixel == 8) {
        frame.palette = paletteEntries;
    }
    return frame;
}

Result SoftSurface::PresentWindow() {
    if (clipper == nullptr || clipper->Window() == 0) {
        return result::ok;
    }
    if (!clipper->Areas(windowAreas) || windowAreas.empty()) {
        return result::ok;
    }
    const Rect client = Intersect(windowAreas.front(), Bounds());
    if (client.IsEmpty()) {
        return result::ok;
    }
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
    if (source != nullptr && softSource == nullptr) {
        return result::invalidParams;
    }
    if (lost || (softSource != nullptr && softSource->lost)) {
        return result::surfaceLost;
    }
    if (Busy() || (softSource != nullptr && softSource->Busy())) {
        return result::locked;
    }
    const Rect target = destination != nullptr ? *destination : Bounds();
    if (IsInverted(target)) {
        return result::invalidParams;
    }
    std::vector<Rect>& areas = clipAreas;
    if (!ClipAreas(target, areas)) {
        return result::noClipList;
    }
    if ((flags & blit::colorFill) != 0) {
        if (effects == nullptr) {
            return result::invalidParams;
        }
        Fill(areas, effects->fillColor);
    } else {
        if (softSource == nullptr) {
            return result::invalidParams;
        }
        const Rect from = sourceArea != nullptr ? *sourceArea : softSource->Bounds();
        if (IsInverted(from)) {
            return result::invalidParams;
        }
        const bool keyed = (flags & blit::keySource) != 0;
        if (keyed && !softSource->hasKey) {
            return result::invalidParams;
        }
        if (target.IsEmpty() || from.IsEmpty()) {
            return result::ok;
        }
        if (const Result copied = Copy(areas, target, *softSource, from, keyed); Failed(copied)) {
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
    if (target != nullptr && target != backBuffer.get()) {
        return result::invalidParams;
    }
    if (lost || backBuffer->lost) {
        return result::surfaceLost;
    }
    if (Busy() || backBuffer->Busy()) {
        return result::locked;
    }
    Frame frame = backBuffer->FrameOf(backBuffer->Bounds(), shared->display.window);
    if (bitsPerPixel == 8) {
        frame.palette = paletteEntries;
    }
    const Result shown = shared->presenter.Present(frame);
    if (shown == result::surfaceLost) {
        shared->LoseAll();
    }
    if (Failed(shown)) {
        return shown;
    }
    // The shown frame becomes the front; the back buffer now holds the frame shown before it.
    std::swap(memory, backBuffer->memory);
    return result::ok;
}

namespace {

class SoftDevice : public VideoDevice {
public:
    explicit SoftDevice(std::shared_ptr<SoftVideoShared> owner) : shared(std::move(owner)) {}

    ~SoftDevice() override {
        // Releasing the device gives the display back to the desktop as it was.
        if (changedDisplay) {
            shared->display = DisplayState{};
            (void)shared->presenter.ChangeDisplay(shared->display);
        }
    }

    SoftDevice(const SoftDevice&) = delete;
    SoftDevice& operator=(const SoftDevice&) = delete;

    Result SetCooperativeLevel(WindowHandle window, std::uint32_t flags) override {
        if (const auto fault = shared->faults.Check("SetCooperativeLevel")) {
            return *fault;
        }
        const bool fullScreen = (flags & cooperative::fullScreen) != 0;
        const bool exclusive = (flags & cooperative::exclusive) != 0;
        const bool normal = (flags & cooperative::normal) != 0;
        if (fullScreen != exclusive || normal == exclusive) {
            return result::invalidParams;
        }
        DisplayState state = shared->display;
        state.window = window;
        state.exclusive = exclusive;
        if (!exclusive) {
            // Leaving exclusive mode puts the desktop's mode back.
            state.modeSet = false;
            state.width = 0;
            state.height = 0;
            state.bitsPerPixel = 0;
        }
        return ChangeDisplay(state);
    }

    Result SetDisplayMode(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel,
                          std::int32_t /*refreshRate*/, std::uint32_t /*flags*/) override {
        if (const auto fault = shared->faults.Check("SetDisplayMode")) {
            return *fault;
        }
        if (!shared->display.exclusive) {
            return result::wrongMode;
        }
        if (width <= 0 || height <= 0 || width > maxSurfaceSide || height > maxSurfaceSide) {
            return result::invalidParams;
        }
        if (bitsPerPixel != 8 && bitsPerPixel != 16) {
            return result::unsupported;
        }
        DisplayState state = shared->display;
        state.modeSet = true;
        state.width = width;
        state.height = height;
        state.bitsPerPixel = bitsPerPixel;
        return ChangeDisplay(state);
    }

    Result CreateSurface(const SurfaceDescription& description, std::unique_ptr<VideoSurface>& out) override {
        if (const auto fault = shared->faults.Check("CreateSurface")) {
            return *fault;
        }
        if ((description.flags & descriptionFlags::caps) == 0) {
            return result::invalidParams;
        }
        if ((description.caps & caps::primarySurface) != 0) {
            return CreatePrimary(description, out);
        }
        if ((description.flags & descriptionFlags::width) == 0 || (description.flags & descriptionFlags::height) == 0 ||
            description.width <= 0 || description.height <= 0 || description.width > maxSurfaceSide ||
            description.height > maxSurfaceSide) {
            return result::invalidParams;
        }
        out = std::make_unique<SoftSurface>(shared, description.caps, description.width, description.height,
                                            shared->CurrentDepth());
        return result::ok;
    }

    Result CreateClipper(std::uint32_t /*flags*/, std::shared_ptr<Clipper>& out) override {
        if (const auto fault = shared->faults.Check("CreateClipper")) {
            return *fault;
        }
        out = std::make_shared<SoftClipper>(shared);
        return result::ok;
    }

    Result CreatePalette(std::uint32_t flags, const std::array<PaletteEntry, 256>& entries,
                         std::shared_ptr<Palette>& out) override {
        if (const auto fault = shared->faults.Check("CreatePalette")) {
            return *fault;
        }
        if ((flags & paletteCaps::eightBit) == 0) {
            return result::unsupported;
        }
        out = std::make_shared<SoftPalette>(entries);
        return result::ok;
    }

private:
    Result ChangeDisplay(const DisplayState& state) {
        if (const Result changed = shared->presenter.ChangeDisplay(state); Failed(changed)) {
            return changed;
        }
        shared->display = state;
        changedDisplay = true;
        return result::ok;
    }

    Result CreatePrimary(const SurfaceDescription& description, std::unique_ptr<VideoSurface>& out) {
        const bool chain = (description.caps & caps::flip) != 0;
        if (!chain) {
            const std::int32_t depth = shared->CurrentDepth();
            out = std::make_unique<SoftSurface>(shared, description.caps, shared->config.desktopWidth,
                                                shared->config.desktopHeight, depth);
            return result::ok;
        }
        if ((description.caps & caps::complex) == 0 ||
            (description.flags & descriptionFlags::backBufferCount) == 0 || description.backBufferCount < 1) {
            return result::invalidParams;
        }
        if (description.backBufferCount != 1) {
            return result::unsupported;
        }
        if (!shared->display.exclusive || !shared->display.modeSet) {
            return result::wrongMode;
        }
        const DisplayState& mode = shared->display;
        auto primary = std::make_unique<SoftSurface>(shared, description.caps, mode.width, mode.height,
                                                     mode.bitsPerPixel);
        primary->AttachBackBuffer(std::make_unique<SoftSurface>(
            shared, caps::backBuffer | caps::flip | caps::complex | caps::videoMemory, mode.width, mode.height,
            mode.bitsPerPixel));
        out = std::move(primary);
        return result::ok;
    }

    std::shared_ptr<SoftVideoShared> shared;
    bool changedDisplay = false;
};

}  // namespace

SoftVideo::SoftVideo(Presenter& presenter, WindowSystem& windows, FaultInjector& faults, const VideoConfig& config)
    : shared(std::make_shared<SoftVideoShared>(SoftVideoShared{presenter, windows, faults, config, {}, {}})) {}

SoftVideo::~SoftVideo() = default;

Result SoftVideo::CreateDevice(std::unique_ptr<VideoDevice>& out) {
    if (const auto fault = shared->faults.Check("CreateDevice")) {
        return *fault;
    }
    out = std::make_unique<SoftDevice>(shared);
    return result::ok;
}

void SoftVideo::SetRowPadding(std::int32_t bytes) { shared->config.rowPadding = std::max(bytes, 0); }

void SoftVideo::SetDesktop(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel) {
    shared->config.desktopWidth = std::clamp(width, 1, maxSurfaceSide);
    shared->config.desktopHeight = std::clamp(height, 1, maxSurfaceSide);
    shared->config.desktopBitsPerPixel = bitsPerPixel == 8 ? 8 : 16;
}

void SoftVideo::LoseSurfaces() { shared->LoseAll(); }

const DisplayState& SoftVideo::Display() const { return shared->display; }

int SoftVideo::SurfaceCount() const { return static_cast<int>(shared->surfaces.size()); }

}  // namespace platform::common
