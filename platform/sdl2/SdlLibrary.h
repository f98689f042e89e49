// platform/sdl2/SdlLibrary.h: libSDL2 loaded at run time, on first use, into one table of the SDL
// functions the backend calls. No program lists libSDL2 among the libraries the loader maps at
// start, so a program that never opens a window or a sound device never maps SDL and the many
// libraries SDL itself depends on.
#pragma once
#include <SDL.h>

#include <string>

namespace platform::sdl2 {

// Every SDL function the backend calls, without its "SDL_" prefix.
#define QUILLON_SDL_FUNCTIONS(X)                                                                        \
    X(CloseAudioDevice) X(CreateRenderer) X(CreateTexture) X(CreateWindow) X(Delay) X(DestroyRenderer)  \
    X(DestroyTexture) X(DestroyWindow) X(FreeSurface) X(GetCurrentAudioDriver) X(GetCurrentVideoDriver) \
    X(GetError) X(GetNumAudioDevices) X(GetNumVideoDrivers) X(GetRendererInfo) X(GetRendererOutputSize) \
    X(GetTicks64) X(GetVideoDriver) X(GetWindowFlags) X(GetWindowID) X(GL_GetProcAddress) X(HasEvents) X(Init)       \
    X(InitSubSystem) X(LoadBMP_RW) X(LockAudioDevice) X(OpenAudioDevice) X(PauseAudioDevice)            \
    X(PollEvent) X(PumpEvents) X(Quit) X(QuitSubSystem) X(RenderClear) X(RenderCopy) X(RenderPresent)    \
    X(RWFromConstMem) X(SetHint) X(SetRenderDrawColor) X(SetThreadPriority) X(SetWindowBordered)        \
    X(SetWindowFullscreen) X(SetWindowIcon) X(SetWindowPosition) X(SetWindowResizable) X(SetWindowSize) \
    X(ShowCursor) X(UnlockAudioDevice) X(UpdateTexture) X(WasInit)

// One pointer per function, typed from SDL's own declaration: `sdl.Init(SDL_INIT_EVENTS)` is
// checked like a direct call to SDL_Init.
struct SdlLibrary {
#define QUILLON_SDL_POINTER(name) decltype(&SDL_##name) name = nullptr;
    QUILLON_SDL_FUNCTIONS(QUILLON_SDL_POINTER)
#undef QUILLON_SDL_POINTER
};

// The shared object loaded by LoadSdl: SDL 2's stable name, so any SDL 2 release will do.
inline constexpr const char* sdlLibraryFile = "libSDL2-2.0.so.0";

// Loads `file` and looks up every function of the table into `into`. False, with a one-line
// reason in `failure` and `into` left as it was, when the file cannot be loaded or lacks one of
// the functions. A loaded library stays loaded for the rest of the process.
[[nodiscard]] bool OpenSdlLibrary(const char* file, SdlLibrary& into, std::string& failure);

// Loads sdlLibraryFile into `sdl` the first time it is called, from any thread; later calls give
// the first call's outcome. Every way into the backend (CreateSdlPlatform, SdlWaveDevice::Open)
// calls it before anything else uses `sdl`.
[[nodiscard]] bool LoadSdl(std::string& failure);

// SDL's functions, once LoadSdl has succeeded; null pointers before.
extern const SdlLibrary& sdl;

}  // namespace platform::sdl2
