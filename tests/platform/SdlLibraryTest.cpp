/*
 * Opening the SDL library into a function table either resolves every listed function or fails
 * with a one-line message naming the missing file or symbol. A failed open leaves the caller's
 * table as it was. LoadSdl fills the process-wide table `sdl` from the same library, and a second
 * call leaves it unchanged in place.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/sdl2/SdlLibrary.h"

namespace {

using platform::sdl2::SdlLibrary;

TEST(SdlLibrary, RefusesAFileThatIsNotSdlWithOneLineAndKeepsTheTable) {
    struct Case { const char* name; const char* file; const char* named; };
    const Case cases[] = {
        {"no such file", "libquillon-absent.so.0", "libquillon-absent.so.0"},
        {"a library without SDL's functions", "libm.so.6", "SDL_"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SdlLibrary table;
        // A sentinel entry returning 7 shows whether a failed open overwrote or cleared entries it
        // was given.
        table.GetTicks64 = +[]() -> Uint64 { return 7; };
        std::string failure;
        EXPECT_FALSE(platform::sdl2::OpenSdlLibrary(c.file, table, failure));
        EXPECT_NE(failure.find(c.named), std::string::npos) << failure;
        EXPECT_EQ(failure.find('\n'), std::string::npos) << failure;
        ASSERT_NE(table.GetTicks64, nullptr);
        EXPECT_EQ(table.GetTicks64(), 7u);
        EXPECT_EQ(table.Init, nullptr);
    }
}

TEST(SdlLibrary, LoadsSdlOnceWithEveryFunction) {
    SdlLibrary table;
    std::string failure;
    ASSERT_TRUE(platform::sdl2::OpenSdlLibrary(platform::sdl2::sdlLibraryFile, table, failure)) << failure;
// The macro expands once per function in QUILLON_SDL_FUNCTIONS, so a function added to that list
// is checked here without changing the test.
#define QUILLON_EXPECT_RESOLVED(name) EXPECT_NE(table.name, nullptr) << "SDL_" #name;
    QUILLON_SDL_FUNCTIONS(QUILLON_EXPECT_RESOLVED)
#undef QUILLON_EXPECT_RESOLVED

    // The process-wide table is the same library's, and a second load changes nothing.
    ASSERT_TRUE(platform::sdl2::LoadSdl(failure)) << failure;
    const SdlLibrary& loaded = platform::sdl2::sdl;
    EXPECT_EQ(loaded.Init, table.Init);
    EXPECT_EQ(loaded.OpenAudioDevice, table.OpenAudioDevice);
    ASSERT_TRUE(platform::sdl2::LoadSdl(failure)) << failure;
    EXPECT_EQ(&platform::sdl2::sdl, &loaded);
    EXPECT_EQ(loaded.Init, table.Init);
}

}  // namespace
