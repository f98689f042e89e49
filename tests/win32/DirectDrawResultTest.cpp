/*
 * Checks that FromHresult sorts DirectDraw and COM status codes into platform results. Every
 * non-negative code is ok, known failures map to their own category, several mode errors share
 * unsupported, and any other negative code becomes failed. Each row also checks that
 * platform::Failed is true exactly when the code is negative.
 */
#include "platform/win32/DirectDrawResult.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using platform::win32::FromHresult;
namespace result = platform::result;

// Reinterprets the bit pattern as the signed HRESULT that FromHresult takes, so codes with the top
// bit set, such as 0x80004005, become negative.
std::int32_t Code(std::uint32_t bits) {
    return static_cast<std::int32_t>(bits);
}

TEST(DirectDrawResult, SuccessCodesAreOkAndFailuresKeepTheirMeaning) {
    struct Case {
        std::uint32_t hresult;
        platform::Result expected;
    };
    const Case cases[] = {
        {0x00000000u, result::ok},                       // S_OK / DD_OK
        {0x00000001u, result::ok},                       // S_FALSE is no failure
        {0x0876021Cu, result::ok},                       // a positive DirectDraw status code
        {0x8007000Eu, result::outOfMemory},              // DDERR_OUTOFMEMORY
        {0x88760000u + 380, result::outOfMemory},        // DDERR_OUTOFVIDEOMEMORY
        {0x80070057u, result::invalidParams},            // DDERR_INVALIDPARAMS
        {0x80004001u, result::unsupported},              // DDERR_UNSUPPORTED, a mode Wine cannot switch to
        {0x88760000u + 120, result::unsupported},        // DDERR_INVALIDMODE
        {0x88760000u + 590, result::unsupported},        // DDERR_UNSUPPORTEDMODE
        {0x88760000u + 450, result::surfaceLost},        // DDERR_SURFACELOST
        {0x88760000u + 430, result::locked},             // DDERR_SURFACEBUSY
        {0x88760000u + 584, result::notLocked},          // DDERR_NOTLOCKED
        {0x88760000u + 205, result::noClipList},         // DDERR_NOCLIPLIST
        {0x88760000u + 225, result::wrongMode},          // DDERR_NOEXCLUSIVEMODE
        {0x88760000u + 582, result::wrongMode},          // DDERR_NOTFLIPPABLE
        {0x80004005u, result::failed},                   // E_FAIL
        {0x88760000u + 999, result::failed},             // unknown DirectDraw error
        {0x80000000u, result::failed},                   // the most negative code
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.hresult);
        EXPECT_EQ(FromHresult(Code(c.hresult)), c.expected);
        // The sign alone decides failure: 0x00000001 stays ok, while 0x88760000 + 999, a code with
        // no category of its own, is negative and so still counts as failed.
        EXPECT_EQ(platform::Failed(FromHresult(Code(c.hresult))), static_cast<std::int32_t>(c.hresult) < 0);
    }
}

}  // namespace
