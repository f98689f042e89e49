// platform/common/SoftClipper.h: the clipper of the software video device: a list of rectangles, or a
// window whose client area on the screen is the one rectangle a blit may write.
#pragma once
#include <memory>
#include <vector>

#include "platform/VideoDevice.h"

namespace platform::common {

struct SoftVideoShared;

// A clip list and a window replace each other; a new clipper has neither.
class SoftClipper : public Clipper {
public:
    explicit SoftClipper(std::shared_ptr<SoftVideoShared> owner);

    Result SetWindow(WindowHandle handle) override;
    Result SetClipList(const RegionData& region) override;

    // The areas, in destination coordinates, that a blit may write; false when it has nothing to cut to.
    [[nodiscard]] bool Areas(std::vector<Rect>& out) const;
    [[nodiscard]] WindowHandle Window() const { return window; }

private:
    std::shared_ptr<SoftVideoShared> shared;
    WindowHandle window = 0;
    std::vector<Rect> rects;
    bool hasList = false;
};

}  // namespace platform::common
