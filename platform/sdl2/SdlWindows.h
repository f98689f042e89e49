// platform/sdl2/SdlWindows.h: SDL windows behind the message queue: creation, icon, cursor, key and close events.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>

#include "platform/Resources.h"
#include "platform/Window.h"
#include "platform/common/MessageQueue.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace platform::sdl2 {

// One SDL window with the renderer that shows its frames. The texture is made at the first frame.
struct SdlWindowRecord {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    std::int32_t textureWidth = 0;
    std::int32_t textureHeight = 0;
    std::int32_t width = 0;  // the size the window was made with
    std::int32_t height = 0;
};

// Popup windows are borderless, overlapped ones normal and resizable; both are drawn through a
// renderer. F11 and Alt+Enter switch a window between desktop full screen and a window without a
// message to the program; leaving full screen that way always gives a normal window (frame, close
// box, resizable) of the size the window was made with, centred, even for a popup. Window thread
// only, except MessagePosted.
class SdlWindows final : public common::WindowBackend {
public:
    explicit SdlWindows(const Resources& resources);
    ~SdlWindows() override;
    SdlWindows(const SdlWindows&) = delete;
    SdlWindows& operator=(const SdlWindows&) = delete;

    [[nodiscard]] bool WindowCreated(WindowHandle window, const WindowDescription& description,
                                     const WindowClass& windowClass) override;
    void WindowDestroyed(WindowHandle window) override;
    void CursorVisibilityChanged(bool visible) override;
    void PumpEvents(common::MessageQueue& queue) override;
    // Waits in SDL's event wait, which sleeps until the display connection has input; the last
    // millisecond in short sleeps, so the wait ends close after the tick count reaches its end.
    void WaitForEvents(common::MessageQueue& queue, std::uint32_t milliseconds) override;
    // Any thread: wakes a WaitForEvents in progress with an event of no meaning.
    void MessagePosted() override;

    // Null when the window is unknown or already destroyed.
    [[nodiscard]] SdlWindowRecord* Find(WindowHandle window);
    // Desktop full screen on or off; the picture keeps its shape either way.
    void SetFullScreen(WindowHandle window, bool fullScreen);

private:
    void ToggleFullScreen(std::uint32_t sdlWindowId);
    // Leaves full screen as a normal window: frame, close box, resizable, its first size, centred.
    void ShowAsNormalWindow(const SdlWindowRecord& record);
    [[nodiscard]] WindowHandle HandleOf(std::uint32_t sdlWindowId) const;
    void SetIcon(SDL_Window* window, int iconResource) const;

    const Resources& resources;
    std::map<WindowHandle, SdlWindowRecord> records;
};

}  // namespace platform::sdl2
