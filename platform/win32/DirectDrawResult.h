// platform/win32/DirectDrawResult.h: DirectDraw and COM result codes as the platform's Result values.
#pragma once
#include <cstdint>

#include "platform/VideoDevice.h"

namespace platform::win32 {

// The HRESULT codes the mapping knows by name; MAKE_DDHRESULT(code) is 0x88760000 + code.
namespace hresult {
constexpr std::uint32_t outOfMemory = 0x8007000Eu;      // E_OUTOFMEMORY, DDERR_OUTOFMEMORY
constexpr std::uint32_t invalidArgument = 0x80070057u;  // E_INVALIDARG, DDERR_INVALIDPARAMS
constexpr std::uint32_t notImplemented = 0x80004001u;   // E_NOTIMPL, DDERR_UNSUPPORTED
constexpr std::uint32_t invalidMode = 0x88760000u + 120;
constexpr std::uint32_t lockedSurfaces = 0x88760000u + 160;
constexpr std::uint32_t noClipList = 0x88760000u + 205;
constexpr std::uint32_t noExclusiveMode = 0x88760000u + 225;
constexpr std::uint32_t outOfVideoMemory = 0x88760000u + 380;
constexpr std::uint32_t surfaceBusy = 0x88760000u + 430;
constexpr std::uint32_t surfaceLost = 0x88760000u + 450;
constexpr std::uint32_t unsupportedFormat = 0x88760000u + 510;
constexpr std::uint32_t noBlitHardware = 0x88760000u + 575;
constexpr std::uint32_t notFlippable = 0x88760000u + 582;
constexpr std::uint32_t notLocked = 0x88760000u + 584;
constexpr std::uint32_t unsupportedMode = 0x88760000u + 590;
}  // namespace hresult

// Negative (failure) codes become the nearest platform::result value, unknown ones result::failed;
// every success code, S_FALSE included, becomes result::ok.
[[nodiscard]] Result FromHresult(std::int32_t code);

}  // namespace platform::win32
