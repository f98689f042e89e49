/*
 * Holds either a clip list or a window and turns whichever is set into the rectangles a blit may
 * write. SetWindow and SetClipList each clear the other, and Areas asks the shared window system
 * for the window's client area each time, so later changes to that area are followed.
 */
#include "platform/common/SoftClipper.h"

#include <utility>

#include "platform/common/SoftVideoShared.h"

namespace platform::common {

SoftClipper::SoftClipper(std::shared_ptr<SoftVideoShared> owner) : shared(std::move(owner)) {}

Result SoftClipper::SetWindow(WindowHandle handle) {
    if (const auto fault = shared->faults.Check("SetWindow")) {
        return *fault;
    }
    window = handle;
    rects.clear();
    hasList = false;
    return result::ok;
}

Result SoftClipper::SetClipList(const RegionData& region) {
    if (const auto fault = shared->faults.Check("SetClipList")) {
        return *fault;
    }
    // A count that disagrees with the rectangles given is refused before anything is replaced.
    if (region.count != region.rects.size()) {
        return result::invalidParams;
    }
    rects.assign(region.rects.begin(), region.rects.end());
    hasList = true;
    window = 0;
    return result::ok;
}

bool SoftClipper::Areas(std::vector<Rect>& out) const {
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
    // If either window query fails, true is still returned with an empty list, unlike the false of
    // a clipper with no window.
    if (shared->windows.GetClientRect(window, client) && shared->windows.ClientToScreen(window, origin)) {
        // The client rect starts at 0,0, so shifting it by the screen position of the client
        // origin gives the client area on the screen.
        out.push_back(Rect{client.left + origin.x, client.top + origin.y, client.right + origin.x,
                           client.bottom + origin.y});
    }
    return true;
}

}  // namespace platform::common
