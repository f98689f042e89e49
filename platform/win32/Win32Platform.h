// platform/win32/Win32Platform.h: the native Windows backend: every platform service on the system's
// own calls (user32, gdi32, kernel32, DirectDraw 7, winmm), for quillon.exe.
#pragma once
#include <memory>

#include "platform/Services.h"
#include "platform/win32/Win32Graphics.h"
#include "platform/win32/Win32Resources.h"
#include "platform/win32/Win32System.h"
#include "platform/win32/Win32Video.h"
#include "platform/win32/Win32WaveDevice.h"
#include "platform/win32/Win32Windows.h"

namespace platform::win32 {

// Owns the services; members are declared so that each is destroyed before what it uses. One per
// process (the window procedure reaches the window system without a context).
class Win32Platform {
public:
    explicit Win32Platform(HINSTANCE program);
    Win32Platform(const Win32Platform&) = delete;
    Win32Platform& operator=(const Win32Platform&) = delete;

    platform::Services& Services() { return services; }

private:
    Win32Clock clock;
    Win32Resources resources;
    Win32Windows windows;
    Win32VideoSystem video;
    Win32Graphics graphics;
    Win32WaveDevice wave;
    Win32Threads threads;
    Win32Debug debug;
    platform::Services services;
};

// `program` is the executable's own module: resources, icons and pictures are looked up in it.
[[nodiscard]] std::unique_ptr<Win32Platform> CreateWin32Platform(HINSTANCE program);

}  // namespace platform::win32
