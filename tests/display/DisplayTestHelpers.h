// tests/display/DisplayTestHelpers.h: pixel access, a window and a memory platform for the display tests.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include <gtest/gtest.h>

#include "display/Surface.h"
#include "platform/Resources.h"
#include "platform/memory/MemoryPlatform.h"

namespace displaytest {

// Colour words the tests write and compare; PixelAt reads pixels back as these 16-bit values.
constexpr std::uint16_t red = 0xF800;
constexpr std::uint16_t green = 0x07E0;
constexpr std::uint16_t blue = 0x001F;
constexpr std::uint16_t white = 0xFFFF;

// With the defaults the platform has no resources and a default-constructed VideoConfig.
inline std::unique_ptr<platform::memory::MemoryPlatform> MakePlatform(
    std::span<const platform::ResourceEntry> resources = {}, const platform::common::VideoConfig& config = {}) {
    return platform::memory::CreateMemoryPlatform(resources, config);
}

// Window procedure that answers every message with 0, so MakeWindow's class has a procedure to
// register.
inline std::intptr_t IgnoreMessages(platform::WindowHandle, std::uint32_t, std::uintptr_t, std::intptr_t) {
    return 0;
}

// A 640 x 480 window at (100, 50) on the screen.
inline platform::WindowHandle MakeWindow(platform::memory::MemoryPlatform& memory) {
    platform::WindowClass windowClass;
    windowClass.procedure = IgnoreMessages;
    windowClass.name = "DISPLAYTEST";
    // Registration is checked with EXPECT, so a failure is reported but window creation is still
    // attempted.
    EXPECT_TRUE(memory.Windows().RegisterClass(windowClass));
    platform::WindowDescription description;
    description.className = windowClass.name;
    description.style = platform::windowStyle::popup | platform::windowStyle::visible;
    // Right minus left is 740 - 100 = 640 and bottom minus top is 530 - 50 = 480, which gives the
    // size in the comment above.
    description.area = {100, 50, 740, 530};
    return memory.Windows().CreateWindow(description);
}

// Reads the two bytes at y * pitch + 2 * x, so x = 3, y = 2, pitch 16 reads offset 38. memcpy
// avoids an unaligned 16-bit load, and y is widened before the multiply.
inline std::uint16_t PixelAt(const std::uint8_t* pixels, int pitch, int x, int y) {
    std::uint16_t value = 0;
    std::memcpy(&value, pixels + static_cast<std::ptrdiff_t>(y) * pitch + 2 * x, sizeof value);
    return value;
}

// Reads one pixel of a surface that is not locked; the surface is unlocked again afterwards.
inline std::uint16_t ReadPixel(display::Surface& surface, int x, int y) {
    std::uint8_t* pixels = surface.Lock();
    // On a refused lock the test is marked failed and 0 is returned without calling Unlock.
    if (pixels == nullptr) {
        ADD_FAILURE() << "surface could not be locked";
        return 0;
    }
    const std::uint16_t value = PixelAt(pixels, surface.Pitch(), x, y);
    surface.Unlock();
    return value;
}

inline void WritePixel(display::Surface& surface, int x, int y, std::uint16_t colour) {
    std::uint8_t* pixels = surface.Lock();
    // ASSERT_NE in a void helper only returns from WritePixel, which skips PutPixel and Unlock but
    // lets the calling test continue.
    ASSERT_NE(pixels, nullptr);
    display::PutPixel(pixels, surface.Pitch(), x, y, colour);
    surface.Unlock();
}

}  // namespace displaytest
