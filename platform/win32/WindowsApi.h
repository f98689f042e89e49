// platform/win32/WindowsApi.h: the Windows, DirectDraw and multimedia headers, without the A/W
// macros that would rename the platform interfaces' methods (PeekMessage, LoadImage, ...).
#pragma once
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <mmsystem.h>
#include <ddraw.h>

#undef CreateWindow
#undef DefWindowProc
#undef DispatchMessage
#undef GetObject
#undef LoadImage
#undef LoadString
#undef PeekMessage
#undef PostMessage
#undef RegisterClass
