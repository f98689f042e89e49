// SDL windows: one renderer per window, desktop full screen only (no real mode switch), no mouse messages.
#include "platform/sdl2/SdlWindows.h"

#include <SDL_opengl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "platform/sdl2/LibraryChatter.h"
#include "platform/sdl2/SdlKeys.h"
#include "platform/sdl2/SdlLibrary.h"

namespace platform::sdl2 {
namespace {

// True when the renderer draws through OpenGL on a rasterizer that runs on the processor (no GPU
// driver: a virtual machine, a virtual X server). There SDL's own software renderer shows the same
// picture for a fraction of the processor time.
bool RasterizesInSoftware(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (sdl.GetRendererInfo(renderer, &info) != 0 || info.name == nullptr ||
        std::string_view(info.name).substr(0, 6) != "opengl") {
        return false;
    }
    // glGetString, of the context the renderer has just made current on this thread.
    using GetString = const GLubyte*(APIENTRY*)(GLenum name);
    const auto getString = reinterpret_cast<GetString>(sdl.GL_GetProcAddress("glGetString"));
    const GLubyte* text = getString != nullptr ? getString(GL_RENDERER) : nullptr;
    if (text == nullptr) {
        return false;
    }
    const std::string_view name(reinterpret_cast<const char*>(text));
    for (const std::string_view software : {"llvmpipe", "softpipe", "Software Rasterizer"}) {
        if (name.find(software) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

SDL_Renderer* CreateRenderer(SDL_Window* window) {
    // Vertical sync stands in for the flip's wait; the software renderer is the last resort, and
    // the better choice when the accelerated one is not accelerated at all (unless SDL_RENDER_DRIVER
    // asks for a particular one).
    SDL_Renderer* renderer = sdl.CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (renderer != nullptr && std::getenv("SDL_RENDER_DRIVER") == nullptr && RasterizesInSoftware(renderer)) {
        sdl.DestroyRenderer(renderer);
        renderer = nullptr;
    }
    if (renderer == nullptr) {
        // The software renderer's picture goes to the display directly (shared memory on X11), not
        // through yet another renderer that SDL would otherwise put behind the window's surface.
        sdl.SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        renderer = sdl.CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    return renderer;
}

// Bit 30 of a key message's lParam: the key was already down (auto-repeat); bits 0-15: repeat count.
std::intptr_t KeyParameter(const SDL_KeyboardEvent& key) {
    return static_cast<std::intptr_t>(1 | (key.repeat != 0 ? (1 << 30) : 0));
}

bool IsFullScreenToggle(const SDL_KeyboardEvent& key) {
    return key.keysym.sym == SDLK_F11 ||
           ((key.keysym.sym == SDLK_RETURN || key.keysym.sym == SDLK_KP_ENTER) && (key.keysym.mod & KMOD_ALT) != 0);
}

}  // namespace

SdlWindows::SdlWindows(const Resources& programResources) : resources(programResources) {}

SdlWindows::~SdlWindows() {
    while (!records.empty()) {
        WindowDestroyed(records.begin()->first);
    }
}

bool SdlWindows::WindowCreated(WindowHandle window, const WindowDescription& description,
                               const WindowClass& windowClass) {
    const bool popup = (description.style & windowStyle::popup) != 0;
    Uint32 flags = (description.style & windowStyle::visible) != 0 ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    flags |= popup ? SDL_WINDOW_BORDERLESS : SDL_WINDOW_RESIZABLE;
    const int x = popup ? description.area.left : static_cast<int>(SDL_WINDOWPOS_CENTERED);
    const int y = popup ? description.area.top : static_cast<int>(SDL_WINDOWPOS_CENTERED);
    SDL_Window* sdlWindow = nullptr;
    SDL_Renderer* renderer = nullptr;
    {
        // Graphics drivers tell stderr about the renderers they try.
        const QuietStderr quiet;
        sdlWindow = sdl.CreateWindow(description.title.c_str(), x, y, description.area.Width(),
                                     description.area.Height(), flags);
        if (sdlWindow == nullptr) {
            return false;
        }
        renderer = CreateRenderer(sdlWindow);
        if (renderer == nullptr) {
            sdl.DestroyWindow(sdlWindow);
            return false;
        }
    }
    sdl.SetRenderDrawColor(renderer, 0, 0, 0, 255);
    sdl.RenderClear(renderer);
    sdl.RenderPresent(renderer);
    SetIcon(sdlWindow, windowClass.iconResource);
    records[window] = SdlWindowRecord{sdlWindow, renderer, nullptr, 0, 0, description.area.Width(),
                                      description.area.Height()};
    return true;
}

void SdlWindows::WindowDestroyed(WindowHandle window) {
    const auto found = records.find(window);
    if (found == records.end()) {
        return;
    }
    SdlWindowRecord& record = found->second;
    if (record.texture != nullptr) {
        sdl.DestroyTexture(record.texture);
    }
    sdl.DestroyRenderer(record.renderer);
    sdl.DestroyWindow(record.window);
    records.erase(found);
}

void SdlWindows::CursorVisibilityChanged(bool visible) {
    sdl.ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void SdlWindows::PumpEvents(common::MessageQueue& queue) {
    SDL_Event event;
    while (sdl.PollEvent(&event) != 0) {
        switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const SDL_KeyboardEvent& key = event.key;
            if (IsFullScreenToggle(key)) {
                if (event.type == SDL_KEYDOWN && key.repeat == 0) {
                    ToggleFullScreen(key.windowID);
                }
                break;
            }
            const std::uintptr_t virtualKey = VirtualKeyFor(key.keysym.sym);
            // Keys without a focused window of ours (windowID 0) go to the main window.
            WindowHandle window = HandleOf(key.windowID);
            if (window == 0) {
                window = queue.MainWindow();
            }
            if (virtualKey != 0 && window != 0) {
                queue.PostMessage(window, event.type == SDL_KEYDOWN ? message::keyDown : message::keyUp, virtualKey,
                                  KeyParameter(key));
            }
            break;
        }
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                const WindowHandle window = HandleOf(event.window.windowID);
                if (window != 0) {
                    queue.PostMessage(window, message::close, 0, 0);
                }
            }
            break;
        case SDL_QUIT: {
            // Interrupt or terminate signal, or the session ending: close the main window like its close box.
            const WindowHandle window = queue.MainWindow();
            if (window != 0) {
                queue.PostMessage(window, message::close, 0, 0);
            }
            break;
        }
        default:
            break;
        }
    }
}

void SdlWindows::WaitForEvents(common::MessageQueue& queue, std::uint32_t milliseconds) {
    // Sleeps in short steps, looking for SDL's events and our queue between them. SDL's own blocking wait is not used: it wakes itself by sending an X event to a window,
    // which fails the whole program when that window has just been destroyed (a close from the
    // window manager), and a message posted from another thread is seen after the step anyway.
    const Uint64 end = sdl.GetTicks64() + milliseconds;
    while (queue.QueuedMessages() == 0) {
        sdl.PumpEvents();
        if (sdl.HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE) {
            break;
        }
        const Uint64 now = sdl.GetTicks64();
        if (now >= end) {
            break;
        }
        // Up to 4 ms at a time while the end is further off; the last millisecond in short steps,
        // so that the wait ends on the tick it is due.
        const Uint64 left = end - now;
        std::this_thread::sleep_for(left > 1 ? std::chrono::microseconds(1000 * std::min<Uint64>(left - 1, 4))
                                             : std::chrono::microseconds(100));
    }
}

void SdlWindows::MessagePosted() {
    // Nothing to wake: the wait looks at the queue every few milliseconds.
}

SdlWindowRecord* SdlWindows::Find(WindowHandle window) {
    const auto found = records.find(window);
    return found == records.end() ? nullptr : &found->second;
}

void SdlWindows::SetFullScreen(WindowHandle window, bool fullScreen) {
    const SdlWindowRecord* record = Find(window);
    if (record == nullptr) {
        return;
    }
    // Best effort: when the window manager refuses, the picture still shows in the window.
    sdl.SetWindowFullscreen(record->window, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void SdlWindows::ToggleFullScreen(std::uint32_t sdlWindowId) {
    const WindowHandle window = HandleOf(sdlWindowId);
    const SdlWindowRecord* record = Find(window);
    if (record == nullptr) {
        return;
    }
    const bool isFullScreen = (sdl.GetWindowFlags(record->window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    if (isFullScreen) {
        ShowAsNormalWindow(*record);
    } else {
        sdl.SetWindowFullscreen(record->window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
}

void SdlWindows::ShowAsNormalWindow(const SdlWindowRecord& record) {
    const Uint32 flags = sdl.GetWindowFlags(record.window);
    sdl.SetWindowFullscreen(record.window, 0);
    // A window that was normal before comes back as it was; a popup (the full-screen show's window,
    // borderless and of fixed size) would come back as a frameless box at 0,0 that the mouse can
    // neither move, resize nor close.
    if ((flags & SDL_WINDOW_BORDERLESS) == 0) {
        return;
    }
    sdl.SetWindowBordered(record.window, SDL_TRUE);
    sdl.SetWindowResizable(record.window, SDL_TRUE);
    sdl.SetWindowSize(record.window, record.width, record.height);
    sdl.SetWindowPosition(record.window, static_cast<int>(SDL_WINDOWPOS_CENTERED),
                          static_cast<int>(SDL_WINDOWPOS_CENTERED));
}

WindowHandle SdlWindows::HandleOf(std::uint32_t sdlWindowId) const {
    for (const auto& [handle, record] : records) {
        if (sdl.GetWindowID(record.window) == sdlWindowId) {
            return handle;
        }
    }
    return 0;
}

void SdlWindows::SetIcon(SDL_Window* window, int iconResource) const {
    if (iconResource == 0) {
        return;
    }
    const auto icon = resources.Find(iconResource, resourceType::icon);
    if (!icon || icon->empty()) {
        return;
    }
    SDL_RWops* stream = sdl.RWFromConstMem(icon->data(), static_cast<int>(icon->size()));
    SDL_Surface* picture = stream != nullptr ? sdl.LoadBMP_RW(stream, 1) : nullptr;
    if (picture == nullptr) {
        return;
    }
    sdl.SetWindowIcon(window, picture);
    sdl.FreeSurface(picture);
}

}  // namespace platform::sdl2
