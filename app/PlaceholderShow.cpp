/*
 * Brings up only the display, using the shell's 640 x 480 size at 16 bits, full screen or in the
 * window, with one clip rectangle covering the screen and the cursor hidden. Each frame clears the
 * back buffer to colour 0 and presents it, and TearDown shuts the display down again.
 */
#include "app/PlaceholderShow.h"

#include "app/Shell.h"
#include "platform/Geometry.h"

namespace app {
namespace {

constexpr int screenBits = 16;

}  // namespace

bool PlaceholderShow::SetUp(const ShowContext& context, std::string& failure) {
    // The display takes over the shell's main window; a zero result from Init fails the set-up
    // with a message that names the variant asked for.
    platform::Services& services = context.services;
    if (display.Init(services.video, services.windows, context.window, windowWidth, windowHeight, screenBits,
                     context.windowed ? 1 : 0) == 0) {
        failure = context.windowed ? "cannot open the display: no 640 x 480 back buffer in a window"
                                   : "cannot open the display: no full screen 640 x 480 at 16 bits per pixel";
        return false;
    }
    const platform::Rect screen{0, 0, windowWidth, windowHeight};
    display.SetClipRects(1, &screen);
    services.windows.ShowCursor(false);
    return true;
}

void PlaceholderShow::RunFrame() {
    display.Clear(0);
    display.Present();
}

void PlaceholderShow::TearDown() {
    display.Shutdown();
}

}  // namespace app
