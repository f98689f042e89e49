// DirectDraw result mapping: pure arithmetic on the code, shared by every DirectDraw call of the backend.
#include "platform/win32/DirectDrawResult.h"

namespace platform::win32 {

Result FromHresult(std::int32_t code) {
    // Every code with the sign bit clear is a success, so S_FALSE (1) and any other positive code
    // return result::ok without reaching the switch.
    if (code >= 0) {
        return result::ok;
    }
    // The named codes are unsigned constants, so the code is compared by its bit pattern; several
    // codes share one result, and any failure without a name falls to result::failed.
    switch (static_cast<std::uint32_t>(code)) {
    case hresult::outOfMemory:
    case hresult::outOfVideoMemory:
        return result::outOfMemory;
    case hresult::invalidArgument:
        return result::invalidParams;
    case hresult::notImplemented:
    case hresult::invalidMode:
    case hresult::unsupportedMode:
    case hresult::unsupportedFormat:
    case hresult::noBlitHardware:
        return result::unsupported;
    case hresult::surfaceLost:
        return result::surfaceLost;
    case hresult::surfaceBusy:
    case hresult::lockedSurfaces:
        return result::locked;
    case hresult::notLocked:
        return result::notLocked;
    case hresult::noClipList:
        return result::noClipList;
    case hresult::noExclusiveMode:
    case hresult::notFlippable:
        return result::wrongMode;
    default:
        return result::failed;
    }
}

}  // namespace platform::win32
