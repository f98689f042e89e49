// SDL windows: one renderer per window, desktop full screen only (no real mode switch), no mouse messages.
#include "platform/sdl2/SdlWindows.h"

#include "platform/sdl2/SdlKeys.h"
#include "platform/sdl2/SdlLibrary.h"

namespace platform::sdl2 {
namespace {

SDL_Renderer* CreateRenderer(SDL_Window* window) {
    // Vertical sync stands in for the flip's wait; the software renderer is the last resort.
    SDL_Renderer* renderer = sdl.CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (renderer == nullptr) {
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
    SDL_Window* sdlWindow = sdl.CreateWindow(description.title.c_str(), x, y, description.area.Width(),
                                             description.area.Height(), flags);
    if (sdlWindow == nullptr) {
        return false;
    }
    SDL_Renderer* renderer = CreateRenderer(sdlWindow);
    if (renderer == nullptr) {
        sdl.DestroyWindow(sdlWindow);
        return false;
    }
    sdl.SetRenderDrawColor(renderer, 0, 0, 0, 255);
    sdl.RenderClear(renderer);
    sdl.RenderPresent(renderer);
    SetIcon(sdlWindow, windowClass.iconResource);
    records[window] = SdlWindowRecord{sdlWindow, renderer};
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
    sdl.SetWindowFullscreen(record->window, isFullScreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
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
